/*
 * Collects candidate folders for a file chooser and picks the first that exists. The settings
 * supply raw path strings, which become files in chooserStartFolder, so a stale path just drops
 * out of the running.
 */
#include "ChooserFolders.h"

#include "platform/UntrustedFiles.h"
#include "processor/DataFolder.h"
#include "state/Identifiers.h"

#include <vector>

namespace murl
{
ChooserFolderSources ChooserFolderSources::fromSettings (const juce::ValueTree& globalParams)
{
    // `fileFolder` stays empty here, because it depends on a layer and not on the settings. The
    // caller fills it in for replaceSample and exportSample.
    ChooserFolderSources sources;
    sources.sampleFolder = globalParams[ids::samplechooserpath].toString();
    sources.exportFolder = globalParams[ids::lastexportfolder].toString();
    sources.documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (const auto dataFolder = getDataFolderPath(); dataFolder.isNotEmpty())
        sources.dataFolder = juce::File (dataFolder);
    return sources;
}

juce::File chooserStartFolder (ChooserKind kind, const ChooserFolderSources& sources)
{
    std::vector<juce::File> candidates;

    switch (kind)
    {
        case ChooserKind::replaceSample:
        case ChooserKind::exportSample:
            // These two kinds fall through, so the sample folder is still tried second.
            candidates.push_back (fileFromStoredPath (sources.fileFolder));
            [[fallthrough]];
        case ChooserKind::loadSamples:
        case ChooserKind::exportSamples:
            candidates.push_back (fileFromStoredPath (sources.sampleFolder));
            break;
        case ChooserKind::importPreset:
            candidates.push_back (fileFromStoredPath (sources.exportFolder));
            break;
        case ChooserKind::exportPreset:
            candidates.push_back (fileFromStoredPath (sources.exportFolder));
            candidates.push_back (sources.documents);
            break;
    }

    for (const auto& folder : candidates)
        if (folder != juce::File() && folder.isDirectory())
            return folder;

    // Returned without an existence check, and a default File when no data folder path was set.
    return sources.dataFolder;
}
} // namespace murl
