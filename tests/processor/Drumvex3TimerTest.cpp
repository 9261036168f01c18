/*
 * Ticks a processor by hand with timerCallback() and checks what one tick carries into its value
 * trees: detector hits, finished recordings, played sounds and MIDI program changes. A test first
 * fills the processor's buffers directly or by processing blocks, then ticks, then reads the tree
 * nodes. Hits and played sounds are published while an editor is open, so editorOpened() must come
 * before the tick that is to publish them, and editorClosed() balances it at the end. Recorded
 * takes and program changes need no editor.
 */
#include "processor/Drumvex3AudioProcessor.h"
#include "SoundingProduct.h"
#include "support/TestProduct.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3TimerTest = FreshHomeTest;

juce::ValueTree eventsNode (const Drumvex3AudioProcessor& processor)
{
    return processor.getTrigTree().getChildWithName (ids::events);
}

// Two ticks without an editor must move the timestamp and yet create no blob at all; the hit has
// to survive both of them to be published on the third.
TEST_F (Drumvex3TimerTest, WithoutAnEditorOnlyTheTimestampMoves)
{
    Drumvex3AudioProcessor processor;
    auto& events = processor.getDisplayEvents();

    murl::DetectorDisplayEvent hit;
    hit.time = 0.5;
    hit.level = 0.8f;
    events.add (hit);

    for (const auto now : { 1.0, 2.0 })
    {
        events.advanceTo (now);
        processor.timerCallback();
        EXPECT_EQ ((double) processor.getParamsTree()[ids::timestamp], now);
        EXPECT_FALSE (eventsNode (processor).hasProperty (ids::vd));
    }

    // The flags stayed set: the first tick with an editor publishes the hit.
    processor.editorOpened();
    processor.timerCallback();
    // The pointer leads into the node's own property, so it is good until that property is set
    // again, for example by another tick.
    const auto* blob = eventsNode (processor)[ids::vd].getBinaryData();
    ASSERT_NE (blob, nullptr);
    ASSERT_EQ (blob->getSize(), sizeof (murl::DetectorDisplayEvent));
    murl::DetectorDisplayEvent published;
    // The blob is raw bytes, so the record is copied into a real object instead of being read
    // through a cast pointer.
    std::memcpy (&published, blob->getData(), sizeof published);
    EXPECT_EQ (published.time, 0.5);
    EXPECT_EQ (published.level, 0.8f);
    processor.editorClosed();
}

// With the range starting at -5.0 and the clock at 10.0, the 5.1 s limit puts the cut at 4.9: hits
// at 1.0 and 4.8 drop out, 5.0 and 8.0 stay.
TEST_F (Drumvex3TimerTest, EventsOutsideTheDisplayedTimeAreNotPublished)
{
    Drumvex3AudioProcessor processor;
    processor.getTrigTree().getChildWithName (ids::disptimerange).setProperty (ids::min, -5.0, nullptr);
    auto& events = processor.getDisplayEvents();
    for (const auto time : { 1.0, 4.8, 5.0, 8.0 })
    {
        murl::DetectorDisplayEvent hit;
        hit.time = time;
        events.add (hit);
    }
    // The clock moves after the hits are added, so their age is measured from 10.0.
    events.advanceTo (10.0);

    processor.editorOpened();
    processor.timerCallback();
    const auto* blob = eventsNode (processor)[ids::vd].getBinaryData();
    ASSERT_NE (blob, nullptr);
    EXPECT_EQ (blob->getSize(), 2 * sizeof (murl::DetectorDisplayEvent)) << "only 5.0 and 8.0 ended within 5.1 s";
    processor.editorClosed();
}

/** Records `count` takes of `length` samples of a constant `level` (pre- and
    post-roll 10) and their post-rolls. */
void recordTakes (murl::InputRecorder& recorder, int count, float level = 0.0f, int length = 50)
{
    // The block covers exactly what is counted below: 50 samples before the take, the take itself
    // and 100 after it, so 200 for the default length.
    const auto blockLength = length + 150;
    juce::AudioBuffer<float> block (1, blockLength);
    for (int i = 0; i < blockLength; ++i)
        block.setSample (0, i, level);
    for (int i = 0; i < count; ++i)
    {
        // The audio goes in before the counters move, so the samples a take refers to are already
        // there when it starts and closes.
        recorder.writeBlock (block, blockLength, 1, 10, 10);
        recorder.countSamples (50);
        recorder.startTake();
        recorder.countSamples (length);
        recorder.closeTake();
        // These 100 samples outlast the post-roll of 10, which lets the take finish before the
        // next one begins.
        recorder.countSamples (100);
    }
}

std::vector<juce::ValueTree> layersOf (const Drumvex3AudioProcessor& processor)
{
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (processor.getRootGrandchild (ids::sampler, ids::slist), layers, false);
    return layers;
}

// Labels are trimmed and numbered around those already in use: with "Snare 2" present, three takes
// become 1, 3 and 4. The tick that adds the layers leaves recording on; the following one switches
// it off.
TEST_F (Drumvex3TimerTest, FinishedTakesBecomeLabelledSampleLayersUndoably)
{
    Drumvex3AudioProcessor processor;
    auto params = processor.getParamsTree();
    params.setProperty (ids::reclabel, "  Snare  ", nullptr);
    params.setProperty (ids::recinput, true, nullptr);
    // Added without the undo manager, so the undo at the end cannot remove this layer and one
    // layer remains.
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (murl::createSampleNode ("Snare 2", {}), nullptr);

    auto& recorder = processor.getInputRecorder();
    recorder.arm (3);
    recordTakes (recorder, 3);
    // Starts a fresh transaction so that a single undo() takes back all three takes together.
    processor.getUndoManager().beginNewTransaction();
    processor.timerCallback();

    const auto layers = layersOf (processor);
    ASSERT_EQ (layers.size(), 4u);
    EXPECT_EQ (layers[1][ids::label].toString(), "Snare 1");
    EXPECT_EQ (layers[2][ids::label].toString(), "Snare 3");
    EXPECT_EQ (layers[3][ids::label].toString(), "Snare 4");
    EXPECT_TRUE ((bool) params[ids::recinput]) << "turned off on the tick after the last take";

    const auto& take = layers[1];
    EXPECT_TRUE (take.hasType (ids::sample));
    // This is 0.1f widened to double. The comparison is exact, so a plain 0.1 would not match.
    EXPECT_EQ (take[ids::fadeintime], juce::var (0.10000000149011612));
    EXPECT_EQ (take[ids::fadeouttime], juce::var (3.0));
    // The active range leaves out the pre-roll and post-roll: it starts after 10 samples and ends
    // at 10 + 50 = 60.
    EXPECT_EQ ((int) take.getChildWithName (ids::actrange)[ids::min], 10);
    EXPECT_EQ ((int) take.getChildWithName (ids::actrange)[ids::max], 60);
    // The live layer keeps the take's audio; what is saved is its WAV image.
    auto saved = take.createCopy();
    // Encoding is done on the deep copy, which leaves the layer in the list as it was.
    SamplePoolManager::encodeKeptAudio (saved);
    const auto* wav = saved[ids::data].getBinaryData();
    ASSERT_NE (wav, nullptr);
    EXPECT_TRUE (wav->toString().startsWith ("RIFF"));

    processor.timerCallback();
    EXPECT_FALSE ((bool) params[ids::recinput]);

    processor.getUndoManager().undo();
    EXPECT_EQ (layersOf (processor).size(), 1u);
}

// An empty recording label falls back to the program name. Both kinds of slash separate its parts,
// so "Kits\Rock/ Kick " gives " Kick ", trimmed to "Kick" and numbered 1.
TEST_F (Drumvex3TimerTest, WithoutARecordingLabelTheProgramNameLastPartIsUsed)
{
    Drumvex3AudioProcessor processor;
    auto params = processor.getParamsTree();
    params.setProperty (ids::reclabel, "", nullptr);
    params.setProperty (ids::progname, "Kits\\Rock/ Kick ", nullptr);
    params.setProperty (ids::recinput, true, nullptr);
    processor.getInputRecorder().arm (1);
    recordTakes (processor.getInputRecorder(), 1);

    processor.timerCallback();
    const auto layers = layersOf (processor);
    ASSERT_EQ (layers.size(), 1u);
    EXPECT_EQ (layers[0][ids::label].toString(), "Kick 1");
}

/** The "playbackevents" records of a blob, read field by field at their
    byte offsets: time (double) at 0, sound (int32) at 8, level (float) at 12. */
std::vector<murl::SoundPlaybackEvent> readPlaybackBlob (const juce::var& value)
{
    std::vector<murl::SoundPlaybackEvent> records;
    // A void value has no binary data and yields an empty list, so a caller that must tell
    // "nothing published" from "published empty" has to look at the property itself.
    const auto* blob = value.getBinaryData();
    if (blob == nullptr)
        return records;

    EXPECT_EQ (blob->getSize() % 16, 0u);
    const auto* bytes = static_cast<const char*> (blob->getData());
    // The bound keeps a trailing partial record from being read; the size check above has already
    // reported it as a failure.
    for (size_t offset = 0; offset + 16 <= blob->getSize(); offset += 16)
    {
        murl::SoundPlaybackEvent record;
        // Copying by fixed offsets ties the test to the published byte format and not to the
        // struct's layout in memory.
        std::memcpy (&record.time, bytes + offset, 8);
        std::memcpy (&record.soundId, bytes + offset + 8, 4);
        std::memcpy (&record.level, bytes + offset + 12, 4);
        records.push_back (record);
    }
    return records;
}

// Returns the value itself, not a reference, so a pointer taken from a temporary result must be
// used within the same expression.
juce::var playbackBlob (const Drumvex3AudioProcessor& processor)
{
    return processor.getTrigTree().getChildWithName (ids::playbackevents)[ids::vd];
}

TEST_F (Drumvex3TimerTest, PlayedSoundsArePublishedAsSixteenByteRecordsWhileAnEditorIsOpen)
{
    using P = SoundingProduct;
    Drumvex3AudioProcessor processor;
    P::prepare (processor);
    // The layer's storage property is the sound number that the playback records are expected to
    // carry.
    const auto sound = (int) P::addLayer (processor, "kick")[ids::storage];
    const auto node = processor.getTrigTree().getChildWithName (ids::playbackevents);

    // The hit at sample 100 logs its sound when its 50 ms window closes; the
    // preview logs at the start of the block that serves it (the seventh).
    P::process (processor, 6, P::hitAt (100));
    // Requested after six blocks, so the next one serves it and its logged time is exactly 6 *
    // blockSize / rate.
    ASSERT_TRUE (processor.getGenerator().requestPreview (sound));
    P::process (processor, 1);

    processor.timerCallback();
    EXPECT_FALSE (node.hasProperty (ids::vd)) << "nothing is published without an editor";

    processor.editorOpened();
    // The tick without an editor did not consume the log: the same two sounds come out now, 2 * 16
    // = 32 bytes.
    processor.timerCallback();
    ASSERT_NE (playbackBlob (processor).getBinaryData(), nullptr);
    EXPECT_EQ (playbackBlob (processor).getBinaryData()->getSize(), 32u);

    const auto records = readPlaybackBlob (playbackBlob (processor));
    ASSERT_EQ (records.size(), 2u);
    // The window closes 50 ms after sample 100; one sample of tolerance allows for rounding to a
    // sample position.
    EXPECT_NEAR (records[0].time, 100.0 / P::rate + 0.05, 1.0 / P::rate);
    EXPECT_EQ (records[1].time, 6 * P::blockSize / P::rate);
    for (const auto& record : records)
    {
        EXPECT_EQ (record.soundId, sound);
        EXPECT_EQ (record.level, 1.0f);
    }

    // Once both have left the one-second window the list is empty: a void value.
    P::process (processor, 100);
    processor.timerCallback();
    // The property stays but is void, unlike before the first publication, when it did not exist.
    EXPECT_TRUE (node.hasProperty (ids::vd));
    EXPECT_TRUE (node[ids::vd].isVoid());
    processor.editorClosed();
}

// Follows one take from recorder to playback: a tick turns it into a layer, its sound enters the
// pool, and the next hit plays and logs that sound.
TEST_F (Drumvex3TimerTest, ATakeLayerIsLoadedAndPlaysAtTheNextHit)
{
    using P = SoundingProduct;
    Drumvex3AudioProcessor processor;
    P::prepare (processor);
    auto params = processor.getParamsTree();
    params.setProperty (ids::reccountlim, 1, nullptr);
    params.setProperty (ids::recinput, true, nullptr);
    // The level of 0.5 matters: the helper's default of 0 would record silence and the peak check
    // could not pass.
    recordTakes (processor.getInputRecorder(), 1, 0.5f, 4800);

    processor.timerCallback();
    // The first tick adds the layer, the second ends the recording, which has to be over before a
    // hit can play.
    processor.timerCallback();
    ASSERT_FALSE ((bool) params[ids::recinput]) << "hits play again once the recording ended";

    const auto layers = layersOf (processor);
    ASSERT_EQ (layers.size(), 1u);
    // The fallback of -1 makes a layer without a sound fail the check instead of passing as sound
    // 0.
    const auto sound = (int) layers[0].getProperty (ids::storage, -1);
    ASSERT_GE (sound, 0) << "the take layer has its sound in the pool";

    processor.editorOpened();
    const auto out = P::process (processor, 8, P::hitAt (0));
    EXPECT_GT (P::peak (out), 0.1f);

    processor.timerCallback();
    const auto records = readPlaybackBlob (playbackBlob (processor));
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].soundId, sound);
    processor.editorClosed();
}

/** Keeps a copy of every command appended to a processor's "guievents". */
struct CommandRecorder final : juce::ValueTree::Listener
{
    explicit CommandRecorder (juce::ValueTree events) : node (std::move (events))  { node.addListener (this); }
    ~CommandRecorder() override                                                    { node.removeListener (this); }

    // A copy fixes the command as it was when appended, whatever the processor does to the node
    // afterwards.
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override   { commands.push_back (child.createCopy()); }

    // JUCE keeps listeners with the ValueTree object they were added to, so this handle must live
    // as long as the recorder.
    juce::ValueTree node;
    std::vector<juce::ValueTree> commands;
};

TEST_F (Drumvex3TimerTest, EachTickPostsOnlyTheLatestMidiProgramChangeOnce)
{
    Drumvex3AudioProcessor processor;
    SoundingProduct::prepare (processor);
    CommandRecorder posted (processor.getGuiEventsTree());

    struct Case { std::vector<std::vector<int>> programsPerBlock; std::vector<int> expected; };
    // The cases share one processor, so the empty block also proves that the 9 posted before it
    // does not come back.
    const Case cases[] = {
        { { { 3, 7 } }, { 7 } },     // two changes in one block
        { { { 2 }, { 9 } }, { 9 } }, // two blocks before one tick
        { { {} }, {} },
        { { { 0 } }, { 0 } },        // program 0 is a change like any other
    };

    for (const auto& c : cases)
    {
        for (const auto& programs : c.programsPerBlock)
        {
            juce::MidiBuffer midi;
            // Events sit at samples 10, 20 and so on, which makes the last one in the list the
            // latest: 3 at 10, then 7 at 20.
            for (size_t k = 0; k < programs.size(); ++k)
                midi.addEvent (juce::MidiMessage::programChange (1, programs[k]), 10 * (int) (k + 1));
            SoundingProduct::process (processor, 1, midi);
        }

        posted.commands.clear();
        processor.timerCallback();
        std::vector<int> values;
        for (const auto& command : posted.commands)
        {
            EXPECT_TRUE (command.hasType (ids::midipresetchange));
            EXPECT_TRUE (command[ids::val].isInt());
            values.push_back ((int) command[ids::val]);
        }
        EXPECT_EQ (values, c.expected);

        posted.commands.clear();
        // A second tick with no new MIDI must stay silent, which shows that the first one used the
        // change up.
        processor.timerCallback();
        EXPECT_TRUE (posted.commands.empty()) << "each change is posted once";
    }
}
} // namespace
