#include "processor/Drumvex3AudioProcessor.h"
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
    const auto* blob = eventsNode (processor)[ids::vd].getBinaryData();
    ASSERT_NE (blob, nullptr);
    ASSERT_EQ (blob->getSize(), sizeof (murl::DetectorDisplayEvent));
    murl::DetectorDisplayEvent published;
    std::memcpy (&published, blob->getData(), sizeof published);
    EXPECT_EQ (published.time, 0.5);
    EXPECT_EQ (published.level, 0.8f);
    processor.editorClosed();
}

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
    events.advanceTo (10.0);

    processor.editorOpened();
    processor.timerCallback();
    const auto* blob = eventsNode (processor)[ids::vd].getBinaryData();
    ASSERT_NE (blob, nullptr);
    EXPECT_EQ (blob->getSize(), 2 * sizeof (murl::DetectorDisplayEvent)) << "only 5.0 and 8.0 ended within 5.1 s";
    processor.editorClosed();
}

/** Records `count` takes of 50 samples (pre- and post-roll 10) and their post-rolls. */
void recordTakes (murl::InputRecorder& recorder, int count)
{
    juce::AudioBuffer<float> block (1, 200);
    block.clear();
    for (int i = 0; i < count; ++i)
    {
        recorder.writeBlock (block, 200, 1, 10, 10);
        recorder.countSamples (50);
        recorder.startTake();
        recorder.countSamples (50);
        recorder.closeTake();
        recorder.countSamples (100);
    }
}

std::vector<juce::ValueTree> layersOf (const Drumvex3AudioProcessor& processor)
{
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (processor.getRootGrandchild (ids::sampler, ids::slist), layers, false);
    return layers;
}

TEST_F (Drumvex3TimerTest, FinishedTakesBecomeLabelledSampleLayersUndoably)
{
    Drumvex3AudioProcessor processor;
    auto params = processor.getParamsTree();
    params.setProperty (ids::reclabel, "  Snare  ", nullptr);
    params.setProperty (ids::recinput, true, nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (murl::createSampleNode ("Snare 2", {}), nullptr);

    auto& recorder = processor.getInputRecorder();
    recorder.arm (3);
    recordTakes (recorder, 3);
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
    EXPECT_EQ (take[ids::fadeintime], juce::var (0.10000000149011612));
    EXPECT_EQ (take[ids::fadeouttime], juce::var (3.0));
    EXPECT_EQ ((int) take.getChildWithName (ids::actrange)[ids::min], 10);
    EXPECT_EQ ((int) take.getChildWithName (ids::actrange)[ids::max], 60);
    const auto* wav = take[ids::data].getBinaryData();
    ASSERT_NE (wav, nullptr);
    EXPECT_TRUE (wav->toString().startsWith ("RIFF"));

    processor.timerCallback();
    EXPECT_FALSE ((bool) params[ids::recinput]);

    processor.getUndoManager().undo();
    EXPECT_EQ (layersOf (processor).size(), 1u);
}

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
} // namespace
