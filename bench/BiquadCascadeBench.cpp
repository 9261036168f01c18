// Cost per sample of the ramped biquad cascade beside the same order built
// from juce::dsp::IIR::Filter sections (one per section and channel, the way a
// JUCE developer would chain them), in steady state and while ramping.
//
// Every configuration is registered twice in a row, ours then JUCE's, so both
// run in the same process under the same conditions. Counters:
//   per_frame            time per sample frame (all channels)
//   per_section_sample   time per section and per channel sample

#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/SectionConversion.h"
#include "platform/AlignedAllocator.h"
#include "platform/SignalKit.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <numbers>
#include <random>
#include <string>

namespace
{
constexpr int cascadeBlockSize = 512;
constexpr double rate = 48000.0;

// The digital sections of an order-n Butterworth low pass (n even), mapped from
// the analog poles, unity gain at DC: n / 2 sections, all of them active.
std::vector<murl::RootSection> butterworthSections (int order, double hz)
{
    std::vector<murl::RootSection> sections;
    const auto w = hz / rate;

    for (int k = 0; k < order / 2; ++k)
    {
        const auto angle = std::numbers::pi * (2 * k + 1) / (2 * order);
        murl::RootSection analog { -std::sin (angle) * w, std::cos (angle) * w, true,
                                   murl::RootSection::none, murl::RootSection::none, false, w * w };
        sections.push_back (murl::matchSection (analog));
    }

    return sections;
}

// The input and working copies of every channel in one block, spaced so that
// no two of them lie a multiple of 4 KiB apart: with 512-sample double buffers
// the heap otherwise tends to place them exactly 4 KiB apart, and the
// processor's 4 KiB address aliasing then slows every in-place filter alike
// (measured: 3.9 versus 6.4 ns per sample for one section, ours and JUCE's).
template <typename Sample>
struct Audio
{
    static constexpr int spacing = cascadeBlockSize + 16;

    explicit Audio (int numChannels) : memory ((size_t) (2 * numChannels * spacing))
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);

        for (int c = 0; c < numChannels; ++c)
        {
            input[(size_t) c] = memory.data() + 2 * c * spacing;
            pointers[(size_t) c] = input[(size_t) c] + spacing;

            for (int i = 0; i < cascadeBlockSize; ++i)
                input[(size_t) c][i] = (Sample) dist (rng);
        }

        numChannelsInUse = numChannels;
        refill();
    }

    // Fresh input for every block, so repeated filtering never decays the signal.
    void refill() noexcept
    {
        for (int c = 0; c < numChannelsInUse; ++c)
            std::copy (input[(size_t) c], input[(size_t) c] + cascadeBlockSize, pointers[(size_t) c]);
    }

    murl::AlignedVector<Sample> memory;
    std::array<Sample*, 2> input {}, pointers {};
    int numChannelsInUse = 0;
};

void setCounters (benchmark::State& state, int numChannels, int numSections)
{
    const auto frames = (double) cascadeBlockSize;
    const auto timePer = benchmark::Counter::Flags (benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_frame"] = benchmark::Counter (frames, timePer);
    state.counters["per_section_sample"] = benchmark::Counter (frames * numChannels * numSections, timePer);
}

//==============================================================================
template <typename Sample>
void ourCascade (benchmark::State& state, int order, int numChannels, bool ramping)
{
    murl::startSignalKit();
    const auto designA = butterworthSections (order, 1000.0), designB = butterworthSections (order, 1500.0);
    murl::BiquadCascade cascade (24, 2);
    cascade.setSections (designA.data(), (int) designA.size());
    cascade.reset (numChannels);
    cascade.setRampLength (cascadeBlockSize);
    Audio<Sample> audio (numChannels);
    bool useB = false;

    for (auto _ : state)
    {
        audio.refill();

        if (ramping)
        {
            // Every block starts a new ramp of a block's length: all samples ramp.
            const auto& next = (useB = ! useB) ? designB : designA;
            cascade.setSections (next.data(), (int) next.size());
        }

        cascade.process (audio.pointers.data(), numChannels, cascadeBlockSize);
        benchmark::DoNotOptimize (audio.pointers[0]);
        benchmark::ClobberMemory();
    }

    setCounters (state, numChannels, (int) designA.size());
}

template <typename Sample>
void juceCascade (benchmark::State& state, int order, int numChannels, bool ramping)
{
    using Filter = juce::dsp::IIR::Filter<Sample>;
    using Coefficients = juce::dsp::IIR::Coefficients<Sample>;

    murl::startSignalKit();
    const auto designA = butterworthSections (order, 1000.0), designB = butterworthSections (order, 1500.0);
    const auto numSections = designA.size();

    // One coefficient object per section, shared by its channels.
    std::vector<typename Coefficients::Ptr> coefficients;
    std::vector<std::vector<Filter>> filters ((size_t) numChannels);

    for (const auto& section : designA)
    {
        const auto c = murl::biquadFromSection (section);
        coefficients.push_back (new Coefficients ((Sample) c.b0, (Sample) c.b1, (Sample) c.b2, (Sample) 1, (Sample) c.a1, (Sample) c.a2));
    }

    for (auto& channel : filters)
        for (size_t s = 0; s < numSections; ++s)
            channel.emplace_back (coefficients[s]);

    Audio<Sample> audio (numChannels);
    std::vector<std::array<Sample, 5>> increments (numSections);
    bool useB = false;

    for (auto _ : state)
    {
        audio.refill();

        if (! ramping)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                juce::dsp::AudioBlock<Sample> block (audio.pointers.data() + c, 1, (size_t) cascadeBlockSize);
                juce::dsp::ProcessContextReplacing<Sample> context (block);

                for (auto& filter : filters[(size_t) c])
                    filter.process (context);
            }
        }
        else
        {
            // The same linear ramp: per sample, move each section's coefficients
            // one step towards the new design, then run every channel through it.
            const auto& next = (useB = ! useB) ? designB : designA;

            for (size_t s = 0; s < numSections; ++s)
            {
                const auto target = murl::biquadFromSection (next[s]);
                const Sample goal[] = { (Sample) target.b0, (Sample) target.b1, (Sample) target.b2,
                                        (Sample) target.a1, (Sample) target.a2 };
                const auto* now = coefficients[s]->getRawCoefficients();

                for (size_t k = 0; k < 5; ++k)
                    increments[s][k] = (goal[k] - now[k]) / (Sample) cascadeBlockSize;
            }

            for (int i = 0; i < cascadeBlockSize; ++i)
            {
                for (size_t s = 0; s < numSections; ++s)
                {
                    auto* raw = coefficients[s]->getRawCoefficients();
                    for (size_t k = 0; k < 5; ++k)
                        raw[k] += increments[s][k];

                    for (int c = 0; c < numChannels; ++c)
                        audio.pointers[(size_t) c][i] = filters[(size_t) c][s].processSample (audio.pointers[(size_t) c][i]);
                }
            }

            for (auto& channel : filters)
                for (auto& filter : channel)
                    filter.snapToZero();
        }

        benchmark::DoNotOptimize (audio.pointers[0]);
        benchmark::ClobberMemory();
    }

    setCounters (state, numChannels, (int) numSections);
}

//==============================================================================
template <typename Sample>
void registerPairs (const char* precision)
{
    for (const auto ramping : { false, true })
        for (const auto numChannels : { 1, 2 })
            for (const auto order : { 2, 4, 8, 24 })
            {
                const auto suffix = std::string (precision) + (numChannels == 1 ? "/mono" : "/stereo")
                                  + (ramping ? "/ramping" : "/steady") + "/poles:" + std::to_string (order);

                benchmark::RegisterBenchmark (("Cascade/" + suffix).c_str(), [=] (benchmark::State& s)
                                              { ourCascade<Sample> (s, order, numChannels, ramping); });
                benchmark::RegisterBenchmark (("JuceIIR/" + suffix).c_str(), [=] (benchmark::State& s)
                                              { juceCascade<Sample> (s, order, numChannels, ramping); });
            }
}

const bool registered = []
{
    registerPairs<float> ("float");
    registerPairs<double> ("double");
    return true;
}();
} // namespace
