// Hosts that break their own process set-up, through the shipped module's VST3
// audio processor: blocks longer than the largest they set up for, and set-ups
// at sample rates no host runs at.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace drumvex3::test::hosting;

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// A host that set up for blocks of at most N samples and then passes longer
// ones gets them processed as if it had passed them N samples at a time: bit
// for bit the same output, written only into the buffers it passed, with no
// allocation on its audio thread. A set-up of no usable size leaves the
// instance silent, whatever length the blocks have.
TEST (ProcessSetupHosting, BlocksLongerThanTheSetUpAreProcessedInPiecesOfTheSetUpSize)
{
    const auto input = drumTrackInStereo();

    struct Case { int setUp, hostBlock; };
    for (const auto& c : { Case { 512, 1024 }, Case { 512, 4100 }, Case { 64, 1000 }, Case { 1, 256 } })
    {
        SCOPED_TRACE (testing::Message() << "set up for " << c.setUp << ", blocks of " << c.hostBlock);
        juce::AudioBuffer<float> outputs[2];
        for (const auto blockSize : { c.setUp, c.hostBlock })
        {
            const auto plugin = loadPluginPassingDry();
            ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
            DirectHost host (*plugin);
            ASSERT_TRUE (host.isValid());
            host.start (sampleRate, c.setUp);
            outputs[blockSize == c.setUp ? 0 : 1] = host.run (input, blockSize);
        }
        EXPECT_GT (peakOf (outputs[0]), 0.1f) << "the dry signal passes";
        EXPECT_TRUE (sameSamples (outputs[1], outputs[0]));
    }

    for (const auto setUp : { 0, -1 })
    {
        SCOPED_TRACE (testing::Message() << "set up for " << setUp << ", blocks of 256");
        const auto plugin = loadPluginPassingDry();
        ASSERT_NE (plugin, nullptr);
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isValid());

        host.start (sampleRate, setUp);
        EXPECT_EQ (peakOf (host.run (input, 256)), 0.0f);

        host.start (sampleRate, 256);
        EXPECT_GT (peakOf (host.run (input, 256)), 0.1f) << "a valid set-up afterwards processes";
    }
}

// The events of a long block keep their times: MIDI notes in any chunk of it
// play their hits as when the host kept to its set-up, each at its own time
// plus the latency.
TEST (ProcessSetupHosting, NotesInALongBlockPlayAtTheirTimes)
{
    constexpr int setUp = 512, hostBlock = 2048, pitch = 38;
    const std::vector<std::pair<int, int>> notes { { 700, pitch }, { 5000, pitch }, { 10000, pitch }, { 7 * hostBlock - 1, pitch } };
    juce::AudioBuffer<float> silence (2, 8 * hostBlock);
    silence.clear();

    juce::AudioBuffer<float> outputs[2];
    int latency = 0;
    for (const auto blockSize : { setUp, hostBlock })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        const auto plugin = loadPluginPassingDry();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isValid());
        host.start (sampleRate, setUp);
        latency = (int) host.latency();
        outputs[blockSize == setUp ? 0 : 1] = host.run (silence, blockSize, notes);
    }

    EXPECT_TRUE (sameSamples (outputs[1], outputs[0]));
    std::vector<int> sounding;
    for (int i = 0; i < outputs[1].getNumSamples(); ++i)
        if (outputs[1].getSample (0, i) != 0.0f)
            sounding.push_back (i);
    std::vector<int> expected;
    for (const auto& note : notes)
        expected.push_back (note.first + latency);
    EXPECT_EQ (sounding, expected);
}

// A set-up at a rate outside what hosts run at is refused like any unusable
// one: activation returns without asking for memory in proportion to the
// rate, the instance passes silence, and a valid set-up afterwards processes.
// The ends of the range are usable.
TEST (ProcessSetupHosting, RatesOutsideWhatHostsRunAtLeaveTheInstanceSilent)
{
    const auto input = drumTrackInStereo();
    constexpr size_t fewBytes = 64 << 20;

    struct Case { double rate; bool usable; };
    for (const auto& c : { Case { 1.0e9, false }, Case { 1.0e8, false }, Case { 768001.0, false }, Case { 7999.0, false },
                           Case { 768000.0, true }, Case { 8000.0, true } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const auto plugin = loadPluginPassingDry();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isValid());

        {
            const drumvex3::test::ScopedAllocationCounter counter;
            EXPECT_NO_THROW (host.start (c.rate, 256));
            if (! c.usable)
            {
                EXPECT_LT (counter.bytesAllocated(), fewBytes);
            }
        }
        const auto peak = peakOf (host.run (input, 256));
        if (c.usable)
            EXPECT_GT (peak, 0.1f);
        else
            EXPECT_EQ (peak, 0.0f);

        host.start (sampleRate, 256);
        EXPECT_GT (peakOf (host.run (input, 256)), 0.1f) << "a valid set-up afterwards processes";
    }
}
