/*
 * Posts GUI command trees to a Drumvex3AudioProcessor and checks what they leave in the state
 * tree, in files on disk, in the generator's sample audio or in the events of the last audio
 * block. Results are read straight after the post, so the tests count on a command being carried
 * out before postGuiEvent returns; trigger and preview requests need a further processBlock to
 * show. Setup edits pass a null undo manager, which keeps them out of the undo history and lets
 * undo checks see the commands' own steps. Failing commands are judged by what stays the same,
 * usually against a copy of the tree taken just before.
 */
#include "processor/Drumvex3AudioProcessor.h"
#include "support/TestProduct.h"

#include "engine/sound/SampleTestTrees.h"
#include "processor/DataFolder.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"
#include "support/SampleLayers.h"

#include <atomic>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3CommandsTest = FreshHomeTest;

// Builds a command of the given type and posts it. Without a file the filepath property is left
// out altogether, which is how the tests send a command that names no path.
void post (Drumvex3AudioProcessor& processor, const juce::Identifier& type, const juce::File& file = {})
{
    juce::ValueTree command (type);
    if (file != juce::File())
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);
}

// A ValueTree is a handle to shared data, so edits through the returned tree change the live EQ
// although the processor is passed as const.
juce::ValueTree bands (const Drumvex3AudioProcessor& processor)
{
    return processor.getEqTree().getChildWithName (ids::filters);
}

/** Gives the live EQ `count` bands whose "freq" is 100, 200, ... */
void setBands (Drumvex3AudioProcessor& processor, int count)
{
    auto list = bands (processor);
    // The copy has to be taken before the list is emptied. It carries the other properties of the
    // first band into the new ones, so the EQ must hold at least one band on entry.
    const auto prototype = list.getChild (0).createCopy();
    list.removeAllChildren (nullptr);
    for (int i = 0; i < count; ++i)
    {
        auto band = prototype.createCopy();
        band.setProperty (ids::freq, 100.0 * (i + 1), nullptr);
        list.appendChild (band, nullptr);
    }
}

// Keeps the child order, so comparing the result with a list checks the order of the bands as well
// as their number and values.
juce::Array<double> bandFrequencies (const Drumvex3AudioProcessor& processor)
{
    juce::Array<double> result;
    for (const auto& band : bands (processor))
        result.add ((double) band[ids::freq]);
    return result;
}

// Saves a preset with three bands, moves the live state away from it, loads the file again and
// undoes the load. The load must restore what the file holds, leave alone what it doesn't hold,
// and come off in a single undo.
TEST_F (Drumvex3CommandsTest, DetectorPresetsRoundTripUndoablyWithBandOrderKept)
{
    Drumvex3AudioProcessor processor;
    const auto file = Drumvex3AudioProcessor::getDetectorPresetFolder().getChildFile ("Kits/Three.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    setBands (processor, 3);
    processor.getTrigParams().setProperty (ids::thresholdmin, -22.5, nullptr);
    // Puts 24 bytes into the events node, so that the later check for an absent " vd=" has
    // something that could have leaked into the file.
    processor.getTrigTree().getChildWithName (ids::events).setProperty (ids::vd, juce::var (juce::MemoryBlock (24)), nullptr);
    const auto savedEq = processor.getEqTree().createCopy();
    const auto savedTrig = processor.getTrigTree().createCopy();
    post (processor, ids::savedetectorpreset, file);
    // The stored name is the path relative to the detector preset folder, with a forward slash and
    // the extension kept.
    EXPECT_EQ (processor.getParamsTree()[ids::detectorpreset].toString(), "Kits/Three.xml");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    for (const auto* absent : { " vd=", " visible=", " playbackmode=", "\n\n" })
        EXPECT_FALSE (text.contains (absent)) << absent;
    // Taking out the CRLF pairs leaves a line feed behind only where one stood without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CRLF";

    // From here the live values differ from the saved ones. Bands, threshold and preset name must
    // come back from the load, while visible and playbackmode, which are not in the file, must
    // survive it.
    setBands (processor, 5);
    processor.getTrigParams().setProperty (ids::thresholdmin, -3.0, nullptr);
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    processor.getTrigParams().setProperty (ids::playbackmode, 1, nullptr);
    processor.getParamsTree().setProperty (ids::detectorpreset, "other.xml", nullptr);
    // Taken after the edits above and before the load, because this is the state that one undo has
    // to bring back.
    const auto before = processor.getRootTree().createCopy();

    auto& undo = processor.getUndoManager();
    // Opens a transaction of its own for the load; without it the undo below could also take back
    // actions recorded earlier, such as those of the save.
    undo.beginNewTransaction();
    post (processor, ids::loaddetectorpreset, file);

    // Five live bands shrink to the three saved ones, so bands are replaced and not merged or
    // appended.
    EXPECT_EQ (bandFrequencies (processor), juce::Array<double> ({ 100.0, 200.0, 300.0 }));
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -22.5);
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]) << "the file never carries the EQ visibility";
    EXPECT_EQ ((int) processor.getTrigParams()[ids::playbackmode], 1);
    EXPECT_EQ (processor.getParamsTree()[ids::detectorpreset].toString(), "Kits/Three.xml");
    for (const auto& property : { ids::thresholdmax, ids::retriglev, ids::hysteresis })
        EXPECT_EQ (processor.getTrigParams()[property], savedTrig.getChildWithName (ids::params)[property]) << property.toString();
    EXPECT_EQ (processor.getEqParams()[ids::midinotehigh], savedEq.getChildWithName (ids::params)[ids::midinotehigh]);

    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
}

// Lets the save run out of disk space at three points and checks that the old file, the preset
// name, the undo history and the folder contents are as they were before.
TEST_F (Drumvex3CommandsTest, ADetectorPresetSaveThatFailsKeepsTheFileAndTheNameAndSaysWhy)
{
    Drumvex3AudioProcessor processor;
    const auto folder = Drumvex3AudioProcessor::getDetectorPresetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Tight.xml");
    ASSERT_TRUE (file.replaceWithText ("<old/>"));
    processor.getParamsTree().setProperty (ids::detectorpreset, "Loose.xml", nullptr);

    // The size of the preset, from a save elsewhere.
    const auto scratch = folder.getChildFile ("scratch").getChildFile ("Tight.xml");
    ASSERT_TRUE (scratch.getParentDirectory().createDirectory());
    post (processor, ids::savedetectorpreset, scratch);
    const auto size = scratch.getSize();
    // A size above 100 keeps the three failure points apart and below the full length; for 1000
    // bytes they would be 0, 500 and 999.
    ASSERT_GT (size, 100);
    ASSERT_TRUE (scratch.getParentDirectory().deleteRecursively());
    // The scratch save succeeded and changed the preset name, so the name is put back before the
    // failing saves are judged by it.
    processor.getParamsTree().setProperty (ids::detectorpreset, "Loose.xml", nullptr);
    // Starts from an empty history, so that canUndo() being false later proves that a failed save
    // records no step.
    processor.getUndoManager().clearUndoHistory();

    // Covers a failure before the first byte, one in the middle and one a single byte short of the
    // full size.
    for (const juce::int64 failAt : { (juce::int64) 0, size / 2, size - 1 })
    {
        SCOPED_TRACE (failAt);
        juce::ValueTree command (ids::savedetectorpreset);
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        const auto written = postOntoAFullDisk (processor, command, failAt);
        EXPECT_FALSE (written);
        EXPECT_EQ (written.reason, "the disk is full");
        EXPECT_EQ (file.loadFileAsString(), "<old/>");
        EXPECT_EQ (processor.getParamsTree()[ids::detectorpreset].toString(), "Loose.xml") << "the name stays with what was saved";
        EXPECT_FALSE (processor.getUndoManager().canUndo());
    }
    // The count doesn't descend into subfolders, so one file means that only Tight.xml is there
    // and no partly written file was left next to it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Loads a file that has no trig part and no MIDI properties, from a place outside the detector
// preset folder.
TEST_F (Drumvex3CommandsTest, OldDetectorPresetsGetMidiDefaultsAndForeignFilesAreRelative)
{
    Drumvex3AudioProcessor processor;
    const auto file = home.getFolder().getChildFile ("old.xml");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                       "<plugindata><eq><params visible=\"0\"/><filters><filter type=\"3\" freq=\"440.5\"/></filters></eq></plugindata>\r\n"));
    // Both live values are set against the file: it says visible="0", which must be ignored, and
    // it lacks midinotelow, so 36 must give way to the default and not linger.
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    processor.getEqParams().setProperty (ids::midinotelow, 36, nullptr);

    post (processor, ids::loaddetectorpreset, file);

    EXPECT_EQ (processor.getEqParams()[ids::midinotelow], juce::var (0.0));
    EXPECT_EQ (processor.getEqParams()[ids::midinotehigh], juce::var (127.0));
    EXPECT_EQ (processor.getEqParams()[ids::midich], juce::var (0));
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]);
    // Stops here if the list doesn't hold the file's one band, since the next checks read child 0.
    ASSERT_EQ (bands (processor).getNumChildren(), 1);
    EXPECT_EQ (bands (processor).getChild (0)[ids::freq], juce::var (440.5)) << "numbers are numbers again";
    EXPECT_EQ (bands (processor).getChild (0)[ids::type], juce::var (3));
    EXPECT_TRUE (processor.getParamsTree()[ids::detectorpreset].toString().startsWith ("../")) << "climbs out of the folder";
}

// Feeds the loader a truncated document, a wrong root element, a preset without eq, an upper-case
// XML declaration and plain text, then paths that are no file. None of them may touch the tree,
// not even in part.
TEST_F (Drumvex3CommandsTest, UnusableDetectorPresetsChangeNothing)
{
    Drumvex3AudioProcessor processor;
    setBands (processor, 4);
    const auto folder = home.getFolder();
    // One snapshot serves all the cases: since no load may change anything, a trace left by an
    // earlier case would also fail the later comparisons.
    const auto before = processor.getRootTree().createCopy();

    const std::vector<std::pair<const char*, const char*>> files {
        { "broken.xml", "<?xml version=\"1.0\"?>\r\n<plugindata><eq><filters>" },
        { "foreign.xml", "<?xml version=\"1.0\"?>\r\n<other><eq/></other>" },
        { "noeq.xml", "<?xml version=\"1.0\"?>\r\n<plugindata><trig/></plugindata>" },
        { "upper.xml", "<?XML version=\"1.0\"?>\r\n<plugindata><eq/></plugindata>" },
        { "binary.xml", "plugindata" },
    };
    for (const auto& [name, text] : files)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
        post (processor, ids::loaddetectorpreset, folder.getChildFile (name));
        EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before)) << name;
    }

    // A file that doesn't exist, a folder in place of a file, and a command without any filepath.
    post (processor, ids::loaddetectorpreset, folder.getChildFile ("missing.xml"));
    post (processor, ids::loaddetectorpreset, folder);
    post (processor, ids::loaddetectorpreset);
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
}

/** A layer of a 1000 ms sample whose active range is `startMs` .. `endMs`. */
juce::ValueTree addLayer (Drumvex3AudioProcessor& processor, double startMs, double endMs)
{
    auto layer = murl::createSampleNode ("l", {});
    // 44100 samples at 44100 Hz make the 1000 ms, which gives 44.1 samples per millisecond below.
    // A start of 100 ms is thus stored as sample 4410, since the active range is kept in samples.
    layer.setProperty (ids::len, 44100, nullptr);
    layer.setProperty (ids::samplerate, 44100.0, nullptr);
    layer.setProperty (ids::selected, true, nullptr);
    juce::ValueTree active (ids::actrange), view (ids::visrange);
    active.setProperty (ids::min, (int) (startMs * 44.1), nullptr);
    active.setProperty (ids::max, (int) (endMs * 44.1), nullptr);
    // An arbitrary view of 5 to 7, like the selected flag above, makes it visible whether a
    // command really resets it.
    view.setProperty (ids::min, 5.0, nullptr);
    view.setProperty (ids::max, 7.0, nullptr);
    layer.appendChild (active, nullptr);
    layer.appendChild (view, nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (layer, nullptr);
    // The returned handle and the child in the list share the same node, so the caller sees what
    // commands later do to the layer.
    return layer;
}

// Moves detector settings and views off their defaults, makes the preset portable and expects the
// Init values back. A second run must change nothing more, and undoing must bring back the
// detector settings from before.
TEST_F (Drumvex3CommandsTest, MakingAPresetPortableTakesTheInitDetectorInputAndResetsViews)
{
    Drumvex3AudioProcessor processor;
    const auto middle = addLayer (processor, 100.0, 300.0);
    const auto whole = addLayer (processor, 0.0, 1000.0);
    setBands (processor, 5);
    processor.getTrigParams().setProperty (ids::thresholdmin, -3.0, nullptr);
    processor.getTrigTree().getChildWithName (ids::dispvaluerange).setProperty (ids::min, -10.0, nullptr);
    processor.getSamplerParams().setProperty (ids::wvzoom, 9.0, nullptr);

    auto& undo = processor.getUndoManager();
    undo.beginNewTransaction();
    post (processor, ids::makepresetportable);

    // A copy is needed because the tree handle would follow the second run, and the comparison
    // below would then compare the tree with itself.
    const auto once = processor.getRootTree().createCopy();
    EXPECT_EQ (bands (processor).getNumChildren(), 1) << "the Init preset's single band";
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -40.0);
    EXPECT_EQ ((double) processor.getTrigTree().getChildWithName (ids::dispvaluerange)[ids::min], -55.0);
    EXPECT_NE ((double) processor.getSamplerParams()[ids::wvzoom], 9.0);
    // The active range of 100 to 300 ms is 200 ms long. The expected view of -20 to 220 is that
    // range counted from its own start, with a tenth of its length, 20 ms, added on either side.
    EXPECT_NEAR ((double) middle.getChildWithName (ids::visrange)[ids::min], -20.0, 1e-9);
    EXPECT_NEAR ((double) middle.getChildWithName (ids::visrange)[ids::max], 220.0, 1e-9);
    // Here the active range is the entire sample, so there is nothing beyond it to show and the
    // view is 0 to 1000 without a margin.
    EXPECT_NEAR ((double) whole.getChildWithName (ids::visrange)[ids::min], 0.0, 1e-9);
    EXPECT_NEAR ((double) whole.getChildWithName (ids::visrange)[ids::max], 1000.0, 1e-9);
    EXPECT_FALSE ((bool) middle[ids::selected]);

    post (processor, ids::makepresetportable);
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (once)) << "twice equals once";

    // Undoes until the history is empty, because the test makes no claim on how many transactions
    // the two posts record. The setup edits are not in the history, so five bands and -3.0 are
    // where this must end.
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ (bands (processor).getNumChildren(), 5);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -3.0);
}

// Writes an Init preset file of its own that lacks the eq node. The threshold must then come from
// that file, while the live bands stay because the file has nothing to replace them with.
TEST_F (Drumvex3CommandsTest, AnInitPresetWithoutDetectorInputKeepsTheLiveBands)
{
    Drumvex3AudioProcessor processor;
    auto reference = processor.getRootTree().createCopy();
    reference.removeChild (reference.getChildWithName (ids::eq), nullptr);
    // -33 differs from the -40 expected when no such file was written, so the check below can tell
    // that the file was read.
    reference.getChildWithName (ids::trig).getChildWithName (ids::params).setProperty (ids::thresholdmin, -33.0, nullptr);
    reference.setProperty (ids::magic, "Drumvex3", nullptr);
    juce::MemoryBlock image;
    juce::MemoryOutputStream out (image, false);
    reference.writeToStream (out);
    // The stream lets its memory block grow ahead of the data, and flushing trims it to the bytes
    // written. Without this getSize() could count unused bytes at the end of the image.
    out.flush();
    ASSERT_TRUE (Drumvex3AudioProcessor::getInitPresetFile().replaceWithData (image.getData(), image.getSize()));

    setBands (processor, 4);
    post (processor, ids::makepresetportable);

    EXPECT_EQ (bands (processor).getNumChildren(), 4);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -33.0) << "the file is the reference";
}
// Stores two presets in one folder and asks for number 0 while the current program is B. Numbering
// starts at zero, so the command must load Drums/A.
TEST_F (Drumvex3CommandsTest, AMidiPresetChangeLoadsThePresetOfThatNumber)
{
    Drumvex3AudioProcessor processor;
    const auto folder = murl::getPresetFolder().getChildFile ("Drums");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& [name, threshold] : { std::pair { "A", -11.0 }, std::pair { "B", -22.0 } })
    {
        // The loop ends with B's -22 still live, so a threshold of -11 afterwards can only come
        // from loading preset A.
        processor.getTrigParams().setProperty (ids::thresholdmin, threshold, nullptr);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".wbx5preset").replaceWithData (chunk.getData(), chunk.getSize()));
    }
    processor.getParamsTree().setProperty (ids::progname, "Drums/B", nullptr);

    juce::ValueTree command (ids::midipresetchange);
    command.setProperty (ids::val, 0, nullptr);
    processor.postGuiEvent (command);

    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -11.0);
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Drums/A");
}

//============================================================================== sample layers
/** A "sample" layer holding `audio` as its WAV image (rate and bit depth as
    given), with its sound built so that its "storage" names it. */
juce::ValueTree addSampleLayer (Drumvex3AudioProcessor& processor, const juce::AudioBuffer<float>& audio,
                                double audioRate = 44100.0, int bits = 32)
{
    auto layer = drumvex3::test::storedSampleLayer (audio, audioRate, bits, "l");
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (layer, nullptr);
    // The layer must be in the list before the rebuild, as it is the rebuild that gives it the
    // storage index by which the commands address it.
    processor.getGenerator().rebuildSoundPool (false);
    return layer;
}

// Reads a layer's audio back through the generator. If that fails, the expectation is recorded and
// the buffer is returned as it stands, so callers check its size before they index into it.
juce::AudioBuffer<float> storedAudio (Drumvex3AudioProcessor& processor, const juce::ValueTree& layer)
{
    juce::AudioBuffer<float> audio;
    int bits = 0;
    double audioRate = 0.0;
    EXPECT_TRUE (processor.getGenerator().readSampleAudio (layer, audio, bits, audioRate));
    return audio;
}

// Addresses the layer by its storage index, so the sound pool must have been built before the
// call. The command is returned because the processor writes its outcome, such as written and
// reason, onto that same tree.
juce::ValueTree postFor (Drumvex3AudioProcessor& processor, const juce::Identifier& type, const juce::ValueTree& layer,
                         const juce::String& path = {})
{
    juce::ValueTree command (type);
    command.setProperty (ids::storage, layer[ids::storage], nullptr);
    if (path.isNotEmpty())
        command.setProperty (ids::filepath, path, nullptr);
    processor.postGuiEvent (command);
    return command;
}

// Runs crop, mixdown and reverse on fresh layers, compares channels, length and the first sample
// with values worked out from the original signal, and then undoes the edit.
TEST_F (Drumvex3CommandsTest, SampleEditCommandsReachTheGeneratorThroughTheUndoManager)
{
    Drumvex3AudioProcessor processor;
    auto original = drumvex3::test::testSignal (2, 1000);

    // The expected shape after the edit. Cropping to 100..600 leaves 600 - 100 = 500 samples
    // starting with the old sample 100, mixing down averages the two channels, and reversing puts
    // the old sample 999 first.
    struct Case { const juce::Identifier& command; int channels, length; float first; };
    const Case cases[] {
        { ids::cropintsample, 2, 500, original.getSample (0, 100) },
        { ids::mixdowntomonosample, 1, 1000, 0.5f * (original.getSample (0, 0) + original.getSample (1, 0)) },
        { ids::reversesample, 2, 1000, original.getSample (0, 999) },
    };

    auto& undo = processor.getUndoManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command.toString());
        auto layer = addSampleLayer (processor, original);
        auto active = layer.getOrCreateChildWithName (ids::actrange, nullptr);
        active.setProperty (ids::min, 100, nullptr);
        active.setProperty (ids::max, 600, nullptr);
        // The layer handle follows the edit, so the data to compare with after the undo has to be
        // a separate copy.
        const auto before = layer.createCopy();

        // Keeps the edit apart from whatever was recorded before, so that one undo takes back
        // exactly this command.
        undo.beginNewTransaction();
        postFor (processor, c.command, layer);

        const auto audio = storedAudio (processor, layer);
        EXPECT_EQ (audio.getNumChannels(), c.channels);
        ASSERT_EQ (audio.getNumSamples(), c.length);
        EXPECT_FLOAT_EQ (audio.getSample (0, 0), c.first);

        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (layer[ids::data], before[ids::data]) << "the edit is one undoable step";
    }
}

// Exports a float and an integer layer over an existing file, decodes the result and compares it
// sample for sample with the layer.
TEST_F (Drumvex3CommandsTest, ExportWritesTheSampleAtItsOwnRateAndDepthAndSaysSo)
{
    Drumvex3AudioProcessor processor;
    drumvex3::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("export.wav");
    // With a file already in place the export has to replace it, and the folder count of 1 stays
    // right for both passes of the loop.
    ASSERT_TRUE (file.replaceWithText ("an older file of that name"));

    // The exported file holds exactly the layer's audio, float or integer.
    struct Case { int bits; double rate; };
    for (const auto& c : { Case { 32, 48000.0 }, Case { 16, 22050.0 } })
    {
        SCOPED_TRACE (c.bits);
        const auto layer = addSampleLayer (processor, drumvex3::test::testSignal (2, 3000), c.rate, c.bits);
        const auto layerBefore = layer.createCopy();

        const auto command = postFor (processor, ids::exportsample, layer, file.getFullPathName());

        EXPECT_TRUE ((bool) command[ids::written]);
        EXPECT_EQ (command[ids::reason].toString(), juce::String());
        // The handled command must not stay behind as a child of the guievents node, where it
        // would become part of the state.
        EXPECT_EQ (processor.getRootTree().getChildWithName (ids::guievents).getNumChildren(), 0);
        EXPECT_TRUE (layer.isEquivalentTo (layerBefore)) << "an export changes no layer";
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file stays";

        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        juce::AudioBuffer<float> decoded;
        int bits = 0;
        double fileRate = 0.0;
        ASSERT_TRUE (processor.getGenerator().poolManager.decodeAudio (written, decoded, bits, fileRate));
        EXPECT_EQ (bits, c.bits);
        EXPECT_EQ (fileRate, c.rate);

        // Compared with the stored audio and not with the test signal, because storing at 16 bits
        // rounds the samples. Against the layer itself the match can be exact.
        const auto expected = storedAudio (processor, layer);
        ASSERT_EQ (decoded.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (decoded.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (decoded.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
    }
}

// Saves a preset over an existing 5000-byte file while the disk runs full at three points. The old
// bytes must survive each failure, and no extra file may remain.
TEST_F (Drumvex3CommandsTest, APresetSaveOntoAFullDiskKeepsTheOldFileByteForByte)
{
    Drumvex3AudioProcessor processor;
    // A layer's audio makes the preset larger than a file stream's 16 KiB buffer.
    addSampleLayer (processor, drumvex3::test::testSignal (1, 12'000), 44100.0, 16);
    const auto file = murl::getPresetFolder().getChildFile ("Kit.wbx5preset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::MemoryBlock old;
    old.setSize (5000);
    old.fillWith (7);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Makes sure that the largest failure point, 20'000, lies inside the preset. The 12'000
    // samples at 16 bits alone bring 24'000 bytes.
    ASSERT_GT (state.getSize(), 20'000u);
    const auto filesBefore = file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles);

    // 0 fails at the very start, 4096 within the first 16 KiB, and 20'000 only after more than one
    // stream buffer has been filled.
    for (const juce::int64 failAt : { 0, 4096, 20'000 })
    {
        SCOPED_TRACE (failAt);
        juce::ValueTree command (ids::exportprogram);
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        const auto written = postOntoAFullDisk (processor, command, failAt);
        EXPECT_FALSE (written);
        EXPECT_EQ (written.reason, "the disk is full");
        juce::MemoryBlock kept;
        ASSERT_TRUE (file.loadFileAsData (kept));
        EXPECT_EQ (kept, old);
    }
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), filesBefore) << "no temporary file stays";
}

// The counterpart for sample exports: three failures keep the older file and give a reason, and
// then a normal export to the same path must succeed.
TEST_F (Drumvex3CommandsTest, AnExportOntoAFullDiskKeepsTheOldFileAndSaysWhy)
{
    Drumvex3AudioProcessor processor;
    drumvex3::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("export.wav");
    ASSERT_TRUE (file.replaceWithText ("an older file of that name"));

    // A 16-bit mono sample of about 14 KB: small enough to sit in a file
    // stream's buffer whole, where a short write once went unnoticed.
    const auto layer = addSampleLayer (processor, drumvex3::test::testSignal (1, 7200), 44100.0, 16);
    // 7200 samples of two bytes are 14'400 bytes before any header, so even 14'000 falls short of
    // the complete file.
    for (const juce::int64 failAt : { 0, 4096, 14'000 })
    {
        SCOPED_TRACE (failAt);
        juce::ValueTree command (ids::exportsample);
        command.setProperty (ids::storage, layer[ids::storage], nullptr);
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        const auto written = postOntoAFullDisk (processor, command, failAt);
        EXPECT_FALSE (written);
        EXPECT_EQ (written.reason, "the disk is full");
        EXPECT_EQ (file.loadFileAsString(), "an older file of that name");
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file stays";
    }

    // Shows that the earlier failures leave nothing behind that would block a later export, and
    // that the target really was replaceable.
    const auto command = postFor (processor, ids::exportsample, layer, file.getFullPathName());
    EXPECT_TRUE ((bool) command[ids::written]);
    EXPECT_GT (file.getSize(), 14'000);
}

// Goes through bad paths and bad storage indices. Each refusal must report its own reason on the
// command and leave both the tree and the disk alone.
TEST_F (Drumvex3CommandsTest, RefusedExportsSayWhyAndWriteAndChangeNothing)
{
    Drumvex3AudioProcessor processor;
    const auto layer = addSampleLayer (processor, drumvex3::test::testSignal (1, 500));
    auto synth = juce::ValueTree (ids::synth1);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (synth, nullptr);
    processor.getGenerator().rebuildSoundPool (false);
    // The synth layer has a valid index of its own, so its refusal below is due to the lack of
    // sample audio and not to a negative index.
    ASSERT_GE ((int) synth[ids::storage], 0);

    drumvex3::test::TemporaryFolder folder;
    const auto plainFile = folder.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    const auto emptyFolder = folder.folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    // The random part keeps the name clear of files that may already be in the working directory,
    // where a relative path would end up if it were accepted.
    const auto relativeName = "drumvex3-relative-" + juce::String (juce::Random().nextInt64()) + ".wav";

    const juce::String notAbsolute = "the file path is not an absolute path";
    const juce::String noFolder = "the folder does not exist";
    const juce::String noSample = "no sample audio at this storage index";
    const auto target = folder.folder.getChildFile ("out.wav").getFullPathName();

    struct Case { const char* what; juce::var storage; juce::String path; juce::String reason; };
    const Case cases[] {
        { "relative path", layer[ids::storage], relativeName, notAbsolute },
        { "empty path", layer[ids::storage], {}, notAbsolute },
        { "missing folder", layer[ids::storage], folder.folder.getChildFile ("missing/out.wav").getFullPathName(), noFolder },
        { "folder that is a file", layer[ids::storage], plainFile.getChildFile ("out.wav").getFullPathName(), noFolder },
        { "path of a folder", layer[ids::storage], emptyFolder.getFullPathName(), "a folder of that name is in the way" },
        { "synth layer", synth[ids::storage], target, noSample },
        { "index past the pool", 1000, target, noSample },
        { "negative index", -1, target, noSample },
    };

    const auto before = processor.getRootTree().createCopy();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new command for each case, so that a result left on an earlier one can't be taken for
        // the answer to this one.
        juce::ValueTree command (ids::exportsample);
        command.setProperty (ids::storage, c.storage, nullptr);
        command.setProperty (ids::filepath, c.path, nullptr);
        processor.postGuiEvent (command);

        // Checked separately because a missing property also reads as false; without this an
        // ignored command would pass the next line.
        EXPECT_TRUE (command.hasProperty (ids::written));
        EXPECT_FALSE ((bool) command[ids::written]);
        EXPECT_EQ (command[ids::reason].toString(), c.reason);
        EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
    }

    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    EXPECT_FALSE (juce::File (target).exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (relativeName).exists());
}

//============================================================================== file preview
TEST_F (Drumvex3CommandsTest, PreviewSampleStartsReplacesAndStopsThePreview)
{
    Drumvex3AudioProcessor processor;
    drumvex3::test::TemporaryFolder folder;
    juce::WavAudioFormat wav;
    const auto first = folder.folder.getChildFile ("first.wav");
    const auto second = folder.folder.getChildFile ("second.wav");
    for (const auto& file : { first, second })
        ASSERT_TRUE (drumvex3::test::writeAudioFile (wav, file, drumvex3::test::testSignal (1, 4000), 44100.0, 16));
    // Has the extension of an audio file but only text inside, so the format readers must turn it
    // down by its content.
    const auto noAudio = folder.folder.getChildFile ("text.wav");
    ASSERT_TRUE (noAudio.replaceWithText ("no audio here"));

    struct Step { const char* what; juce::String path; bool playing; };
    // The steps build on each other. Each step that stops playback follows one that started it, so
    // it proves a real stop; the last one begins from silence and shows only that a folder starts
    // nothing.
    const Step steps[] {
        { "a file starts", first.getFullPathName(), true },
        { "a second file replaces it", second.getFullPathName(), true },
        { "an empty path stops", {}, false },
        { "a file starts again", first.getFullPathName(), true },
        { "a missing file stops", folder.folder.getChildFile ("gone.wav").getFullPathName(), false },
        { "and again", second.getFullPathName(), true },
        { "a relative path stops", "first.wav", false },
        { "and again", second.getFullPathName(), true },
        { "a file no format reads stops", noAudio.getFullPathName(), false },
        { "a folder starts nothing", folder.folder.getFullPathName(), false },
    };

    const auto& player = processor.getGenerator().previewPlayer;
    for (const auto& step : steps)
    {
        juce::ValueTree command (ids::previewsample);
        // The empty path is sent as a command without filepath, which is the request to stop.
        if (step.path.isNotEmpty())
            command.setProperty (ids::filepath, step.path, nullptr);
        processor.postGuiEvent (command);
        EXPECT_EQ (player.isPlaying(), step.playing) << step.what;
    }
}

//============================================================================== audio-side requests
constexpr int requestBlockSize = 512;

/** One block of silence through a prepared processor; the events it made. */
std::vector<TriggerEvent> runSilentBlock (Drumvex3AudioProcessor& processor)
{
    // The buffer is as long as the block size the tests pass to prepareToPlay. It has to be
    // cleared because a new AudioBuffer holds undefined samples, which might set off the trigger.
    juce::AudioBuffer<float> buffer (2, requestBlockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return processor.getLastBlockEvents();
}

// Picks out the events of one kind and keeps their order.
std::vector<TriggerEvent> ofKind (const std::vector<TriggerEvent>& events, int kind)
{
    std::vector<TriggerEvent> found;
    std::copy_if (events.begin(), events.end(), std::back_inserter (found), [kind] (const auto& e) { return e.kind == kind; });
    return found;
}

// Presses or releases the test trigger. Only a press carries a gain; a release is sent without
// one.
void postTestTrigger (Drumvex3AudioProcessor& processor, bool down, double gain = 0.0)
{
    juce::ValueTree command (down ? ids::tdmousedown : ids::tdmouseup);
    if (down)
        command.setProperty (ids::gain, gain, nullptr);
    processor.postGuiEvent (command);
}

// Covers a click that is over before any audio block runs and a press held across several blocks.
// Both must give exactly one hit at the gain of the press.
TEST_F (Drumvex3CommandsTest, TheTestTriggerGivesOnePulseEvenWhenReleasedAtOnceAndHoldsWhileDown)
{
    Drumvex3AudioProcessor processor;
    // With no hold time, how long the hits below last is left to the button.
    processor.getTrigParams().setProperty (ids::holdtime, 0.0, nullptr);
    processor.getSamplerParams().setProperty (ids::poly, 0, nullptr);
    processor.prepareToPlay (48000.0, requestBlockSize);
    runSilentBlock (processor);

    // Pressed and released before the audio thread ran: one pulse at the pressed gain.
    postTestTrigger (processor, true, 0.5);
    postTestTrigger (processor, false);
    auto hits = ofKind (runSilentBlock (processor), TriggerEvent::hit);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_FLOAT_EQ (hits[0].value, 0.5f);
    // Four blocks are 2048 samples, about 43 ms at 48 kHz. They show that the click doesn't fire
    // again and let its hit end, so that its release isn't counted in the held part below.
    for (int block = 0; block < 4; ++block)
        EXPECT_TRUE (ofKind (runSilentBlock (processor), TriggerEvent::hit).empty()) << "the pulse is used up";

    // Held: one hit that lasts while the button is down and ends after release.
    postTestTrigger (processor, true, 0.25);
    // Gathers the events of all four blocks, as the test doesn't say in which of them the hit
    // falls.
    std::vector<TriggerEvent> whileHeld;
    for (int block = 0; block < 4; ++block)
        for (const auto& e : runSilentBlock (processor))
            whileHeld.push_back (e);
    hits = ofKind (whileHeld, TriggerEvent::hit);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_FLOAT_EQ (hits[0].value, 0.25f);
    EXPECT_TRUE (ofKind (whileHeld, TriggerEvent::release).empty());

    postTestTrigger (processor, false);
    std::vector<TriggerEvent> afterRelease;
    for (int block = 0; block < 4; ++block)
        for (const auto& e : runSilentBlock (processor))
            afterRelease.push_back (e);
    EXPECT_TRUE (ofKind (afterRelease, TriggerEvent::hit).empty());
    EXPECT_EQ (ofKind (afterRelease, TriggerEvent::release).size(), 1u) << "the held hit ends";
}

// Two processors in choke group 3 stand for two plugin instances. Previewing a layer in one must
// cut the other exactly once, and must not cut the one that previews.
TEST_F (Drumvex3CommandsTest, ALayerPreviewCutsTheOtherMembersOfItsChokeGroupLikeAHit)
{
    Drumvex3AudioProcessor previewing, other;
    for (auto* p : { &previewing, &other })
    {
        p->getSamplerParams().setProperty (ids::chokegroup, 3, nullptr);
        p->prepareToPlay (48000.0, requestBlockSize);
    }
    // Runs only after both are prepared. The second block of each must be free of cuts, so that a
    // cut seen later comes from the preview.
    for (auto* p : { &previewing, &other })
    {
        runSilentBlock (*p); // each takes the counter once
        ASSERT_TRUE (ofKind (runSilentBlock (*p), TriggerEvent::chokeCut).empty());
    }

    juce::ValueTree preview (ids::slistpreview);
    preview.setProperty (ids::storage, 0, nullptr);
    previewing.postGuiEvent (preview);

    // The previewing processor has to run its block first, since the request only reaches the
    // group from there; the other one notices it in its own next block.
    EXPECT_TRUE (ofKind (runSilentBlock (previewing), TriggerEvent::chokeCut).empty()) << "never cuts itself";
    const auto cut = runSilentBlock (other);
    ASSERT_FALSE (cut.empty());
    EXPECT_EQ (cut.front(), (TriggerEvent { TriggerEvent::chokeCut, 0 }));

    runSilentBlock (previewing);
    EXPECT_TRUE (ofKind (runSilentBlock (other), TriggerEvent::chokeCut).empty()) << "one preview, one cut";

    // A preview outside any group is not kept for a group joined later.
    previewing.getSamplerParams().setProperty (ids::chokegroup, 0, nullptr);
    previewing.postGuiEvent (preview.createCopy());
    // This block uses up the preview while no group is set. If the request were kept, joining
    // group 3 and running the next block would pass it on and cut the other processor.
    runSilentBlock (previewing);
    previewing.getSamplerParams().setProperty (ids::chokegroup, 3, nullptr);
    runSilentBlock (previewing);
    EXPECT_TRUE (ofKind (runSilentBlock (other), TriggerEvent::chokeCut).empty());
}

// Posts layer previews, test triggers and file previews from this thread while another runs
// processBlock without pause. It checks that work got through on both sides; a race detector can
// find more in the same run.
TEST_F (Drumvex3CommandsTest, CommandsPostedWhileAudioRunsAreHandedOverWithoutRaces)
{
    Drumvex3AudioProcessor processor;
    processor.getSamplerParams().setProperty (ids::chokegroup, 5, nullptr);
    processor.prepareToPlay (48000.0, requestBlockSize);
    drumvex3::test::TemporaryFolder folder;
    const auto file = folder.folder.getChildFile ("preview.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (drumvex3::test::writeAudioFile (wav, file, drumvex3::test::testSignal (2, 2000), 44100.0, 24));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, hits { 0 };
    // The thread uses the locals above by reference, so it must be joined before they go. No
    // ASSERT may stand between here and the join: its early return would destroy a joinable
    // std::thread, which ends the program.
    std::thread audio ([&]
    {
        while (running.load())
        {
            hits += (int) ofKind (runSilentBlock (processor), TriggerEvent::hit).size();
            ++blocks;
        }
    });

    const auto countersBefore = ChokeGroupRegistry::getCounter (5);
    // Runs at least 300 rounds and goes on until 50 blocks have been processed, so the two threads
    // overlap even where the audio thread is slow to start.
    for (int i = 0; i < 300 || blocks.load() < 50; ++i)
    {
        juce::ValueTree preview (ids::slistpreview);
        preview.setProperty (ids::storage, i % 3, nullptr);
        processor.postGuiEvent (preview);
        // Even rounds press and odd rounds release, so presses and releases alternate while blocks
        // run.
        postTestTrigger (processor, i % 2 == 0, 0.5);
        juce::ValueTree filePreview (ids::previewsample);
        // Every fourth round leaves out the path and so stops the file preview, mixing stops with
        // starts and replacements.
        if (i % 4 != 0)
            filePreview.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        processor.postGuiEvent (filePreview);
    }
    postTestTrigger (processor, false);

    // Must come before the join, as the audio loop ends only once it sees this flag; the other way
    // round the join would wait forever.
    running = false;
    audio.join();
    EXPECT_GE (blocks.load(), 50);
    EXPECT_GT (hits.load(), 0);
    EXPECT_GT (ChokeGroupRegistry::getCounter (5), countersBefore);
}
} // namespace
