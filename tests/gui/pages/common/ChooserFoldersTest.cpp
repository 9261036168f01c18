/*
 * Checks which folder a file chooser opens in, for each kind of chooser and for remembered folders
 * that are set, empty or no longer there. A table of cases is run against real folders inside a
 * temporary one, since the outcome depends on which of them exist. Each row fills a
 * ChooserFolderSources and names the subfolder that chooserStartFolder must return.
 */
#include "gui/pages/common/ChooserFolders.h"

#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using murl::ChooserKind;

TEST (ChooserFolders, EachChooserStartsInItsOwnFoldersElseTheDataFolderNeverTheWorkingFolder)
{
    // Has to outlive the folder lambda, which refers to it.
    const drumvex3::test::TemporaryFolder temp;
    const auto folder = [&] (const char* name) { return temp.folder.getChildFile (name); };
    for (const auto* name : { "samples", "exports", "layer", "documents", "data" })
        ASSERT_TRUE (folder (name).createDirectory());

    // The folder "gone" is never created, so its path stands for a remembered folder that has
    // since been deleted.
    const auto samples = folder ("samples").getFullPathName(), exports = folder ("exports").getFullPathName(),
               layer = folder ("layer").getFullPathName(), gone = folder ("gone").getFullPathName();

    struct Case
    {
        ChooserKind kind;
        juce::String sampleFolder, exportFolder, fileFolder;
        const char* expected;
    };
    // An empty or missing folder passes the choice on to the next candidate. For replaceSample
    // with a deleted layer folder, "samples" is next; with that empty too, it ends at "data". The
    // "C:\\Samples" row is not an absolute path outside Windows, and must not be resolved against
    // the working folder.
    const Case cases[] = {
        // Samples: the layer's own folder (replace, export of one), then the folder of the last chosen samples.
        { ChooserKind::loadSamples, samples, exports, layer, "samples" },
        { ChooserKind::loadSamples, "", exports, layer, "data" },
        { ChooserKind::loadSamples, gone, exports, "", "data" },
        { ChooserKind::loadSamples, "C:\\Samples", "", "", "data" },
        { ChooserKind::replaceSample, samples, "", layer, "layer" },
        { ChooserKind::replaceSample, samples, "", gone, "samples" },
        { ChooserKind::replaceSample, "", "", gone, "data" },
        { ChooserKind::exportSample, samples, "", layer, "layer" },
        { ChooserKind::exportSample, samples, "", "", "samples" },
        { ChooserKind::exportSamples, samples, exports, layer, "samples" },
        { ChooserKind::exportSamples, "", exports, layer, "data" },
        // Presets: the folder of the last export, and for an export then the documents.
        { ChooserKind::importPreset, samples, exports, "", "exports" },
        { ChooserKind::importPreset, samples, gone, "", "data" },
        { ChooserKind::exportPreset, samples, exports, "", "exports" },
        { ChooserKind::exportPreset, samples, "", "", "documents" },
        { ChooserKind::exportPreset, samples, gone, "", "documents" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kind " + juce::String ((int) c.kind) + ", samples " + c.sampleFolder + ", exports " + c.exportFolder
                      + ", layer " + c.fileFolder);
        // Made anew for each row, so no folder carries over from the row before.
        murl::ChooserFolderSources sources;
        sources.sampleFolder = c.sampleFolder;
        sources.exportFolder = c.exportFolder;
        sources.fileFolder = c.fileFolder;
        sources.documents = folder ("documents");
        sources.dataFolder = folder ("data");
        EXPECT_EQ (murl::chooserStartFolder (c.kind, sources), folder (c.expected));
    }

    // Without documents, a preset export starts in the data folder too.
    murl::ChooserFolderSources noDocuments;
    // The documents member keeps its default here, and so do the remembered folders, which leaves
    // the data folder as the only candidate.
    noDocuments.dataFolder = folder ("data");
    EXPECT_EQ (murl::chooserStartFolder (ChooserKind::exportPreset, noDocuments), folder ("data"));
}
