/*
 * Drives the sample page of the plug-in editor and checks what its buttons, menu, file choosers
 * and drops do to the layer list, the settings and the files on disk. Rules that need no editor
 * are tested as plain functions; the other tests use a fixture whose editor and processor share
 * ValueTrees. Tests set those trees up directly, bind the page to the layer list, trigger an
 * action, and then read the trees or the recorded commands back. Clicks and alerts arrive through
 * the message loop, so it must be pumped between an action and its check. Work meant to be undone
 * runs inside gesture(), after the undo history has been cleared.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/layers/SampleListDisplay.h"
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/pages/sample/OpenSamplePreview.h"
#include "gui/pages/sample/SamplePane.h"
#include "gui/pages/sample/SampleWaveformDisplay.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "platform/UntrustedFiles.h"
#include "state/SampleLayerRef.h"
#include "state/SampleListOperations.h"
#include "support/AlertWindows.h"
#include "support/ComponentSnapshot.h"
#include "support/JucePrinters.h"
#include "support/MessageLoop.h"
#include "support/PopupMenuEntries.h"
#include "support/SyntheticMouse.h"
#include "support/TemporaryFolder.h"
#include "support/ThreadHold.h"
#include "support/WavFiles.h"

#include <algorithm>
#include <chrono>
#include <vector>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
// Fills each channel with the same rising line from 0 to just under 0.5. With 100 frames, frame 50
// holds 0.25 and frame 99 holds 0.495, so the signal is neither silent nor clipped.
juce::AudioBuffer<float> rampAudio (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * (float) i / (float) frames);
    return audio;
}

/** A WAV file of `frames` frames at `rate` in `folder`. */
juce::File makeWav (const juce::File& folder, const juce::String& name, int frames = 100, double rate = 44100.0, int channels = 1)
{
    auto file = folder.getChildFile (name);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // stand in a function that returns a File. A failed write is recorded and the test runs on.
    EXPECT_TRUE (writeWavFile (file, rampAudio (channels, frames), rate, 16));
    return file;
}

// Adds shortcuts to the sample page and its trees. The accessors look their object up at each
// call, so they follow the current state but must not be used once the editor has been reset.
class SampleFileActionsTest : public ProductEditorTest
{
protected:
    SamplePane& pane()   { return editor->getGeneratorPage().getSoundEditor().getSamplePane(); }
    // A ValueTree is a handle to shared data, so setting a property on the returned copy changes
    // the processor's own view range.
    juce::ValueTree viewRange()   { return processor->getSamplerParams().getChildWithName (ids::visrange); }
    juce::ValueTree settings()    { return processor->getGlobalParamsTree(); }

    /** Shows the generator page's Waveform tab bound to the layer list. */
    void showWaveformTab()
    {
        // This flag picks the page: false shows the generator page, true the detector page, as the
        // drop test relies on.
        eqParams().setProperty (ids::visible, false, nullptr);
        params().setProperty (ids::soundedittab, 0, nullptr);
        pane().attachToMVT (layerList());
        // Comes last, so that an undo() in a test can only reach what was done after this setup.
        undoManager().clearUndoHistory();
    }

    /** One selected layer that refers to `file`. */
    juce::ValueTree fileLayer (const juce::File& file)
    {
        // Clears the list first, so the file's layer is always child 0 and the only one selected.
        // These edits pass no undo manager and so leave no undo step.
        auto list = layerList();
        list.removeAllChildren (nullptr);
        juce::ValueTree layer (ids::sample);
        layer.setProperty (ids::filepath, file.getFullPathName(), nullptr).setProperty (ids::selected, true, nullptr);
        list.appendChild (layer, nullptr);
        // Runs after the append, so the layer is in the list when the sounds are built. Tests read
        // loaded properties such as the peak from the layer straight after this.
        processor->getGenerator().rebuildSoundPool (false);
        showWaveformTab();
        return layerList().getChild (0);
    }

    // Counts the recorded commands of one type since the last recorder->clear(). A test that needs
    // the count of a single action clears the recorder just before it.
    int countCommands (const juce::Identifier& type) const
    {
        return (int) std::count_if (commands().begin(), commands().end(), [&type] (const auto& c) { return c.hasType (type); });
    }
};
} // namespace

//============================================================================== plain rules
TEST (SampleFileRules, SiblingsSortByNaturalNameThenExtension)
{
    // The names mix case, number width and extension. Digits compare as numbers, so kick2 comes
    // before kick10, and case is ignored, so Kick3 falls between them. The extension decides only
    // between equal names: snare.aif before snare.wav.
    const juce::File folder ("/s");
    juce::Array<juce::File> files;
    for (auto name : { "kick10.wav", "snare.wav", "Kick3.aif", "kick2.wav", "snare.aif", "kick1.wav" })
        files.add (folder.getChildFile (name));
    // A named object, because juce::Array::sort takes its comparator by non-const reference.
    SiblingFileComparator order;
    files.sort (order);

    juce::StringArray names;
    for (auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString (","), "kick1.wav,kick2.wav,Kick3.aif,kick10.wav,snare.aif,snare.wav");
    // Names that differ only in case compare as equal, so the comparator gives such files no fixed
    // order.
    EXPECT_EQ (order.compareElements (folder.getChildFile ("a.wav"), folder.getChildFile ("A.wav")), 0);
}

// A label is free text, yet it becomes a file name, so these cases include labels that are paths,
// empty or made of dots.
TEST (SampleFileRules, ExportTargetsStayInTheFolderAndNeverRepeat)
{
    TemporaryFolder temp;
    const auto& folder = temp.folder;
    // A null file means that only the folder and the extension are checked, not the name chosen.
    // What follows the last dot counts as an extension and is replaced: "Tom 1.2" gives "Tom
    // 1.wav".
    const struct { const char* label; const char* file; } cases[] = {
        { "Snare A", "Snare A.wav" }, { "Tom 1.2", "Tom 1.wav" }, { "loop.mp3", "loop.wav" },
        { "../x", nullptr }, { "..", nullptr }, { "/etc/passwd", nullptr }, { "", nullptr }, { "a\\b", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto target = SamplePane::exportTargetForLabel (folder, c.label);
        // The main check for the path-like labels: juce::File::getChildFile would follow "../x"
        // out of the folder and would take "/etc/passwd" as it stands.
        EXPECT_EQ (target.getParentDirectory(), folder) << c.label;
        EXPECT_EQ (target.getFileExtension(), ".wav") << c.label;
        if (c.file != nullptr)
        {
            EXPECT_EQ (target.getFileName(), juce::String (c.file)) << c.label;
        }
    }

    // Uniqueness is judged on the final file name, not on the label. "Kick.1" loses its ".1" and
    // becomes the third claim on Kick.wav, so it gets "Kick 3.wav" and the last "Kick" moves on to
    // "Kick 4.wav".
    const auto targets = SamplePane::exportTargetsForLabels (folder, { "Kick", "Snare", "Kick", "Kick.1", "Kick" });
    juce::StringArray names;
    for (auto& t : targets)
        names.add (t.getFileName());
    EXPECT_EQ (names.joinIntoString (","), "Kick.wav,Snare.wav,Kick 2.wav,Kick 3.wav,Kick 4.wav");
}

//============================================================================== buttons
TEST_F (SampleFileActionsTest, NormSetsEachLayersGainToItsNegatedPeakWithinTheKnobsRange)
{
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    showWaveformTab();
    // The gain is the peak with its sign turned, held within the knob's range. A peak of -6 gives
    // 6 and a peak of 3 gives -3, while -70 would need 70 and stops at 36.
    const double peaks[] = { -6.0, -70.0, 3.0 }, gains[] = { 6.0, 36.0, -3.0 };
    for (int i = 0; i < 3; ++i)
        layers[(size_t) i].setProperty (ids::maxpeakgain, peaks[i], nullptr);

    // triggerClick() only posts the click to the message queue; the gains change during the pump
    // that follows.
    pane().getNormButton().triggerClick();
    pump();
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ ((double) layers[(size_t) i][ids::gain], gains[i]) << i;
}

TEST_F (SampleFileActionsTest, ViewButtonsMoveTheViewRange)
{
    // At 44100 Hz the two active ranges last 100 ms and 250 ms. The buttons go by the longer one,
    // so 250 is the number behind the expected views.
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true } });
    for (auto [layer, frames] : { std::pair { layers[0], 4410 }, { layers[1], 11025 } })
    {
        // The samples themselves last 1000 ms, far longer than their active ranges, so a view
        // worked out from the whole length would give other numbers.
        layer.setProperty (ids::len, 44100, nullptr).setProperty (ids::samplerate, 44100.0, nullptr);
        setSampleActiveRange (layer, { 0, frames }, nullptr);
    }
    showWaveformTab();
    const auto setView = [this] (double lo, double hi) { viewRange().setProperty (ids::min, lo, nullptr).setProperty (ids::max, hi, nullptr); };
    const auto view = [this] { return juce::Range<double> (viewRange()[ids::min], viewRange()[ids::max]); };

    // The view keeps its width of 400 ms and puts the range's end a quarter of that width before
    // the right edge: 250 + 100 = 350, and 350 - 400 = -50.
    setView (0.0, 400.0);
    pane().getShowEndButton().triggerClick();
    pump();
    EXPECT_EQ (view(), juce::Range<double> (-50.0, 350.0));

    // The mirror case: the start at 0 ms is placed a quarter of the width after the left edge,
    // which gives -100 to 300. The width again stays 400.
    setView (200.0, 600.0);
    pane().getShowStartButton().triggerClick();
    pump();
    EXPECT_EQ (view(), juce::Range<double> (-100.0, 300.0));

    // The S key is the show-start button.
    setView (200.0, 600.0);
    // The key handler is called directly and acts before it returns, so no pump is needed here.
    EXPECT_TRUE (pane().keyPressed (juce::KeyPress ('s')));
    EXPECT_EQ (view(), juce::Range<double> (-100.0, 300.0));

    pane().getShowRangeButton().triggerClick();
    pump();
    // The margin is a tenth of the range on either side, so about -25 to 275 ms. The factors are
    // float literals widened to double because 0.1f differs from 0.1 by more than EXPECT_DOUBLE_EQ
    // tolerates.
    EXPECT_DOUBLE_EQ (view().getStart(), 250.0 * -(double) 0.1f);
    EXPECT_DOUBLE_EQ (view().getEnd(), 250.0 * (double) 1.1f);

    // Without ranges the end button leaves the view alone.
    for (auto& layer : layers)
        setSampleActiveRange (layer, { 0, 0 }, nullptr);
    setView (0.0, 400.0);
    pane().getShowEndButton().triggerClick();
    pump();
    EXPECT_EQ (view(), juce::Range<double> (0.0, 400.0));
}

TEST_F (SampleFileActionsTest, PhaseAndUnitButtonsToggleThroughTheUndoManager)
{
    // The two layers start with opposite phase settings. One click sets both to inverted, so a
    // mixed selection is evened out and not flipped layer by layer.
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true } });
    layers[0].setProperty (ids::phaseinv, false, nullptr);
    layers[1].setProperty (ids::phaseinv, true, nullptr);
    showWaveformTab();

    // The pump belongs inside the lambda: the click is only posted, and without the pump its
    // change could fall outside the gesture.
    gesture ([&] { pane().getPhaseButton().triggerClick(); pump(); });
    EXPECT_TRUE ((bool) layers[0][ids::phaseinv]);
    EXPECT_TRUE ((bool) layers[1][ids::phaseinv]);

    const bool before = settings()[ids::samplerangeinsmp];
    // Both buttons flip the same flag, whichever one is pressed. The undo at the end of each round
    // restores the starting value, so the second button is tested from the same state as the
    // first.
    for (auto* button : { &pane().getMsButton(), &pane().getSamplesButton() })
    {
        gesture ([&] { button->triggerClick(); pump(); });
        EXPECT_NE ((bool) settings()[ids::samplerangeinsmp], before);
        undoManager().undo();
        EXPECT_EQ ((bool) settings()[ids::samplerangeinsmp], before);
    }
}

//============================================================================== actions menu
TEST_F (SampleFileActionsTest, MenuEntriesFollowTheSelection)
{
    // One internal stereo sample. Internal storage leaves nothing to move inside and no file to
    // show, so entries 3 and 7 are the disabled ones.
    auto layers = setLayers ({ { ids::sample, true } });
    layers[0].setProperty (ids::numchannels, 2, nullptr).setProperty (ids::storloc, 0, nullptr);
    showWaveformTab();

    auto entries = menuEntries (pane().createActionsMenu());
    // A hard check, because the loop below indexes the entries by position and a shorter menu
    // would be read past its end.
    ASSERT_EQ (entries.size(), 8u);
    const juce::String singular[] = { "crop sample", "mixdown to mono", "reverse", "move sample to internal storage",
                                      "move sample to disk..", "remove sample from plugin", "export to disk..", "show in file manager.." };
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (entries[i].text, singular[i]);
        EXPECT_EQ (entries[i].enabled, i != 3 && i != 7) << i;
    }

    layers = setLayers ({ { ids::sample, true }, { ids::sample, true } });
    // One of two selected layers is now external with its file missing. That is enough to disable
    // both moves, the export and the file manager entry for the whole selection.
    layers[1].setProperty (ids::samplenotfound, true, nullptr).setProperty (ids::storloc, 1, nullptr);
    showWaveformTab();
    entries = menuEntries (pane().createActionsMenu());
    ASSERT_EQ (entries.size(), 8u);
    // The captions turn plural with more than one selected layer. chooseEntry() is given these
    // captions elsewhere, so a changed wording also affects the tests that use it.
    EXPECT_EQ (entries[0].text, "crop samples");
    EXPECT_EQ (entries[5].text, "remove samples from plugin");
    for (size_t i : { 3u, 4u, 6u, 7u })
        EXPECT_FALSE (entries[i].enabled) << i;
}

TEST_F (SampleFileActionsTest, DestructiveEditsSendOneCommandPerLayerThatNeedsIt)
{
    // Three selected layers with different needs: the first is active over its whole length, the
    // second only from frame 10 to 40, the third has no file.
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    layers[2].setProperty (ids::samplenotfound, true, nullptr);
    setSampleActiveRange (layers[0], { 0, (int) layers[0][ids::len] }, nullptr);   // whole sample
    setSampleActiveRange (layers[1], { 10, 40 }, nullptr);
    showWaveformTab();

    // The storage value ties a command to its sound, and is what shows below that the crop went to
    // the second layer.
    const int croppedSound = layers[1][ids::storage];
    chooseEntry (pane().createActionsMenu(), "crop samples");
    // Only the second layer has something to cut off: the first is already whole and the third is
    // missing. The check is hard because back() on an empty list is undefined.
    ASSERT_EQ (countCommands (ids::cropintsample), 1);
    EXPECT_EQ ((int) commands().back()[ids::storage], croppedSound);

    recorder->clear();
    // A view that cannot be mistaken for the result, so the check below shows that reversing
    // refits it.
    viewRange().setProperty (ids::min, 0.0, nullptr).setProperty (ids::max, 1.0, nullptr);
    chooseEntry (pane().createActionsMenu(), "reverse");
    // Reversing applies to whole and trimmed samples alike, so two commands are sent; only the
    // missing layer is left out.
    EXPECT_EQ (countCommands (ids::reversesample), 2);
    // The first layer's range covers its whole sample and is therefore the longest. The view is
    // refitted to it with a tenth of its length on either side.
    const auto longest = murl::SampleLayerRef (layers[0]).getActiveRangeMs().getLength();
    EXPECT_DOUBLE_EQ ((double) viewRange()[ids::min], longest * -(double) 0.1f);
    EXPECT_DOUBLE_EQ ((double) viewRange()[ids::max], longest * (double) 1.1f);
}

TEST_F (SampleFileActionsTest, ExternalSamplesRefuseDestructiveEdits)
{
    // The second layer is external, and a single one in the selection refuses the edit for every
    // layer. Its two channels give the mono mixdown something to do.
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true } });
    layers[1].setProperty (ids::storloc, 1, nullptr).setProperty (ids::numchannels, 2, nullptr);
    // Gives the internal layer something to crop, so the absence of commands comes from the
    // refusal and not from a lack of work.
    setSampleActiveRange (layers[0], { 10, 20 }, nullptr);
    showWaveformTab();

    // JUCE 7's alert window does not give its message back: the titles tell the refusals apart.
    const struct { const char* entry; const char* title; } cases[] = {
        { "crop samples", "Cropping impossible." },
        { "mixdown to mono", "Mixdown to Mono impossible." },
        { "reverse", "Reverse impossible." },
    };
    for (const auto& c : cases)
    {
        chooseEntry (pane().createActionsMenu(), c.entry);
        pump();
        auto* alert = findOpenAlertWindow();
        ASSERT_NE (alert, nullptr) << c.entry;
        EXPECT_EQ (alert->getName(), juce::String (c.title));
        // Each alert is closed before the next round, so the next search cannot find the previous
        // one.
        pressAlertButton (*alert, " OK ");
    }
    // Checked after the three refusals together: not even the internal layer was edited, so there
    // is no half-done selection.
    EXPECT_TRUE (commands().empty());
}

TEST_F (SampleFileActionsTest, RemoveDissolvesGroupsAndUndoRestoresTheLayers)
{
    // Two of three grouped layers are selected, so removing them leaves a group with one member.
    auto layers = setLayers ({ { ids::sample, false }, { ids::sample, true }, { ids::sample, true } });
    auto list = layerList();
    auto group = murl::createSampleGroup (0);
    list.appendChild (group, nullptr);
    for (auto& layer : { layers[0], layers[1], layers[2] })
    {
        // A ValueTree node can have only one parent, so each layer leaves the list before it joins
        // the group.
        list.removeChild (layer, nullptr);
        group.appendChild (layer, nullptr);
    }
    showWaveformTab();
    // Compared as trees: a loaded layer's audio is an object, which XML cannot hold.
    const auto before = list.createCopy();

    gesture ([&] { chooseEntry (pane().createActionsMenu(), "remove samples from plugin"); });
    ASSERT_EQ (list.getNumChildren(), 1);
    // Comparing ValueTrees with == tests for the same node, not for equal content, so the
    // surviving layer must be the original one moved up from the group.
    EXPECT_EQ (list.getChild (0), layers[0]) << "the group of one is replaced by its member";

    undoManager().undo();
    // Content is compared here: the group, its three layers and their order must be back after a
    // single undo.
    EXPECT_TRUE (list.isEquivalentTo (before));
}

TEST_F (SampleFileActionsTest, RevealOpensEachFolderOnce)
{
    // Three external layers lie in two folders and a fourth layer is internal. The result holds
    // each external folder once, in sorted order, and ignores the path of the internal layer.
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    const char* paths[] = { "/b/one.wav", "/a/two.wav", "/b/three.wav", "/c/internal.wav" };
    for (int i = 0; i < 4; ++i)
        layers[(size_t) i].setProperty (ids::filepath, paths[i], nullptr).setProperty (ids::storloc, i < 3 ? 1 : 0, nullptr);
    showWaveformTab();
    // Only the list of folders is computed here; no file manager opens, and the paths need not
    // exist.
    EXPECT_EQ (SamplePane::revealFolders (pane().getSelection()), juce::StringArray ({ "/a", "/b" }));
}

//============================================================================== replacement and stepping
TEST_F (SampleFileActionsTest, ReplacementKeepsTheLayersSettingsAndDropsTheOldAudio)
{
    TemporaryFolder temp;
    // The name has two dots, and only the last part counts as the extension: the label becomes
    // "Snare 01.final". The length and rate are read back below as signs of the new audio.
    const auto file = makeWav (temp.folder, "Snare 01.final.wav", 300, 22050.0);
    // The layer to replace sits between two others, so the test also shows that the new one takes
    // the same position.
    auto layers = setLayers ({ { ids::synth1 }, { ids::sample, true }, { ids::sample } });
    auto old = layers[1];
    old.setProperty (ids::gain, -4.0, nullptr).setProperty (ids::storloc, 0, nullptr);
    ASSERT_TRUE (old.getChildWithName (ids::envvol).isValid());
    // Marks the envelope, so that a default one made for the new layer could not pass as the old
    // one carried over.
    old.getChildWithName (ids::envvol).setProperty (ids::label, "kept", nullptr);
    const auto envelope = old.getChildWithName (ids::envvol).createCopy();
    setSampleActiveRange (old, { 10, 40 }, nullptr);
    showWaveformTab();
    // A precondition: the old layer must hold audio, or the replacement would have nothing to
    // drop.
    ASSERT_TRUE (old.hasProperty (ids::data));

    gesture ([&] { pane().replaceSampleWithFile (old, file); });
    const auto fresh = layerList().getChild (1);
    // A replacement puts a new node into the list, so handles to the old layer no longer refer to
    // a list member. Fetch the layer again after such a call.
    ASSERT_NE (fresh, old);
    EXPECT_EQ (layerList().getNumChildren(), 3);
    EXPECT_EQ (fresh[ids::filepath].toString(), file.getFullPathName());
    EXPECT_EQ (fresh[ids::label].toString(), "Snare 01.final");
    EXPECT_TRUE ((bool) fresh[ids::selected]);
    EXPECT_DOUBLE_EQ ((double) fresh[ids::gain], -4.0);
    EXPECT_EQ ((int) fresh[ids::storloc], 0);
    EXPECT_TRUE (fresh.getChildWithName (ids::envvol).isEquivalentTo (envelope));
    EXPECT_EQ ((int) fresh[ids::len], 300) << "the new audio's properties";
    EXPECT_DOUBLE_EQ ((double) fresh[ids::samplerate], 22050.0);
    // An active range is counted in frames of the old audio, so it is not carried over with the
    // gain and the envelope.
    EXPECT_NE (getSampleActiveRange (fresh), juce::Range<int> (10, 40)) << "the old active range went";

    // An unselected layer stays unselected.
    gesture ([&] { pane().replaceSampleWithFile (layerList().getChild (2), file); });
    EXPECT_FALSE ((bool) layerList().getChild (2)[ids::selected]);
}

TEST_F (SampleFileActionsTest, SteppingWalksTheReadableFilesOfTheFolderAndWraps)
{
    // The readable files in order are kick1, kick2, Kick3 and kick10, as in the comparator test.
    // The files are created out of order, so creation order cannot produce the expected result.
    TemporaryFolder temp;
    for (auto name : { "kick1.wav", "kick10.wav", "kick2.wav" })
        makeWav (temp.folder, name);
    // WAV data under another name is read by its content; text is not audio.
    makeWav (temp.folder, "Kick3.aif");
    temp.folder.getChildFile ("kick5.txt").replaceWithText ("no audio");

    fileLayer (temp.folder.getChildFile ("kick1.wav"));
    // Reads child 0 anew at each call, so it works whether a step edits the layer or puts a new
    // one in its place.
    const auto currentName = [this] { return murl::fileFromStoredPath (layerList().getChild (0)[ids::filepath].toString()).getFileName(); };

    juce::StringArray forward, backward;
    // Five steps through four files: the fourth wraps from kick10 to kick1 and the fifth goes on
    // to kick2, where the backward steps begin.
    for (int i = 0; i < 5; ++i)
    {
        pane().stepSampleFile (true);
        forward.add (currentName());
    }
    EXPECT_EQ (forward.joinIntoString (","), "kick2.wav,Kick3.aif,kick10.wav,kick1.wav,kick2.wav");
    for (int i = 0; i < 2; ++i)
    {
        pane().stepSampleFile (false);
        backward.add (currentName());
    }
    // From kick2 one step back gives kick1, and the next wraps to the last file, kick10.
    EXPECT_EQ (backward.joinIntoString (","), "kick1.wav,kick10.wav");
}

TEST_F (SampleFileActionsTest, SteppingChangesNothingWithoutAnotherReadableFileOrWithTwoLayers)
{
    TemporaryFolder temp;
    const auto only = makeWav (temp.folder, "only.wav");
    // A second file that is no audio: the folder is not empty, but there is nothing to step to.
    temp.folder.getChildFile ("notes.txt").replaceWithText ("text");
    auto layer = fileLayer (only);
    for (bool forward : { true, false })
    {
        pane().stepSampleFile (forward);
        // Tests for the same node, so reloading the only file into a new layer would also count as
        // a change.
        EXPECT_EQ (layerList().getChild (0), layer);
    }

    // Adds a readable neighbour, so that from here on only the second selected layer can be what
    // prevents the step.
    makeWav (temp.folder, "other.wav");
    // The copy takes over the "selected" property as well, which makes the selection two layers.
    auto second = layer.createCopy();
    layerList().appendChild (second, nullptr);
    showWaveformTab();
    ASSERT_EQ (pane().getSelection().size(), 2);
    pane().stepSampleFile (true);
    EXPECT_EQ (layerList().getChild (0), layer);
}

TEST_F (SampleFileActionsTest, AChosenReplacementNeedsAReadableFileAndOneLayer)
{
    TemporaryFolder temp;
    const auto first = makeWav (temp.folder, "first.wav"), chosen = makeWav (temp.folder, "chosen.wav");
    const auto text = temp.folder.getChildFile ("notes.txt");
    text.replaceWithText ("x");
    auto layer = fileLayer (first);
    // A recognisable value, so the test can tell whether a choice changed the remembered folder.
    settings().setProperty (ids::samplechooserpath, "/before", nullptr);

    pane().replaceWithChosenFile (text);
    pump();
    auto* report = findOpenAlertWindow();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getName(), "\"notes.txt\" cannot be loaded.");
    pressAlertButton (*report, " OK ");
    EXPECT_EQ (layerList().getChild (0), layer);
    // An unreadable choice is refused before the folder is remembered.
    EXPECT_EQ (settings()[ids::samplechooserpath].toString(), "/before");

    // Two layers: nothing replaced, the folder still remembered.
    layerList().appendChild (layer.createCopy(), nullptr);
    showWaveformTab();
    pane().replaceWithChosenFile (chosen);
    EXPECT_EQ (layerList().getChild (0), layer);
    // The folder is remembered as soon as the file is readable, whether or not the selection
    // allows a replacement.
    EXPECT_EQ (settings()[ids::samplechooserpath].toString(), temp.folder.getFullPathName());

    // Back to one selected layer. The same call with the same file now replaces it, which shows
    // that the selection alone made the difference.
    layerList().removeChild (1, nullptr);
    showWaveformTab();
    pane().replaceWithChosenFile (chosen);
    EXPECT_EQ (layerList().getChild (0)[ids::filepath].toString(), chosen.getFullPathName());
}

//============================================================================== a missing file
TEST_F (SampleFileActionsTest, AMissingFileShowsWhereItWasLookedForAndIsFoundAgainWithTheLayersSettings)
{
    TemporaryFolder temp;
    const auto file = makeWav (temp.folder, "Kick 01.wav", 4410);
    const auto moved = temp.folder.getChildFile ("Kit moved").getChildFile ("Kick 01.wav");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    settings().setProperty (ids::defaultstorage, 1, nullptr); // read from its file, as a large kit is
    auto layer = fileLayer (file);
    setSampleActiveRange (layer, { 100, 3000 }, nullptr);
    layer.setProperty (ids::gain, -2.0, nullptr);
    // The peak measured at the first load, compared after each recovery.
    const auto peak = (double) layer[ids::maxpeakgain];

    // What must hold after each recovery. It looks at the handle made at the start, so it also
    // requires that the layer was repaired in place. The missing mark must be gone, not merely
    // false.
    const auto hasItsSettings = [&] (const juce::File& now)
    {
        EXPECT_FALSE (layer.hasProperty (ids::samplenotfound));
        EXPECT_EQ (layer[ids::filepath].toString(), now.getFullPathName());
        EXPECT_EQ (getSampleActiveRange (layer), juce::Range<int> (100, 3000));
        EXPECT_EQ ((double) layer[ids::gain], -2.0);
        EXPECT_EQ ((int) layer[ids::len], 4410);
        EXPECT_EQ ((double) layer[ids::maxpeakgain], peak);
        EXPECT_TRUE (pane().getDisplay().getMarker (SampleWaveformDisplay::startMarker).isVisible());
    };
    // Moves the file away and reloads the layer, so that the processor itself sets the missing
    // mark. A failed ASSERT in here leaves only the lambda; the test goes on after the call.
    const auto loseTheFile = [&] (const juce::File& from, const juce::File& to)
    {
        ASSERT_TRUE (from.moveFileTo (to));
        processor->getGenerator().reloadSample (layer);
        ASSERT_TRUE ((bool) layer[ids::samplenotfound]);
        showWaveformTab();
        // The markers belong to a waveform, and without the file there is none to mark.
        EXPECT_FALSE (pane().getDisplay().getMarker (SampleWaveformDisplay::startMarker).isVisible());
    };

    // The sample drive is not mounted: the page says so and where it looked,
    // and the layer list shows the layer's name in red.
    loseTheFile (file, moved);
    auto& rows = editor->getGeneratorPage().getLayerList().getTreeView();
    // The tree builds its rows and their components through the message loop, so the picture has
    // to wait until the one row has its component.
    ASSERT_TRUE (pumpUntil ([&] { return rows.getNumRowsInTree() == 1 && rows.getItemComponent (rows.getItemOnRow (0)) != nullptr; }));
    pump(); // the rows' colours follow the layers' "samplenotfound" through asynchronous values
    const auto image = writePictures (*editor, "editor-waveform-missing-file");
    ASSERT_TRUE (image.isValid());

    // It is mounted again: a click loads the file at once.
    ASSERT_TRUE (moved.moveFileTo (file));
    click (pane().getDisplay(), { 10.0f, 20.0f });
    // The file is back at its stored path, so the click reloads it without opening a chooser.
    EXPECT_EQ (pane().getFileChooser(), nullptr) << "nothing to look for";
    hasItsSettings (file);

    // The folder was moved: a click asks where the file is now.
    loseTheFile (file, moved);
    click (pane().getDisplay(), { 10.0f, 20.0f });
    // The same click at the same place, but the stored path still leads nowhere, so now the
    // chooser opens.
    ASSERT_NE (pane().getFileChooser(), nullptr);

    const auto text = temp.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("x"));
    // Hands the chosen file over directly and does not operate the dialog.
    pane().locateWithChosenFile (layer, text);
    ASSERT_TRUE (pumpUntil ([] { return findOpenAlertWindow() != nullptr; }));
    auto* report = findOpenAlertWindow();
    EXPECT_EQ (report->getName(), "\"notes.txt\" cannot be loaded.");
    pressAlertButton (*report, " OK ");
    // After a refused choice the layer stays missing and keeps its old path, so a later click
    // still looks in the original place.
    EXPECT_TRUE ((bool) layer[ids::samplenotfound]);
    EXPECT_EQ (layer[ids::filepath].toString(), file.getFullPathName());

    pane().locateWithChosenFile (layer, moved);
    hasItsSettings (moved);
    // Unlike a replacement, locating a file keeps the node, and with it the active range, which
    // still fits because it is the same audio.
    EXPECT_EQ (layerList().getChild (0), layer) << "the same layer, not a replacement";
    EXPECT_EQ (settings()[ids::samplechooserpath].toString(), moved.getParentDirectory().getFullPathName());
}

//============================================================================== adding and dropping
TEST_F (SampleFileActionsTest, ChosenSamplesFollowTheLastSelectedLayerAndACancelEmptiesTheFolder)
{
    TemporaryFolder temp;
    const auto a = makeWav (temp.folder, "a.wav"), b = makeWav (temp.folder, "b.wav");
    // New layers become selected on loading, which gives the cancel further down a selection to
    // clear.
    settings().setProperty (ids::selectsamplesonload, true, nullptr);

    auto layers = setLayers ({ { ids::sample }, { ids::sample, true }, { ids::sample } });
    auto list = layerList();
    auto group = murl::createSampleGroup (0);
    list.appendChild (group, nullptr);
    // The selected layer goes to index 0 of the group and the unselected one after it, so the
    // place after the selection is neither the end of the group nor the end of the list.
    for (auto& layer : { layers[1], layers[2] })
    {
        list.removeChild (layer, nullptr);
        group.appendChild (layer, nullptr);
    }
    editor->addChosenSampleFiles ({ a.getFullPathName(), b.getFullPathName() });
    // The files go in at 1 and 2 in the order chosen and push the unselected layer to 3.
    ASSERT_EQ (group.getNumChildren(), 4);
    EXPECT_EQ (group.getChild (1)[ids::filepath].toString(), a.getFullPathName());
    EXPECT_EQ (group.getChild (2)[ids::filepath].toString(), b.getFullPathName());
    EXPECT_EQ (settings()[ids::samplechooserpath].toString(), temp.folder.getFullPathName());

    // Cancelled: nothing added, the folder emptied, the selection cleared.
    editor->addChosenSampleFiles ({});
    EXPECT_EQ (group.getNumChildren(), 4);
    EXPECT_EQ (settings()[ids::samplechooserpath].toString(), "");
    std::vector<juce::ValueTree> selected;
    EXPECT_EQ (murl::collectLayers (list, selected, true), 0);

    // Nothing selected: at the end of the list.
    editor->addChosenSampleFiles ({ a.getFullPathName() });
    // With no selection left to follow, the file goes to the top level of the list, after the
    // group.
    EXPECT_EQ (list.getChild (list.getNumChildren() - 1)[ids::filepath].toString(), a.getFullPathName());
}

TEST_F (SampleFileActionsTest, AddedFilesGoToTheEndOrAfterTheLastSelectedLayerInItsGroup)
{
    TemporaryFolder temp;
    const auto a = makeWav (temp.folder, "a.wav"), b = makeWav (temp.folder, "b.wav");
    const auto text = temp.folder.getChildFile ("c.txt");
    text.replaceWithText ("x");
    settings().setProperty (ids::selectsamplesonload, false, nullptr);

    setLayers ({ { ids::sample }, { ids::sample } });
    auto list = layerList();
    // An index of -1 means the end of the given parent. The unreadable file stands between the
    // other two, so the test shows that it neither stops the run nor leaves a gap.
    editor->addSampleFiles ({ a.getFullPathName(), text.getFullPathName(), b.getFullPathName() }, list, -1);
    ASSERT_EQ (list.getNumChildren(), 4) << "the unreadable file is skipped";
    EXPECT_EQ (list.getChild (2)[ids::filepath].toString(), a.getFullPathName());
    EXPECT_EQ (list.getChild (3)[ids::filepath].toString(), b.getFullPathName());
    EXPECT_TRUE (list.getChild (3).hasProperty (ids::storage)) << "the new layers have sounds";

    // A chooser result while a grouped layer is selected lands right after it.
    auto layers = setLayers ({ { ids::sample }, { ids::sample, true }, { ids::sample } });
    auto group = murl::createSampleGroup (0);
    list.appendChild (group, nullptr);
    for (auto& layer : layers)
    {
        list.removeChild (layer, nullptr);
        group.appendChild (layer, nullptr);
    }
    // The selected layer is at index 1, so 2 is the place after it. The files take 2 and 3, and
    // the last layer moves from 2 to 4.
    editor->addSampleFiles ({ a.getFullPathName(), b.getFullPathName() }, group, 2);
    ASSERT_EQ (group.getNumChildren(), 5);
    EXPECT_EQ (group.getChild (2)[ids::filepath].toString(), a.getFullPathName());
    EXPECT_EQ (group.getChild (3)[ids::filepath].toString(), b.getFullPathName());
}

TEST_F (SampleFileActionsTest, SelectOnLoadShowsTheNewLayersWholeLength)
{
    TemporaryFolder temp;
    // The view covers the whole new sample but at least 10 ms: 22050 frames at 44100 Hz give 500
    // ms, while 100 frames would give about 2.3 ms and are shown in 10.
    const struct { int frames; double end; } cases[] = { { 22050, 500.0 }, { 100, 10.0 } };
    for (const auto& c : cases)
    {
        const auto file = makeWav (temp.folder, juce::String (c.frames) + ".wav", c.frames, 44100.0);
        auto layers = setLayers ({ { ids::sample, true } });
        // Starts on another tab, so the check for tab 0 shows that adding the file switched to the
        // waveform.
        params().setProperty (ids::soundedittab, 3, nullptr);
        settings().setProperty (ids::selectsamplesonload, true, nullptr);
        editor->addSampleFiles ({ file.getFullPathName() }, layerList(), -1);

        // The new layer takes over the selection and is not added to it.
        EXPECT_FALSE ((bool) layers[0][ids::selected]);
        EXPECT_TRUE ((bool) layerList().getChild (1)[ids::selected]);
        EXPECT_DOUBLE_EQ ((double) viewRange()[ids::min], 0.0);
        EXPECT_DOUBLE_EQ ((double) viewRange()[ids::max], c.end);
        EXPECT_EQ ((int) params()[ids::soundedittab], 0);
    }

    // Off: selection, view and tab stay.
    settings().setProperty (ids::selectsamplesonload, false, nullptr);
    auto layers = setLayers ({ { ids::sample, true } });
    params().setProperty (ids::soundedittab, 3, nullptr);
    // An arbitrary mark that neither fitting the view nor the 10 ms minimum would produce here.
    viewRange().setProperty (ids::max, 77.0, nullptr);
    // Uses the file written in the second round of the loop above; the temporary folder lasts
    // until the test ends.
    editor->addSampleFiles ({ temp.folder.getChildFile ("100.wav").getFullPathName() }, layerList(), -1);
    EXPECT_TRUE ((bool) layers[0][ids::selected]);
    EXPECT_FALSE ((bool) layerList().getChild (1)[ids::selected]);
    EXPECT_DOUBLE_EQ ((double) viewRange()[ids::max], 77.0);
    EXPECT_EQ ((int) params()[ids::soundedittab], 3);
}

TEST_F (SampleFileActionsTest, DropsReplaceAddOrLoadByPageAndFiles)
{
    TemporaryFolder temp;
    const auto audio = makeWav (temp.folder, "hit.wav").getFullPathName();
    const auto preset = temp.folder.getChildFile ("p.wbx5preset");
    // The content does not matter: the test only counts the load command, and the list is not
    // expected to change.
    preset.replaceWithText ("not a preset");
    const auto text = temp.folder.getChildFile ("t.txt");
    text.replaceWithText ("x");
    settings().setProperty (ids::selectsamplesonload, false, nullptr);

    // Generator page, one sample selected, one audio file: replaced.
    auto layers = setLayers ({ { ids::sample, true } });
    showWaveformTab();
    editor->filesDropped ({ audio }, 0, 0);
    // Still one layer, so the file took the place of the selected one and was not added beside it.
    ASSERT_EQ (layerList().getNumChildren(), 1);
    EXPECT_EQ (layerList().getChild (0)[ids::filepath].toString(), audio);

    // An unreadable single file: nothing.
    layers = setLayers ({ { ids::sample, true } });
    showWaveformTab();
    editor->filesDropped ({ text.getFullPathName() }, 0, 0);
    ASSERT_EQ (layerList().getNumChildren(), 1);
    // The same node as before, so a refused drop leaves the selected sample in place.
    EXPECT_EQ (layerList().getChild (0), layers[0]);
    pump();
    ASSERT_NE (findOpenAlertWindow(), nullptr) << "the refusal is told";
    pressAlertButton (*findOpenAlertWindow(), " OK ");

    // Detector page: added at the end.
    eqParams().setProperty (ids::visible, true, nullptr);
    editor->filesDropped ({ audio }, 0, 0);
    EXPECT_EQ (layerList().getNumChildren(), 2);

    // A preset alone is only loaded; with an audio file only the audio counts.
    recorder->clear();
    editor->filesDropped ({ preset.getFullPathName() }, 0, 0);
    EXPECT_EQ (layerList().getNumChildren(), 2);
    EXPECT_EQ (countCommands (ids::loadprogram), 1);
    recorder->clear();
    // The preset comes first in the list, yet the audio file decides: one layer more and no
    // program load.
    editor->filesDropped ({ preset.getFullPathName(), audio }, 0, 0);
    EXPECT_EQ (layerList().getNumChildren(), 3);
    EXPECT_EQ (countCommands (ids::loadprogram), 0);
}

TEST_F (SampleFileActionsTest, RefusedFilesAreNamedWithTheirReasonAndChangeNothing)
{
    // One file for each kind of refusal, and a readable one for comparison, whose reason is the
    // empty string.
    TemporaryFolder temp;
    const auto kick = makeWav (temp.folder, "kick.wav");
    const auto log = temp.folder.getChildFile ("ardour.log");
    log.replaceWithText ("session loaded");
    const auto damaged = temp.folder.getChildFile ("snare.flac");
    damaged.replaceWithText ("no flac inside");
    const auto disguised = temp.folder.getChildFile ("kick copy.wav");
    disguised.replaceWithText ("no wav inside");
    const auto missing = temp.folder.getChildFile ("gone.wav");
    settings().setProperty (ids::selectsamplesonload, false, nullptr);

    struct Reason { juce::File file; const char* says; };
    // Both snare.flac and "kick copy.wav" hold plain text but get different reasons: the first is
    // reported as damaged FLAC data, the second as no audio file at all.
    for (const auto& c : { Reason { kick, "" }, Reason { log, "It is no audio file of a kind Drumvex3 reads (WAV, AIFF, FLAC, Ogg-Vorbis)." },
                           Reason { damaged, "Its FLAC data cannot be read: the file is damaged or of a kind Drumvex3 does not read." },
                           Reason { disguised, "It is no audio file of a kind Drumvex3 reads (WAV, AIFF, FLAC, Ogg-Vorbis)." },
                           Reason { missing, "The file does not exist." }, Reason { temp.folder, "It is a folder or a device, not a file." } })
        EXPECT_EQ (pane().getUnreadableReason (c.file), c.says) << c.file.getFileName();

    // Closes the alert and then requires that no other is open, so each action may report only
    // once, however many files it refused.
    const auto expectAlert = [] (const juce::String& title)
    {
        auto* alert = findOpenAlertWindow();
        ASSERT_NE (alert, nullptr) << title;
        EXPECT_EQ (alert->getName(), title);
        pressAlertButton (*alert, " OK ");
        EXPECT_EQ (findOpenAlertWindow(), nullptr);
    };

    // Chosen: the list stays as it was and the alert names the file.
    auto layers = setLayers ({ { ids::sample } });
    // A snapshot as text, so any changed property or added layer in the list would show.
    const auto before = layerList().toXmlString();
    editor->addChosenSampleFiles ({ log.getFullPathName() });
    pump();
    EXPECT_EQ (layerList().toXmlString(), before);
    expectAlert ("\"ardour.log\" cannot be loaded.");

    // Dropped with a readable file: that one is added, the others counted.
    editor->filesDropped ({ log.getFullPathName(), kick.getFullPathName(), missing.getFullPathName() }, 0, 0);
    pump();
    ASSERT_EQ (layerList().getNumChildren(), 2);
    EXPECT_EQ (layerList().getChild (1)[ids::filepath].toString(), kick.getFullPathName());
    expectAlert ("2 files cannot be loaded.");

    // Dropped on the one selected sample, which it would replace.
    layers = setLayers ({ { ids::sample, true } });
    showWaveformTab();
    editor->filesDropped ({ damaged.getFullPathName() }, 0, 0);
    pump();
    ASSERT_EQ (layerList().getNumChildren(), 1);
    // The selected layer must survive as the same node: the file is checked before anything is
    // taken out of the list.
    EXPECT_EQ (layerList().getChild (0), layers[0]);
    expectAlert ("\"snare.flac\" cannot be loaded.");
}

TEST_F (SampleFileActionsTest, TheSampleChooserOffersTheAudioFilesThePageReads)
{
    TemporaryFolder temp;
    const auto log = temp.folder.getChildFile ("ardour.log");
    log.replaceWithText ("session loaded");
    // Points the chooser at the temporary folder, so the test does not depend on the folders of
    // the machine it runs on.
    settings().setProperty (ids::samplechooserpath, temp.folder.getFullPathName(), nullptr);

    editor->addSamples();
    pump (50);
    juce::FileBrowserComponent* browser = nullptr;
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The dialog is reached through the list of modal components, and its browser as the first
    // child of the content. If that layout differs the cast gives null, and the ASSERT below stops
    // the test before the pointer is used.
    for (int i = 0; i < modal.getNumModalComponents() && browser == nullptr; ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (modal.getModalComponent (i)))
            browser = dynamic_cast<juce::FileBrowserComponent*> (dialog->getContentComponent()->getChildComponent (0));
    ASSERT_NE (browser, nullptr);

    // Only the name filter is asked, so these files need not exist. "kick.WAV" shows that the case
    // of the extension is ignored.
    for (const auto* name : { "kick.wav", "kick.WAV", "room.aiff", "room.aif", "snare.flac", "tom.ogg" })
        EXPECT_TRUE (browser->isFileSuitable (temp.folder.getChildFile (name))) << name;
    for (const auto* name : { "ardour.log", "setup.sh", "notes.txt", "p.wbx5preset" })
        EXPECT_FALSE (browser->isFileSuitable (temp.folder.getChildFile (name))) << name;
    // Closes the dialog and lets the message loop finish with it before the temporary folder is
    // removed.
    modal.cancelAllModalComponents();
    pump (50);
}

//============================================================================== export
TEST_F (SampleFileActionsTest, AMoveSwitchesStorageOnlyAfterTheFileWasWritten)
{
    TemporaryFolder temp;
    auto layers = setLayers ({ { ids::sample, true } });
    auto layer = layers[0];
    showWaveformTab();
    // Holds a reference to the audio object itself. The comparisons below therefore ask for the
    // same object, and it outlives the layer's own reference during the move.
    const auto data = layer[ids::data];

    // Targets the processor cannot write (tests may run as root, so no
    // read-only folder): the layer keeps its audio and its storage.
    for (const auto& unwritable : { temp.folder.getFullPathName(), temp.folder.getChildFile ("missing/x.wav").getFullPathName() })
    {
        pane().exportSample (layer, unwritable, true);
        EXPECT_EQ (layer[ids::data], data) << unwritable;
        EXPECT_EQ ((int) layer[ids::storloc], 0) << unwritable;
        EXPECT_NE (layer[ids::filepath].toString(), unwritable);
    }

    const auto target = temp.folder.getChildFile ("moved.wav");
    // The last argument makes the export a move: once the file is written, the layer refers to it
    // and gives up its own audio.
    gesture ([&] { pane().exportSample (layer, target.getFullPathName(), true); });
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (readWavFile (target).audio.getNumSamples(), (int) layer[ids::len]);
    EXPECT_EQ ((int) layer[ids::storloc], 1);
    EXPECT_FALSE (layer.hasProperty (ids::data));
    EXPECT_EQ (layer[ids::filepath].toString(), target.getFullPathName());

    undoManager().undo();
    // One undo brings back both the audio and the storage setting, so the move must be recorded as
    // a single step.
    EXPECT_EQ (layer[ids::data], data);
    EXPECT_EQ ((int) layer[ids::storloc], 0);

    // A plain export leaves the layer as it is.
    const auto copy = temp.folder.getChildFile ("copy.wav");
    pane().exportSample (layer, copy.getFullPathName(), false);
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ ((int) layer[ids::storloc], 0);
}

TEST (SampleFileRules, AOneLayerExportStartsAtTheLayersFileOrLabelNeverInTheWorkingFolder)
{
    const TemporaryFolder temp;
    const auto layerFolder = temp.folder.getChildFile ("s"), sampleFolder = temp.folder.getChildFile ("chosen"),
               dataFolder = temp.folder.getChildFile ("data");
    for (const auto& folder : { layerFolder, sampleFolder, dataFolder })
        ASSERT_TRUE (folder.createDirectory());

    // Each row gives the layer's path and label, the remembered folder and the expected start. The
    // first needs only the layer's folder to exist, as kick.aif itself is never created. The last
    // has neither a path nor a remembered folder and falls back to the data folder.
    const struct { juce::String path; const char* label; juce::String sampleFolder; juce::File start; } cases[] = {
        { layerFolder.getChildFile ("kick.aif").getFullPathName(), "Kick", sampleFolder.getFullPathName(), layerFolder.getChildFile ("kick.wav") },
        { "", "Snare A", sampleFolder.getFullPathName(), sampleFolder.getChildFile ("Snare A.wav") },
        // Another platform's path counts as missing; so does a folder that has gone.
        { "C:\\s\\kick.aif", "Kick", sampleFolder.getFullPathName(), sampleFolder.getChildFile ("Kick.wav") },
        { temp.folder.getChildFile ("gone/kick.aif").getFullPathName(), "Kick", sampleFolder.getFullPathName(), sampleFolder.getChildFile ("kick.wav") },
        { "", "Snare A", "", dataFolder.getChildFile ("Snare A.wav") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " " + c.label + " " + c.sampleFolder);
        // A free-standing layer is enough, since the rule depends only on the layer's properties
        // and the given folders.
        juce::ValueTree layer (ids::sample);
        layer.setProperty (ids::filepath, c.path, nullptr).setProperty (ids::label, c.label, nullptr);
        murl::ChooserFolderSources sources;
        sources.sampleFolder = c.sampleFolder;
        sources.dataFolder = dataFolder;
        EXPECT_EQ (SamplePane::exportStartFile (layer, sources), c.start);
    }
}

TEST_F (SampleFileActionsTest, ExportsAskBeforeOverwritingAndCancelWritesNothing)
{
    TemporaryFolder temp;
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    // The first and third labels are equal, so the third file must become "Kick 2.wav".
    const char* labels[] = { "Kick", "Snare", "Kick" };
    for (int i = 0; i < 3; ++i)
        layers[(size_t) i].setProperty (ids::label, labels[i], nullptr);
    showWaveformTab();
    const juce::Array<juce::ValueTree> all { layers[0], layers[1], layers[2] };

    // Nothing there yet: written at once, equal labels in distinct files.
    pane().exportToFolder (all, temp.folder, false);
    pump();
    EXPECT_EQ (findOpenAlertWindow(), nullptr);
    for (auto name : { "Kick.wav", "Snare.wav", "Kick 2.wav" })
        EXPECT_TRUE (temp.folder.getChildFile (name).existsAsFile()) << name;

    // One of two targets exists: one question; Cancel writes neither.
    temp.folder.getChildFile ("Snare.wav").deleteFile();
    // Taken before the file is overwritten with three letters. The same audio exported again has
    // the same size, which later shows that OK replaced the text.
    const auto kickSize = temp.folder.getChildFile ("Kick.wav").getSize();
    temp.folder.getChildFile ("Kick.wav").replaceWithText ("old");
    pane().exportToFolder ({ layers[0], layers[1] }, temp.folder, false);
    pump();
    auto* question = findOpenAlertWindow();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace existing Files ?");
    pressAlertButton (*question, "Cancel");
    // The question stands for the whole export: Cancel also holds back the file that would have
    // overwritten nothing.
    EXPECT_FALSE (temp.folder.getChildFile ("Snare.wav").exists());
    EXPECT_EQ (temp.folder.getChildFile ("Kick.wav").loadFileAsString(), "old");

    // OK writes both.
    pane().exportToFolder ({ layers[0], layers[1] }, temp.folder, false);
    pump();
    question = findOpenAlertWindow();
    ASSERT_NE (question, nullptr);
    pressAlertButton (*question, " OK ");
    EXPECT_EQ (temp.folder.getChildFile ("Kick.wav").getSize(), kickSize);
    EXPECT_TRUE (temp.folder.getChildFile ("Snare.wav").existsAsFile());

    // One layer: a typed name loop.mp3 is written as loop.wav; an existing file is asked about.
    pane().exportToFile (layers[0], temp.folder.getChildFile ("loop.mp3"), false);
    pump();
    EXPECT_TRUE (temp.folder.getChildFile ("loop.wav").existsAsFile());
    // A name without an extension also becomes loop.wav, which the call before has just written.
    // The question must therefore check the corrected name, not the typed one.
    pane().exportToFile (layers[0], temp.folder.getChildFile ("loop"), false);
    pump();
    question = findOpenAlertWindow();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace existing file?");
    pressAlertButton (*question, "Cancel");
}

//============================================================================== chooser preview
TEST_F (SampleFileActionsTest, PreviewShowsWhatTheFileHoldsAndAuditionsOnlyWhenAsked)
{
    TemporaryFolder temp;
    // WAV data under an .aif name, so correct values can only come from reading the content.
    const auto disguised = makeWav (temp.folder, "wav-inside.aif", 1234, 44100.0, 2);
    const auto text = temp.folder.getChildFile ("t.txt");
    text.replaceWithText ("x");
    const auto lastPreviewPath = [this]
    {
        for (auto it = commands().rbegin(); it != commands().rend(); ++it)
            if (it->hasType (ids::previewsample))
                return (*it)[ids::filepath].toString();
        return juce::String ("<none>");
    };

    {
        // Lives in its own block, so that its destructor runs before the last check.
        OpenSamplePreview preview (*editor, pane().getFormatManager());
        settings().setProperty (ids::samplechooserautoplay, false, nullptr);
        preview.selectedFileChanged (disguised);
        EXPECT_EQ (preview.getNameValue().getText(), "wav-inside.aif");
        EXPECT_EQ (preview.getChannelsValue().getText(), "2");
        // The length is shown in frames, not in time.
        EXPECT_EQ (preview.getLengthValue().getText(), "1234");
        EXPECT_EQ (preview.getBitsValue().getText(), "16");
        EXPECT_EQ (lastPreviewPath(), "") << "autoplay off stops";

        // The play button auditions the file even though autoplay is off.
        preview.getPlayButton().triggerClick();
        pump();
        EXPECT_EQ (lastPreviewPath(), disguised.getFullPathName());

        settings().setProperty (ids::samplechooserautoplay, true, nullptr);
        preview.selectedFileChanged (disguised);
        EXPECT_EQ (lastPreviewPath(), disguised.getFullPathName());

        // An unreadable file empties the fields and stops the sound, although autoplay is still
        // on.
        preview.selectedFileChanged (text);
        EXPECT_EQ (preview.getNameValue().getText(), "");
        EXPECT_EQ (preview.getLengthValue().getText(), "");
        EXPECT_EQ (lastPreviewPath(), "");

        // Starts an audition again. Without this the last command would already be a stop, and the
        // check after the block could not show that the destructor sends one.
        preview.selectedFileChanged (disguised);
    }
    EXPECT_EQ (lastPreviewPath(), "") << "destruction stops the audition";
}

TEST_F (SampleFileActionsTest, ClosingTheEditorWithItsChoosersOpen)
{
    editor->addSamples();
    // A path that cannot exist makes the page open its second chooser, so both are open when the
    // editor goes.
    pane().findMissingSample (fileLayer (juce::File ("/nowhere/missing.wav")));
    pump (50);
    ASSERT_NE (editor->getSampleChooser(), nullptr);
    ASSERT_NE (pane().getFileChooser(), nullptr);
    // Destroys the editor under its open dialogs. From here on the fixture's accessors must not be
    // used, as they go through the editor.
    editor.reset();
    // Delivers messages still queued from the choosers, so a callback that touched the destroyed
    // editor would run within this test.
    pump (50);
}

// Closing the editor while its sample chooser is open waits for the chooser's
// directory thread however long the system takes to run it: JUCE killed it
// after 10 s, and the forced unwind aborted the process.
TEST_F (SampleFileActionsTest, ClosingTheEditorWaitsForTheChoosersDirectoryThread)
{
    TemporaryFolder temp;
    settings().setProperty (ids::samplechooserpath, temp.folder.getFullPathName(), nullptr);
    // The one thread the chooser starts is its browser's.
    const auto earlier = threadIdsOfThisProcess();
    editor->addSamples();
    std::vector<pid_t> started;
    ASSERT_TRUE (pumpUntil ([&] {
        // The list is rebuilt at each poll, so a thread seen twice is not entered twice.
        started.clear();
        for (const auto id : threadIdsOfThisProcess())
            if (std::find (earlier.begin(), earlier.end(), id) == earlier.end())
                started.push_back (id);
        return ! started.empty();
    }));
    // With more than one new thread the test could not tell which one to hold, so it stops here.
    ASSERT_EQ (started.size(), 1u);

    // Just longer than the 10 s after which the thread used to be killed, so the closing has to
    // outlast that limit.
    constexpr auto heldFor = std::chrono::milliseconds (10500);
    ThreadHold hold (started.front());
    // The time only means something once the thread has really stopped, so the editor is not
    // closed before that.
    ASSERT_TRUE (pumpUntil ([&] { return hold.isHolding(); }));
    const auto closedAfter = hold.timeWhileHeldFor (heldFor, [&] { editor.reset(); });

    // The closing must take at least 10000 ms. A shorter time would mean that the editor went
    // without waiting for the held thread.
    EXPECT_GE (closedAfter, heldFor - std::chrono::milliseconds (500));
}

TEST_F (SampleFileActionsTest, ScreenshotOfTheWaveformTabButtons)
{
    // The view the editor sets when it adds a sample this short: its first 10 ms.
    setLayers ({ { ids::sample, true } });
    processor->getRootGrandchild (ids::sampler, ids::params).getChildWithName (ids::visrange).setProperty (ids::min, 0.0, nullptr).setProperty (ids::max, 10.0, nullptr);
    showWaveformTab();
    // The picture is meant for looking at: the test checks that one was made, not what it shows.
    const auto image = writePictures (*editor, "editor-waveform-buttons");
    ASSERT_TRUE (image.isValid());

    TemporaryFolder temp;
    OpenSamplePreview preview (*editor, pane().getFormatManager());
    // The long name shows how the preview lays out text that may not fit its field.
    preview.selectedFileChanged (makeWav (temp.folder, "Kick 01 with a rather long name.wav", 22050, 44100.0, 2));
    EXPECT_TRUE (writePictures (preview, "sample-chooser-preview").isValid());
}
