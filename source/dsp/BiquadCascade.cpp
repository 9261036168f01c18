/*
 * Filters audio in place through a chain of second-order sections whose coefficients glide
 * linearly to new targets. setSections() stores targets and per-sample increments and starts the
 * ramp; the block path splits each block into a ramping and a steady part, groups neighbouring
 * stages, and runs channels in pairs with a mono kernel for an odd one. processSample() with
 * advanceRamps() is the sample-by-sample route over the same coefficients and state, though its
 * rounding and stage order differ. setRampLength() has to precede the setSections() call it should
 * affect, and reset() jumps to the targets.
 */
#include "BiquadCascade.h"

#include <algorithm>
#include <emmintrin.h>
#include <type_traits>

namespace murl
{
namespace
{
// Stages are run in groups: one pass over the block takes each sample through
// up to this many consecutive stages. Every stage still sees exactly the input
// sequence it would see when run over the whole block on its own, but the
// recurrences of neighbouring stages are independent chains that the processor
// overlaps, instead of one stage's feedback latency bounding the loop.
constexpr int maxGroupSize = 4;

// The history each stage keeps per channel. All channels of one slot lie side by side, so the
// stereo kernel can load a slot for two channels with one read.
enum StateSlot
{
    x1Slot,
    x2Slot,
    y1Slot,
    y2Slot,
    numStateSlots
};

// Borrowed pointers into one stage, valid for the segment being processed. runGroup() writes
// through `current` after a ramp, and the kernels write the history back through `state`.
struct GroupMember
{
    BiquadCoefficients* current;
    const BiquadCoefficients* increment;
    double* state; // channel 0; channel c at state + c, slot k at state + k * stride
};

// What the next stage reads: a float buffer holds each stage's output rounded
// to float between stages.
template <typename Sample>
inline double throughBuffer (double y) noexcept
{
    // Only the next stage's input is rounded; the stage's own y1 and y2 keep full double
    // precision. Without this, float results would depend on how stages fall into groups.
    if constexpr (std::is_same_v<Sample, float>)
        return (double) (float) y;
    else
        return y;
}

template <typename Sample>
inline __m128d throughBuffer (__m128d y) noexcept
{
    if constexpr (std::is_same_v<Sample, float>)
        return _mm_cvtps_pd (_mm_cvtpd_ps (y));
    else
        return y;
}

inline __m128d loadPair (const double* left, const double* right) noexcept
{
    return _mm_loadh_pd (_mm_load_sd (left), right);
}

// Single-element loads read nothing past either channel's sample; the unpack places left and right
// in the low two floats, the ones the conversion widens.
inline __m128d loadPair (const float* left, const float* right) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right)));
}

inline void storePair (double* left, double* right, __m128d y) noexcept
{
    _mm_store_sd (left, y);
    _mm_storeh_pd (right, y);
}

inline void storePair (float* left, float* right, __m128d y) noexcept
{
    const auto f = _mm_cvtpd_ps (y);
    _mm_store_ss (left, f);
    // _mm_store_ss writes only the lowest float, so the right sample is first shuffled down from
    // position 1.
    _mm_store_ss (right, _mm_shuffle_ps (f, f, 1));
}

//==============================================================================
// One channel through a group of G stages. The sum is formed as
// (b0 x + (b1 x1 - a1 y1)) + (b2 x2 - a2 y2); the stereo kernel forms the same
// sum in the same order, so both give identical samples.
template <typename Sample, bool ramping, size_t G>
void runMono (const GroupMember* group, int stride, int channel, Sample* data, int numSamples,
              BiquadCoefficients* advanced) noexcept
{
    double a1[G], a2[G], b0[G], b1[G], b2[G];
    double da1[G], da2[G], db0[G], db1[G], db2[G];
    double x1[G], x2[G], y1[G], y2[G];

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        const auto& c = *group[g].current;
        a1[g] = c.a1, a2[g] = c.a2, b0[g] = c.b0, b1[g] = c.b1, b2[g] = c.b2;

        if constexpr (ramping)
        {
            const auto& d = *group[g].increment;
            da1[g] = d.a1, da2[g] = d.a2, db0[g] = d.b0, db1[g] = d.b1, db2[g] = d.b2;
        }

        const auto* s = group[g].state + channel;
        x1[g] = s[x1Slot * stride], x2[g] = s[x2Slot * stride], y1[g] = s[y1Slot * stride], y2[g] = s[y2Slot * stride];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = (double) data[i];
        auto y = x;

#pragma GCC unroll 4
        for (size_t g = 0; g < G; ++g)
        {
            y = (b0[g] * x + (b1[g] * x1[g] - a1[g] * y1[g])) + (b2[g] * x2[g] - a2[g] * y2[g]);
            // The older slots are filled first; setting x1 or y1 before x2 or y2 would lose the
            // sample from two steps ago.
            x2[g] = x1[g], x1[g] = x, y2[g] = y1[g], y1[g] = y;

            if constexpr (ramping)
            {
                // Coefficients step after the sample is computed, so the first ramp sample still
                // uses the old values. With b0 going from 1 to 2 over 4 samples, the samples see
                // 1, 1.25, 1.5 and 1.75, and 2 is left for the next one.
                a1[g] += da1[g], a2[g] += da2[g];
                b0[g] += db0[g], b1[g] += db1[g], b2[g] += db2[g];
            }

            x = throughBuffer<Sample> (y);
        }

        data[i] = (Sample) y;
    }

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        auto* s = group[g].state + channel;
        s[x1Slot * stride] = x1[g], s[x2Slot * stride] = x2[g], s[y1Slot * stride] = y1[g], s[y2Slot * stride] = y2[g];

        // Goes to a side array because the remaining channels must still read the unadvanced
        // coefficients from the stage.
        if constexpr (ramping)
            advanced[g] = { a1[g], a2[g], b0[g], b1[g], b2[g] };
    }
}

// Two channels side by side in the halves of one register of doubles.
template <typename Sample, bool ramping, size_t G>
void runStereo (const GroupMember* group, int stride, int channel, Sample* left, Sample* right, int numSamples,
                BiquadCoefficients* advanced) noexcept
{
    __m128d a1[G], a2[G], b0[G], b1[G], b2[G];
    __m128d da1[G], da2[G], db0[G], db1[G], db2[G];
    __m128d x1[G], x2[G], y1[G], y2[G];

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        const auto& c = *group[g].current;
        a1[g] = _mm_set1_pd (c.a1), a2[g] = _mm_set1_pd (c.a2);
        b0[g] = _mm_set1_pd (c.b0), b1[g] = _mm_set1_pd (c.b1), b2[g] = _mm_set1_pd (c.b2);

        if constexpr (ramping)
        {
            const auto& d = *group[g].increment;
            da1[g] = _mm_set1_pd (d.a1), da2[g] = _mm_set1_pd (d.a2);
            db0[g] = _mm_set1_pd (d.b0), db1[g] = _mm_set1_pd (d.b1), db2[g] = _mm_set1_pd (d.b2);
        }

        const auto* s = group[g].state + channel;
        // Each load takes this slot for `channel` and `channel + 1`. Unaligned access is needed
        // because an odd stride puts some slots on addresses that are not multiples of 16.
        x1[g] = _mm_loadu_pd (s + x1Slot * stride), x2[g] = _mm_loadu_pd (s + x2Slot * stride);
        y1[g] = _mm_loadu_pd (s + y1Slot * stride), y2[g] = _mm_loadu_pd (s + y2Slot * stride);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = loadPair (left + i, right + i);
        auto y = x;

#pragma GCC unroll 4
        for (size_t g = 0; g < G; ++g)
        {
            y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0[g], x),
                                        _mm_sub_pd (_mm_mul_pd (b1[g], x1[g]), _mm_mul_pd (a1[g], y1[g]))),
                            _mm_sub_pd (_mm_mul_pd (b2[g], x2[g]), _mm_mul_pd (a2[g], y2[g])));
            x2[g] = x1[g], x1[g] = x, y2[g] = y1[g], y1[g] = y;

            if constexpr (ramping)
            {
                a1[g] = _mm_add_pd (a1[g], da1[g]), a2[g] = _mm_add_pd (a2[g], da2[g]);
                b0[g] = _mm_add_pd (b0[g], db0[g]), b1[g] = _mm_add_pd (b1[g], db1[g]);
                b2[g] = _mm_add_pd (b2[g], db2[g]);
            }

            x = throughBuffer<Sample> (y);
        }

        storePair (left + i, right + i, y);
    }

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        auto* s = group[g].state + channel;
        _mm_storeu_pd (s + x1Slot * stride, x1[g]), _mm_storeu_pd (s + x2Slot * stride, x2[g]);
        _mm_storeu_pd (s + y1Slot * stride, y1[g]), _mm_storeu_pd (s + y2Slot * stride, y2[g]);

        // Both halves hold the same coefficients throughout, so the low half is enough.
        if constexpr (ramping)
            advanced[g] = { _mm_cvtsd_f64 (a1[g]), _mm_cvtsd_f64 (a2[g]), _mm_cvtsd_f64 (b0[g]),
                            _mm_cvtsd_f64 (b1[g]), _mm_cvtsd_f64 (b2[g]) };
    }
}

template <typename Sample, bool ramping, size_t G>
void runGroupOf (const GroupMember* group, int stride, Sample* const* channels, int numChannels, int start,
                 int length, BiquadCoefficients* advanced) noexcept
{
    int c = 0;

    // Five channels run as the pairs 0-1 and 2-3, then channel 4 alone. Every call fills
    // `advanced` with the same values, as each starts from the same coefficients and takes the
    // same number of steps.
    for (; c + 1 < numChannels; c += 2)
        runStereo<Sample, ramping, G> (group, stride, c, channels[c] + start, channels[c + 1] + start, length, advanced);

    if (c < numChannels)
        runMono<Sample, ramping, G> (group, stride, c, channels[c] + start, length, advanced);
}

template <typename Sample, bool ramping>
void runGroup (const GroupMember* group, int size, int stride, Sample* const* channels, int numChannels, int start,
               int length) noexcept
{
    // Every channel starts from the same coefficients; the ramp's advance is
    // stored once all channels are done.
    BiquadCoefficients advanced[maxGroupSize];

    // Turns the run-time size into a template argument so that the stage loops have a fixed count.
    // processSegment() passes 1 to 4, which makes the default case 4.
    switch (size)
    {
        case 1:  runGroupOf<Sample, ramping, 1> (group, stride, channels, numChannels, start, length, advanced); break;
        case 2:  runGroupOf<Sample, ramping, 2> (group, stride, channels, numChannels, start, length, advanced); break;
        case 3:  runGroupOf<Sample, ramping, 3> (group, stride, channels, numChannels, start, length, advanced); break;
        default: runGroupOf<Sample, ramping, 4> (group, stride, channels, numChannels, start, length, advanced); break;
    }

    if constexpr (ramping)
        for (int g = 0; g < size; ++g)
            *group[g].current = advanced[g];
}
} // namespace

//==============================================================================
BiquadCascade::BiquadCascade (int maxStagesToUse, int maxChannelsToUse)
    : maxStages (std::max (1, maxStagesToUse)),
      maxChannels (std::max (1, maxChannelsToUse)),
      stages ((size_t) maxStages),
      state ((size_t) maxStages * numStateSlots * (size_t) maxChannels, 0.0)
{
}

//==============================================================================
void BiquadCascade::setSections (const RootSection* sections, int numSections) noexcept
{
    numSections = std::clamp (numSections, 0, maxStages);

    for (int i = 0; i < numSections; ++i)
    {
        // Sections are stored in reverse: of three, sections[0] lands in stage 2. Block processing
        // walks the stages upwards and so applies the last section first, while processSample()
        // walks down and applies them in the given order.
        auto& stage = stages[(size_t) (numSections - 1 - i)];
        const auto target = biquadFromSection (sections[i]);
        const auto& current = stage.current;

        stage.target = target;
        // Measured from the current value, so a call during a ramp bends the glide from where it
        // stands instead of jumping. With a ramp of 100 samples, b0 going from 1 to 0.5 gets an
        // increment of -0.005.
        stage.increment = { (target.a1 - current.a1) * rampStep, (target.a2 - current.a2) * rampStep,
                            (target.b0 - current.b0) * rampStep, (target.b1 - current.b1) * rampStep,
                            (target.b2 - current.b2) * rampStep };
    }

    // The new count applies at once. Stages beyond it are skipped but keep their coefficients and
    // history until they are used again or reset() clears the history.
    numStages = numSections;
    rampRemaining = rampLength;
}

void BiquadCascade::setFromAnalog (const RootSectionList& analog) noexcept
{
    std::array<RootSection, 2 * RootSectionList::maxSections> digital;
    const auto numAnalog = analog.getNumSectionsInUse();

    for (int k = 0; k < numAnalog; ++k)
    {
        // Each analog section yields two digital ones. Three sections put the matched parts at 0
        // to 2 and the corrections at 3 to 5, so if the cascade has too few stages, setSections()
        // drops corrections from the end first.
        const auto converted = convertSection (analog.sections[(size_t) k]);
        digital[(size_t) k] = converted.matched;
        digital[(size_t) (numAnalog + k)] = converted.correction;
    }

    setSections (digital.data(), 2 * numAnalog);
}

void BiquadCascade::setRampLength (int numSamples) noexcept
{
    // At least 1, which keeps the division defined. A ramp already running keeps its increments
    // and remaining count; the new length counts from the next setSections().
    rampLength = std::max (1, numSamples);
    rampStep = 1.0 / rampLength;
}

void BiquadCascade::reset (int numChannels) noexcept
{
    numChannels = std::clamp (numChannels, 0, maxChannels);

    // Covers idle stages too, so one that a later setSections() brings into use starts from
    // silence. Channels from numChannels upwards keep their history.
    for (int s = 0; s < maxStages; ++s)
        for (int c = 0; c < numChannels; ++c)
            for (int slot = 0; slot < numStateSlots; ++slot)
                stateOf (s, c)[slot * maxChannels] = 0.0;

    // Skips whatever is left of a ramp. The increments stay as they were, but with rampRemaining
    // at 0 nothing applies them.
    for (int s = 0; s < numStages; ++s)
        stages[(size_t) s].current = stages[(size_t) s].target;

    rampRemaining = 0;
}

void BiquadCascade::copyTargetsFrom (const BiquadCascade& other) noexcept
{
    // Copies targets only: the current coefficients, increments and history stay this cascade's
    // own, so filtering keeps its old coefficients until reset() adopts the targets. Stages that
    // do not fit are left out.
    numStages = std::min (other.numStages, maxStages);

    for (int s = 0; s < numStages; ++s)
        stages[(size_t) s].target = other.stages[(size_t) s].target;
}

//==============================================================================
void BiquadCascade::process (double* const* channels, int numChannels, int numSamples) noexcept
{
    processBlock (channels, numChannels, numSamples);
}

void BiquadCascade::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processBlock (channels, numChannels, numSamples);
}

template <typename Sample>
void BiquadCascade::processBlock (Sample* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maxChannels);

    // An empty block returns before the ramp is touched, so it uses up none of the glide. Channels
    // beyond maxChannels are left unfiltered.
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // With 30 ramp samples left and a block of 100, samples 0 to 29 take the ramping kernels and
    // 30 to 99 the steady ones, which carry no increment arithmetic.
    const auto rampSamples = rampRemaining >= 1 ? std::min (numSamples, rampRemaining) : 0;

    if (rampSamples > 0)
    {
        processSegment<Sample, true> (channels, numChannels, 0, rampSamples);
        rampRemaining -= rampSamples;
    }

    if (rampSamples < numSamples)
        processSegment<Sample, false> (channels, numChannels, rampSamples, numSamples - rampSamples);
}

template <typename Sample, bool ramping>
void BiquadCascade::processSegment (Sample* const* channels, int numChannels, int start, int length) noexcept
{
    GroupMember group[maxGroupSize];
    int groupSize = 0;

    // Runs the collected stages over the segment in place, so that the buffer then holds the input
    // of the stage after them.
    const auto flush = [&]
    {
        if (groupSize > 0)
            runGroup<Sample, ramping> (group, groupSize, maxChannels, channels, numChannels, start, length);
        groupSize = 0;
    };

    // Six stages with a neutral stage 2 run as the group 0-1, then the history update for stage 2,
    // then the group 3-5.
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];

        if (passesUnchanged (stage, ramping))
        {
            // The buffer holds exactly this stage's input here.
            flush();
            followUnchanged (s, channels, numChannels, start, length);
            continue;
        }

        group[groupSize++] = { &stage.current, &stage.increment, stateOf (s, 0) };

        if (groupSize == maxGroupSize)
            flush();
    }

    // Runs the last group when it has fewer than four stages.
    flush();
}

bool BiquadCascade::passesUnchanged (const Stage& stage, bool ramping) const noexcept
{
    // y = 1 x + 0 x1 + 0 x2 - 0 y1 - 0 y2 is x itself, so a stage holding the
    // neutral coefficients (a correction that is not needed) only has to keep
    // its state, which it can take from the buffer.
    static constexpr BiquadCoefficients neutral;
    static constexpr BiquadCoefficients still { 0.0, 0.0, 0.0, 0.0, 0.0 };
    // During a ramp the increments must be zero as well: a stage just leaving the neutral values
    // has to run through a kernel, which is what advances its coefficients.
    return stage.current == neutral && (! ramping || stage.increment == still);
}

template <typename Sample>
void BiquadCascade::followUnchanged (int stage, Sample* const* channels, int numChannels, int start, int length) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* s = stateOf (stage, c);
        const auto* data = channels[c] + start;

        if (length >= 2)
        {
            // Output equals input here, so the x and y histories are the same: after 64 samples,
            // x1 and y1 hold data[63] and x2 and y2 hold data[62]. A later ramp away from neutral
            // then continues from true history.
            s[x1Slot * maxChannels] = s[y1Slot * maxChannels] = (double) data[length - 1];
            s[x2Slot * maxChannels] = s[y2Slot * maxChannels] = (double) data[length - 2];
        }
        else if (length == 1)
        {
            // A single sample cannot fill both slots, so the previous x1 and y1 move back one
            // place before they are overwritten.
            s[x2Slot * maxChannels] = s[x1Slot * maxChannels];
            s[y2Slot * maxChannels] = s[y1Slot * maxChannels];
            s[x1Slot * maxChannels] = s[y1Slot * maxChannels] = (double) data[0];
        }
    }
}

//==============================================================================
void BiquadCascade::advanceRamps() noexcept
{
    // The ramp step that goes with processSample(), which does not advance coefficients itself. It
    // serves all channels together, so it belongs once per sample, after the last channel; calling
    // it per channel would shorten the glide.
    if (rampRemaining < 1)
        return;

    for (int s = 0; s < numStages; ++s)
    {
        auto& c = stages[(size_t) s].current;
        const auto& d = stages[(size_t) s].increment;
        c.a1 += d.a1, c.a2 += d.a2, c.b0 += d.b0, c.b1 += d.b1, c.b2 += d.b2;
    }

    --rampRemaining;
}

double BiquadCascade::processSample (double x, int channel) noexcept
{
    if (channel < 0 || channel >= maxChannels)
    {
        jassertfalse;
        // A channel without state passes its sample through unfiltered, as does a cascade with no
        // stages.
        return x;
    }

    for (int s = numStages; --s >= 0;)
    {
        const auto& c = stages[(size_t) s].current;
        auto* st = stateOf (s, channel);
        auto& x1 = st[x1Slot * maxChannels];
        auto& x2 = st[x2Slot * maxChannels];
        auto& y1 = st[y1Slot * maxChannels];
        auto& y2 = st[y2Slot * maxChannels];

        // The terms are added in another order than in the block kernels, and stages hand on full
        // doubles, so the last bits can differ from process().
        const auto y = c.b1 * x1 + c.b0 * x + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        x = y;
    }

    return x;
}

//==============================================================================
void BiquadCascade::applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                                          int numPoints) const noexcept
{
    // Evaluates the targets, not the gliding values, so the response is that of the filter once
    // the ramp has ended.
    for (int s = 0; s < numStages; ++s)
        evaluateStageResponse (stages[(size_t) s].target, cosW, sinW, numPoints, real, imaginary);
}

double BiquadCascade::getState (int stage, int channel, int which) const noexcept
{
    // No range checks: the caller must keep all three indices valid. With two channels, stage 1,
    // y1 (slot 2) and channel 1 give (1 * 4 + 2) * 2 + 1 = 13.
    return state[(size_t) ((stage * numStateSlots + which) * maxChannels + channel)];
}

double* BiquadCascade::stateOf (int stage, int channel) noexcept
{
    // Points at the channel's x1; its other slots follow at steps of maxChannels, not next to each
    // other.
    return state.data() + (stage * numStateSlots) * maxChannels + channel;
}
} // namespace murl
