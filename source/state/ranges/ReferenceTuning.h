#pragma once

namespace murl
{
/**
    The process-wide reference tuning: the frequency of A4 in Hz that note names
    and MIDI notes are tuned against, taken from the global setting "tuning".
    One value per module, shared by every instance.

    Written on the message thread (by the processor's listener of the setting),
    read on any thread, audio threads included: a single lock-free atomic, so a
    reader never waits and the frequency and its logarithm always belong together.
*/
class ReferenceTuning
{
public:
    /** The tuning that holds until the setting says otherwise. */
    static constexpr float defaultFrequency = 440.0f;
    static constexpr float lowestFrequency = 400.0f;
    static constexpr float highestFrequency = 500.0f;

    struct Value
    {
        double frequency;     ///< Hz
        double log2Frequency; ///< base-2 logarithm of the frequency
    };

    /** Applies a value of the "tuning" setting (in single precision): clamped to
        400..500 Hz, a value that is not a number gives 400 Hz. */
    static void set (float frequency) noexcept;

    /** The frequency and its base-2 logarithm, from one reading of the value
        (the logarithm is computed on each call). */
    static Value get() noexcept;

    /** The frequency in Hz. */
    static double getFrequency() noexcept;

    ReferenceTuning() = delete;
};
} // namespace murl
