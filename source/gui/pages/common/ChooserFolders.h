#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
/** The editor's file choosers. */
enum class ChooserKind
{
    loadSamples,    ///< "Load Samples..."
    replaceSample,  ///< the Waveform page's replacement of a layer's file
    exportSample,   ///< the export or move of one layer's sample
    exportSamples,  ///< the export or move of several layers' samples into a folder
    importPreset,
    exportPreset
};

/** What a chooser's start folder is decided from. Stored paths are as the
    settings hold them: empty, gone, or written on another system. */
struct ChooserFolderSources
{
    juce::String sampleFolder;  ///< globalparams "samplechooserpath": the folder of the sample files chosen last
    juce::String exportFolder;  ///< globalparams "lastexportfolder": the folder of the last preset export
    juce::String fileFolder;    ///< the folder of the layer's own file (replace, export of one layer); empty when none
    juce::File documents;       ///< the user's documents folder
    juce::File dataFolder;      ///< the product's data folder, the last resort

    /** The settings' folders, the user's documents and the data folder. */
    static ChooserFolderSources fromSettings (const juce::ValueTree& globalParams);
};

/** The folder a chooser of `kind` opens in: the first existing folder among
    its own (samples: the layer's file folder where there is one, then the
    sample folder; preset import: the export folder; preset export: the
    export folder, then the documents), else the data folder. Never the
    process's working folder, which in a host is the host's. */
juce::File chooserStartFolder (ChooserKind kind, const ChooserFolderSources& sources);
} // namespace murl
