/*
 * Checks how a play head's position is copied into a plain record and moved on to the start of a
 * chunk inside the block. readHostPosition adds the sample offset to the time and beat fields the
 * host supplied, leaves missing ones at their defaults, and returns false when there is no
 * position at all.
 */
#include "processor/HostPosition.h"

#include <gtest/gtest.h>

namespace
{
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};
} // namespace

TEST (HostPosition, AdvancesSuppliedPositionsToTheChunkStart)
{
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples (1000);
    info.setTimeInSeconds (1000.0 / 48000.0);
    info.setPpqPosition (2.0);
    info.setBpm (90.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 8 });
    info.setIsPlaying (true);
    head.info = info;

    murl::HostPosition record;
    ASSERT_TRUE (murl::readHostPosition (&head, 2048, 48000.0, record));
    EXPECT_EQ (record.timeInSamples, 3048);
    EXPECT_DOUBLE_EQ (record.timeInSeconds, 3048.0 / 48000.0);
    // The offset is converted with the host's own tempo: 2048 / 48000 s at 1.5 quarter notes per
    // second is 0.064, so the position becomes 2.064.
    EXPECT_DOUBLE_EQ (record.ppqPosition, 2.0 + 90.0 / 60.0 * 2048.0 / 48000.0);
    EXPECT_EQ (record.timeSigNumerator, 3);
    EXPECT_EQ (record.timeSigDenominator, 8);
    EXPECT_TRUE (record.isPlaying);

    ASSERT_TRUE (murl::readHostPosition (&head, 0, 48000.0, record));
    EXPECT_EQ (record.timeInSamples, 1000) << "an uncut block has no offset";
}

TEST (HostPosition, MissingFieldsKeepTheirDefaults)
{
    FakePlayHead head;
    murl::HostPosition record;
    // A leftover value shows that a failed read resets the record to its defaults and does not
    // leave the previous contents.
    record.bpm = 77.0;
    EXPECT_FALSE (murl::readHostPosition (&head, 0, 48000.0, record));
    EXPECT_EQ (record.bpm, 120.0);
    EXPECT_FALSE (murl::readHostPosition (nullptr, 0, 48000.0, record));

    // A position with no field set still counts as a position, so the read succeeds.
    head.info = juce::AudioPlayHead::PositionInfo();
    ASSERT_TRUE (murl::readHostPosition (&head, 512, 48000.0, record));
    EXPECT_EQ (record.bpm, 120.0);
    EXPECT_EQ (record.timeSigNumerator, 4);
    EXPECT_EQ (record.timeInSamples, 0) << "a position the host does not supply is not advanced";
    EXPECT_EQ (record.ppqPosition, 0.0);
}
