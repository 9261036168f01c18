/*
 * Follows a layer whose sample file goes missing, gets shorter or comes back between saving a
 * project and loading it. The tests write a decaying tone to a temporary WAV file, let one
 * processor save a project that plays it, change the file on disk, and load the saved state into
 * fresh processors. The verdict comes from three places: the layer's properties in the live tree,
 * the layer list read back out of a saved state, and the samples that a hit renders. Where sound
 * is compared in full, a second processor that loaded the untouched project gives the expected
 * samples.
 */
#include "SoundingProduct.h"
#include "support/AllocationCounter.h"
#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"
#include "support/TestProduct.h"
#include "support/WavFiles.h"

#include "processor/StateStream.h"
#include "state/TreeHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using MissingSampleFileTest = FreshHomeTest;

// Longer than the saved ranges used here, whose highest end is 20000, so a project is saved
// against a file that still holds its whole range.
constexpr int savedFileFrames = 96000;

// A decaying tone whose peak is 0.18, of `frames` frames at the test rate.
juce::AudioBuffer<float> decayingTone (int frames)
{
    juce::AudioBuffer<float> audio (1, frames);
    // The phase 1.5707964 is pi/2, so the sine starts at its crest and frame 0 holds the peak of
    // 0.18. The envelope only falls from there, but slowly: at frame 1000 it is exp (-0.05), about
    // 0.95, so a range that starts there is still clearly audible.
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, 0.18f * std::exp (-(float) i / 20000.0f) * std::sin (0.03f * (float) i + 1.5707964f));
    return audio;
}

juce::MemoryBlock saveProject (Drumvex3AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// A project of one layer that plays `file` from its disk (not stored in the
// state) over `active`, with a gain and a view of its own, saved by an
// instance that read the file.
juce::MemoryBlock projectPlaying (const juce::File& file, juce::Range<int> active)
{
    Drumvex3AudioProcessor processor;
    // A ValueTree is a handle to a shared node, so the edits made through this variable after
    // appendChild still reach the processor's tree.
    auto layer = murl::createSampleNode ("Kick", file.getFullPathName());
    layer.setProperty (ids::storloc, 1, nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (layer, nullptr);
    processor.getGenerator().rebuildSoundPool (false);

    // The ranges are written after the rebuild, so nothing the rebuild puts on the layer can
    // replace them.
    auto range = layer.getChildWithName (ids::actrange);
    range.setProperty (ids::min, active.getStart(), nullptr);
    range.setProperty (ids::max, active.getEnd(), nullptr);
    // The view and the gain have no part in which frames are read. They are here because the tests
    // compare whole layer lists, and a load that loses or resets one of them then shows up.
    auto view = layer.getChildWithName (ids::visrange);
    view.setProperty (ids::min, 10.0, nullptr);
    view.setProperty (ids::max, 500.0, nullptr);
    layer.setProperty (ids::gain, -3.5, nullptr);
    return saveProject (processor);
}

void loadProject (Drumvex3AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

// The layer list a saved state holds.
juce::ValueTree savedLayerList (const juce::MemoryBlock& state)
{
    return murl::getChildOfChild (murl::readStateTree (state.getData(), state.getSize()), ids::sampler, ids::slist);
}

// Returns a handle to the live node, so a layer fetched before a reload shows the properties the
// reload changes. With an empty list it is an invalid tree whose properties read as void.
juce::ValueTree onlyLayer (Drumvex3AudioProcessor& processor)
{
    return processor.getRootGrandchild (ids::sampler, ids::slist).getChild (0);
}

// What a hit plays: 48 blocks, enough for the whole active range.
std::vector<float> renderHit (Drumvex3AudioProcessor& processor)
{
    // Preparing comes first on each call, so two processors compared with each other both start
    // from a freshly prepared state.
    SoundingProduct::prepare (processor);
    return SoundingProduct::process (processor, 48, SoundingProduct::hitAt (0));
}

// A missing range node or bound reads as 0, so a lost range comes back as 0 to 0 and fails the
// comparisons.
juce::Range<int> activeRangeOf (const juce::ValueTree& layer)
{
    const auto range = layer.getChildWithName (ids::actrange);
    return { (int) range[ids::min], (int) range[ids::max] };
}
} // namespace

TEST_F (MissingSampleFileTest, AProjectSavedWhileTheFileWasMissingPlaysAsBeforeOnceItIsBack)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kick.wav");
    const auto away = temp.folder.getChildFile ("Kick moved away.wav");
    ASSERT_TRUE (writeWavFile (file, decayingTone (savedFileFrames), SoundingProduct::rate, 24));
    const auto original = projectPlaying (file, { 1000, 20000 });

    // The drive is not mounted: the project opens and is saved (an autosave).
    ASSERT_TRUE (file.moveFileTo (away));
    juce::MemoryBlock savedWhileMissing;
    {
        // The inner scope destroys this instance before the file returns, so only the saved bytes
        // carry anything over to the reopened project.
        Drumvex3AudioProcessor processor;
        loadProject (processor, original);
        const auto layer = onlyLayer (processor);
        // The layer is marked as not found, yet its path and range must stay as saved: with no
        // file there is no length to fit the range to.
        EXPECT_TRUE ((bool) layer[ids::samplenotfound]);
        EXPECT_EQ (layer[ids::filepath].toString(), file.getFullPathName());
        EXPECT_EQ (activeRangeOf (layer), juce::Range<int> (1000, 20000));

        SoundingProduct::prepare (processor);
        // The buffer and the MIDI are made before the counted call, so the allocation check covers
        // processBlock alone.
        juce::AudioBuffer<float> buffer (2, SoundingProduct::blockSize);
        juce::MidiBuffer midi = SoundingProduct::hitAt (0);
        buffer.clear();
        EXPECT_NO_ALLOCATION (processor.processBlock (buffer, midi));
        EXPECT_EQ (buffer.getMagnitude (0, 0, SoundingProduct::blockSize), 0.0f) << "a missing file plays silence";

        savedWhileMissing = saveProject (processor);
    }
    // isEquivalentTo compares properties and children, so a marker left only in the second save, a
    // lost path or an altered range would fail here.
    EXPECT_TRUE (savedLayerList (savedWhileMissing).isEquivalentTo (savedLayerList (original)))
        << "saved while missing:\n" << savedLayerList (savedWhileMissing).toXmlString()
        << "\noriginal:\n" << savedLayerList (original).toXmlString();

    // The drive is back: the project saved meanwhile plays the original's samples.
    ASSERT_TRUE (away.moveFileTo (file));
    Drumvex3AudioProcessor reopened, reference;
    loadProject (reopened, savedWhileMissing);
    loadProject (reference, original);
    EXPECT_FALSE (onlyLayer (reopened).hasProperty (ids::samplenotfound));
    EXPECT_TRUE (savedLayerList (saveProject (reopened)).isEquivalentTo (savedLayerList (saveProject (reference))));

    const auto heard = renderHit (reopened), expected = renderHit (reference);
    // Without this check two silent renders would be equal and the comparison below would pass for
    // nothing.
    EXPECT_GT (SoundingProduct::peak (expected), 0.1f) << "the original project plays its file";
    EXPECT_EQ (heard, expected);
}

TEST_F (MissingSampleFileTest, AFileNowShorterKeepsWhatItHoldsOfTheSavedRange)
{
    struct Case
    {
        const char* what;
        juce::Range<int> saved;
        int framesNow;
        juce::Range<int> expected;
    };
    // The saved range is cut to the file's new length, and if nothing remains the whole file is
    // used. With 2400 frames left, 1000 to 20000 becomes 1000 to 2400. A range starting at 2400
    // holds no frame, since the end of a range is exclusive, so it becomes 0 to 2400, and the
    // empty 8 to 8 opens up to 0 to 96000.
    for (const auto& c : { Case { "cut inside the range", { 1000, 20000 }, 2400, { 1000, 2400 } },
                           Case { "cut before the range", { 10000, 20000 }, 2400, { 0, 2400 } },
                           Case { "cut at the range's start", { 2400, 20000 }, 2400, { 0, 2400 } },
                           Case { "cut after the range", { 1000, 20000 }, 30000, { 1000, 20000 } },
                           Case { "an empty range saved (by an earlier version)", { 8, 8 }, savedFileFrames, { 0, savedFileFrames } } })
    {
        TemporaryFolder temp;
        const auto file = temp.folder.getChildFile ("Snare.wav");
        ASSERT_TRUE (writeWavFile (file, decayingTone (savedFileFrames), SoundingProduct::rate, 24));
        const auto project = projectPlaying (file, c.saved);

        // Written to the same path, so the project finds its file and only the length differs. In
        // the last case the length is unchanged too, which leaves the empty range as the only
        // thing to repair.
        ASSERT_TRUE (writeWavFile (file, decayingTone (c.framesNow), SoundingProduct::rate, 24));
        Drumvex3AudioProcessor processor;
        loadProject (processor, project);
        const auto layer = onlyLayer (processor);
        EXPECT_EQ (activeRangeOf (layer), c.expected) << c.what;
        EXPECT_GT ((double) layer[ids::maxpeakgain], -60.0) << c.what;
        EXPECT_GT (SoundingProduct::peak (renderHit (processor)), 0.0f) << c.what << ": the layer plays";
    }
}

TEST_F (MissingSampleFileTest, AReloadAfterTheFileIsBackPlaysItWithTheSavedSettings)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Tom.wav");
    const auto away = temp.folder.getChildFile ("elsewhere.wav");
    ASSERT_TRUE (writeWavFile (file, decayingTone (savedFileFrames), SoundingProduct::rate, 24));
    const auto original = projectPlaying (file, { 1000, 20000 });

    ASSERT_TRUE (file.moveFileTo (away));
    Drumvex3AudioProcessor processor;
    loadProject (processor, original);
    auto layer = onlyLayer (processor);
    // If the layer were not marked here, the reload below would have nothing to clear and the test
    // would prove nothing.
    ASSERT_TRUE ((bool) layer[ids::samplenotfound]);

    // The same reload the editor starts when the user clicks the missing file's sign.
    ASSERT_TRUE (away.moveFileTo (file));
    processor.getGenerator().reloadSample (layer);
    EXPECT_FALSE (layer.hasProperty (ids::samplenotfound));
    EXPECT_TRUE (savedLayerList (saveProject (processor)).isEquivalentTo (savedLayerList (original)));

    // This instance loads the project with the file in place, so it gives the sound of a load that
    // had no gap.
    Drumvex3AudioProcessor reference;
    loadProject (reference, original);
    EXPECT_EQ (renderHit (processor), renderHit (reference));
}
