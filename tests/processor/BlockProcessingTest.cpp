#include "support/TestProduct.h"
#include "support/AllocationCounter.h"

#include <limits>
#include <thread>

using namespace drumvex3::test;

namespace
{
using BlockProcessingTest = FreshHomeTest;

struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (10000);
        info.setIsPlaying (true);
        return info;
    }
};

void fill (juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
}

TEST_F (BlockProcessingTest, LongBlocksRunAsChunksWithTheirOwnMidiAndPosition)
{
    TestProduct processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (44100.0, 1024);
    processor.blockLengths.reserve (16);
    processor.midiTimes.reserve (16);

    juce::AudioBuffer<float> buffer (2, 2500);
    fill (buffer, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 1500);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 0.5f), 2600); // outside the block: dropped

    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.blockLengths, (std::vector<int> { 1024, 1024, 452 }));
    EXPECT_EQ (processor.midiTimes, (std::vector<int> { 476 }));
    EXPECT_EQ (processor.lastPosition.timeInSamples, 10000 + 2048) << "the third chunk starts 2048 samples in";
    EXPECT_EQ (midi.getNumEvents(), 2) << "the host's MIDI stays as it was";

    juce::AudioBuffer<float> shortBlock (2, 100);
    processor.processBlock (shortBlock, midi);
    EXPECT_EQ (processor.lastPosition.timeInSamples, 10000) << "an uncut block has no offset";
    processor.setPlayHead (nullptr);
}

TEST_F (BlockProcessingTest, BypassFadesToTheDelayedInputAndStopsTheProduct)
{
    // Through the bypass parameter, and through the host's bypassed call (which
    // the crossfade follows like the parameter); blocks of 10 ms, so five make
    // one fade at every rate.
    struct Case { double sampleRate; bool viaHostBypassCall; };
    for (const auto c : { Case { 44100.0, false }, Case { 48000.0, true }, Case { 96000.0, true } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << (c.viaHostBypassCall ? " via processBlockBypassed" : ""));
        const auto blockSize = (int) c.sampleRate / 100;
        TestProduct processor;
        processor.setLatencySamples (300);
        processor.prepareToPlay (c.sampleRate, blockSize);
        processor.wetGain = 0.0f;

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto runBlock = [&] (bool bypassed)
        {
            fill (block, 1.0f);
            if (bypassed && c.viaHostBypassCall)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        };

        for (int i = 0; i < 4; ++i)
            runBlock (false);
        EXPECT_EQ (block.getSample (0, blockSize - 1), 0.0f) << "processed (muted) signal";

        processor.getHostParam (TestProduct::bypassSlot)->setValue (1.0f);
        runBlock (true);
        EXPECT_NEAR (block.getSample (0, blockSize - 1), (float) (blockSize - 1) / (float) (5 * blockSize), 1.0e-5f)
            << "one fifth into the fade";
        for (int i = 0; i < 4; ++i)
            runBlock (true);
        EXPECT_EQ (processor.rampsFinished, 1);

        const auto callsBefore = processor.processAudioCalls.load();
        runBlock (true);
        EXPECT_EQ (processor.processAudioCalls.load(), callsBefore) << "the product does not run while bypassed";
        EXPECT_EQ (block.getSample (1, blockSize - 1), 1.0f) << "the delayed input";
    }
}

TEST_F (BlockProcessingTest, WithoutABypassParameterTheHostBypassedCallLeavesTheBufferAlone)
{
    // The buffer stays as the host gave it and the product does not run.
    TestProduct processor;
    processor.hasBypassParameter = false;
    processor.prepareToPlay (48000.0, 64);
    processor.wetGain = 0.0f;
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        block.setSample (0, i, 0.01f * (float) i);
        block.setSample (1, i, -0.5f);
    }
    juce::MidiBuffer midi;
    processor.processBlockBypassed (block, midi);
    EXPECT_EQ (processor.processAudioCalls.load(), 0);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), 0.01f * (float) i) << "sample " << i;
        ASSERT_EQ (block.getSample (1, i), -0.5f) << "sample " << i;
    }
}

TEST_F (BlockProcessingTest, SanitisesTheSignalOnBothSidesOfTheProduct)
{
    TestProduct processor;
    processor.prepareToPlay (48000.0, 8);

    juce::AudioBuffer<float> block (1, 4);
    block.setSample (0, 0, std::numeric_limits<float>::infinity());
    block.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    block.setSample (0, 2, std::numeric_limits<float>::denorm_min());
    block.setSample (0, 3, 1.0f);
    processor.wetGain = 5000.0f;
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    EXPECT_EQ (block.getSample (0, 0), 0.0f);
    EXPECT_EQ (block.getSample (0, 1), 0.0f);
    EXPECT_EQ (block.getSample (0, 2), 0.0f);
    EXPECT_EQ (block.getSample (0, 3), 1000.0f);
}

TEST_F (BlockProcessingTest, AMonoInputFeedsEveryOutputChannel)
{
    TestProduct processor;
    ASSERT_TRUE (setMainBusLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        block.setSample (0, i, 0.001f * (float) i);
        block.setSample (1, i, 777.0f); // what the host left in the extra channel
    }
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << "sample " << i;
}

TEST_F (BlockProcessingTest, ProcessingAllocatesNothingAfterPrepare)
{
    TestProduct processor;
    processor.setLatencySamples (500);
    processor.prepareToPlay (48000.0, 4096);

    juce::AudioBuffer<float> block (2, 5000);
    fill (block, 0.25f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 12, 0.8f), i * 97);

    processor.processBlock (block, midi); // the first block after prepare
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 4; ++i)
        {
            processor.getHostParam (TestProduct::bypassSlot)->setValue (i % 2 == 0 ? 1.0f : 0.0f);
            processor.processBlock (block, midi);
        }
    });
}

// A host may process before it ever prepared: the blocks come out silent,
// neither the product nor the bypass crossfade sees them, nothing is
// allocated, and the first prepare processes as usual.
TEST_F (BlockProcessingTest, BlocksBeforeTheFirstPreparePassSilenceAndReachNothing)
{
    TestProduct processor;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    for (const auto length : { 1, 256, 1024, 5000 })
    {
        SCOPED_TRACE (length);
        juce::AudioBuffer<float> block (2, length);
        fill (block, 0.25f);
        EXPECT_NO_ALLOCATION (processor.processBlock (block, midi));
        EXPECT_EQ (block.getMagnitude (0, length), 0.0f);
        EXPECT_EQ (block.getMagnitude (1, length), 0.0f);
    }
    EXPECT_EQ (processor.processAudioCalls.load(), 0);

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.processAudioCalls.load(), 1);
}

TEST_F (BlockProcessingTest, ADenseMidiBlockIsCutIntoChunksWithoutAllocating)
{
    TestProduct processor;
    processor.prepareToPlay (48000.0, 256);
    constexpr int numEvents = 2000;
    processor.midiTimes.reserve (numEvents);

    juce::AudioBuffer<float> block (2, 1024);
    fill (block, 0.25f);
    juce::MidiBuffer none, dense;
    processor.processBlock (block, none); // the first block after prepare

    // Every event lands in the first of the four chunks: the worst case for its copy.
    dense.ensureSize ((size_t) numEvents * 16);
    for (int i = 0; i < numEvents; ++i)
        dense.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 48, 0.8f), i % 256);

    EXPECT_NO_ALLOCATION (processor.processBlock (block, dense));
    EXPECT_EQ (processor.midiTimes.size(), (size_t) numEvents) << "every event reached the product";
}
} // namespace

namespace
{
// The audio thread processes while the message thread automates, restores
// states and loads presets: the hand-overs between them must be race-free
// (run under ThreadSanitizer).
TEST_F (BlockProcessingTest, AudioKeepsRunningWhileTheMessageThreadChangesTheState)
{
    TestProduct processor;
    processor.loadPresetFilesForReal = true;
    processor.initDefaultState();
    processor.prepareToPlay (48000.0, 256);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            fill (block, 0.5f);
            processor.processBlock (block, midi);
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    for (int i = 0; (i < 200 || processor.processAudioCalls.load() < 200) && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        processor.getHostParam (TestProduct::bypassSlot)->setValue (i % 30 < 10 ? 1.0f : 0.0f);
        processor.getHostParam (TestProduct::thresholdSlot)->setValue ((float) (i % 10) / 10.0f);
        processor.timerCallback();
        if (i % 20 == 0)
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        if (i % 50 == 0)
            processor.editorOpened();
    }
    running.store (false);
    audio.join();
    EXPECT_GE (processor.processAudioCalls.load(), 200);
}
} // namespace
