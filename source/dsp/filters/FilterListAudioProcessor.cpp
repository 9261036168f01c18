#include "dsp/filters/FilterListAudioProcessor.h"

#include "state/Identifiers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace murl
{
namespace
{
// The bands' parameter ranges; below the minimum, or not a number, gives the minimum.
constexpr double lowestFrequency = 10.0, highestFrequency = 30000.0;
constexpr double narrowestBandwidth = 0.01, widestBandwidth = 8.0;

// Every band filter runs with this q (the single-precision 0.71 that the tree's
// ranges produce).
constexpr double bandQ = (double) 0.71f;

// Minimum audio time between two rebuilds of one band, and the cross-fade length.
constexpr double rebuildInterval = (double) 0.3f;
constexpr double fadeSeconds = 0.25;

double limited (double value, double lowest, double highest) noexcept
{
    return value >= lowest ? std::min (value, highest) : lowest;
}

// A rate a filter can run at: not-a-number and rates of 0 or less give 44.1 kHz.
double usableRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : 44100.0;
}

float fadeLengthFor (double sampleRate) noexcept
{
    return (float) (sampleRate * fadeSeconds);
}

// The factory position of a stored type, rounded to nearest: negative (or not
// a number) gives the first kind, past the end the last.
int positionForType (double type, int numKinds) noexcept
{
    const auto rounded = std::round (type);

    if (! (rounded > 0.0))
        return 0;

    return rounded >= (double) (numKinds - 1) ? numKinds - 1 : (int) rounded;
}

bool differs (double newValue, double oldValue) noexcept
{
    return newValue < oldValue || newValue > oldValue;
}
} // namespace

//==============================================================================
FilterListAudioProcessor::BandSettings FilterListAudioProcessor::BandSettings::fromNode (const juce::ValueTree& node)
{
    const auto read = [&node] (const juce::Identifier& id) { return (double) node.getProperty (id); };
    return { read (ids::freq), read (ids::gain), read (ids::bw), read (ids::poles), read (ids::type), read (ids::enabled) };
}

//==============================================================================
FilterListAudioProcessor::Band::Band (const FilterFactory& factory, double rate)
    : sampleRate (rate), fadeLength (fadeLengthFor (rate)), scratch (maxChannels, fadeBlockLength)
{
    for (int position = 0; position < factory.getNumPrototypes(); ++position)
    {
        for (int copy = 0; copy < 2; ++copy)
        {
            auto filter = factory.getPrototype (position).createInstance();

            if (filter != nullptr)
            {
                filter->factoryIndex = position;
                filter->prepare (usableRate (rate), maxChannels); // any allocation happens here, not at a rebuild
            }

            pool.push_back (std::move (filter));
        }
    }
}

void FilterListAudioProcessor::Band::applySettings (const BandSettings& settings) noexcept
{
    freq = settings.freq;
    gain = settings.gain;
    bw = settings.bw;

    if (differs (settings.poles, poles) || differs (settings.type, type) || differs (settings.enabled, enabled))
        rebuild = true;

    poles = settings.poles;
    type = settings.type;
    enabled = settings.enabled;
}

void FilterListAudioProcessor::Band::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    if (current.filter != nullptr)
    {
        takeSampleRate (*current.filter);
        current.filter->reset();
        current.weight.setValue (1.0f);
    }

    fadingOut = {};
    fadeLength = fadeLengthFor (newSampleRate);
}

//==============================================================================
void FilterListAudioProcessor::Band::process (juce::AudioBuffer<float>& buffer, double time) noexcept
{
    beginBlock (time);
    processBlock (buffer);
}

void FilterListAudioProcessor::Band::beginBlock (double time) noexcept
{
    if (rebuild && time - lastRebuildTime > rebuildInterval)
        rebuildFilter (time);
}

BiquadCascade* FilterListAudioProcessor::Band::steadyCascade() noexcept
{
    if (current.filter == nullptr || current.weight.current < 1.0f)
        return nullptr;

    takeParameters (*current.filter);
    return current.filter->cascadeForBlock();
}

void FilterListAudioProcessor::Band::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    jassert (buffer.getNumChannels() <= maxChannels);

    if (current.filter != nullptr && current.weight.current >= 1.0f)
    {
        runParameterStep (*current.filter, buffer);
        return;
    }

    if (current.filter == nullptr && fadingOut.filter == nullptr)
        return;

    const auto numChannels = std::min (buffer.getNumChannels(), maxChannels);

    for (int start = 0; start < buffer.getNumSamples(); start += fadeBlockLength)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, start,
                                        std::min (fadeBlockLength, buffer.getNumSamples() - start));
        crossFade (block);
    }

    buffer.setNotClear();
}

void FilterListAudioProcessor::Band::rebuildFilter (double time) noexcept
{
    fadingOut = current;
    current = {};
    rebuild = false;
    lastRebuildTime = time;

    if (enabled > 0.0)
    {
        if (auto* filter = takeFromPool (positionForType (type, (int) pool.size() / 2)))
        {
            setUpFilter (*filter);
            current.filter = filter;
            current.weight.rampTo (1.0f, fadeLength);
        }
    }

    // Beside a new filter the old one's weight follows the new one's (see
    // crossFade); alone it fades to the dry signal at the speed of a whole fade.
    if (current.filter == nullptr && fadingOut.filter != nullptr)
    {
        if (const auto w = fadingOut.weight.current; w > 0.0f)
            fadingOut.weight.rampTo (0.0f, w * fadeLength);
        else
            fadingOut = {};
    }
}

Filter* FilterListAudioProcessor::Band::takeFromPool (int position) noexcept
{
    // The filter fading out may be of the same kind; the other copy is free.
    auto* first = pool[(size_t) (2 * position)].get();
    return first != fadingOut.filter ? first : pool[(size_t) (2 * position + 1)].get();
}

void FilterListAudioProcessor::Band::setUpFilter (Filter& filter) noexcept
{
    // A pooled filter is brought to the state of a new one: channels, rate,
    // parameters, a full design and cleared state. The values are clamped
    // here too, so that no design ever runs on out-of-range values.
    filter.setNumChannels (maxChannels);
    takeSampleRate (filter);
    filter.frequency = limited (freq, lowestFrequency, highestFrequency);
    filter.gain = limited (gain, Filter::lowestGain, Filter::highestGain);
    filter.bandwidth = limited (bw, narrowestBandwidth, widestBandwidth);
    filter.q = bandQ;
    filter.setPoles (poles);
    filter.dirty = false;
    filter.updateCoefficients();
    filter.reset();
}

void FilterListAudioProcessor::Band::takeSampleRate (Filter& filter) const noexcept
{
    if (filter.sampleRate == sampleRate)
        return;

    filter.setSampleRate (usableRate (sampleRate));
    filter.updateCoefficients();
    filter.reset();
}

void FilterListAudioProcessor::Band::takeParameters (Filter& filter) const noexcept
{
    const auto f = limited (freq, lowestFrequency, highestFrequency);
    const auto g = limited (gain, Filter::lowestGain, Filter::highestGain);
    const auto b = limited (bw, narrowestBandwidth, widestBandwidth);

    if (f != filter.frequency || g != filter.gain || b != filter.bandwidth || filter.q != bandQ)
    {
        filter.frequency = f;
        filter.gain = g;
        filter.bandwidth = b;
        filter.q = bandQ;
        filter.dirty = true;
    }
}

void FilterListAudioProcessor::Band::runParameterStep (Filter& filter, juce::AudioBuffer<float>& block) noexcept
{
    takeParameters (filter);
    filter.process (block);
}

void FilterListAudioProcessor::Band::crossFade (juce::AudioBuffer<float>& block) noexcept
{
    // The new filter receives a faded input; the old filter's output is faded
    // after filtering, and the dry signal makes up the rest.
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
        scratch.copyFrom (c, 0, block, c, 0, numSamples);

    juce::AudioBuffer<float> side (scratch.getArrayOfWritePointers(), numChannels, numSamples);

    const auto fadeOutOld = [&] (float from, float to)
    {
        fadingOut.filter->process (side);
        side.applyGainRamp (0, numSamples, from, to);

        if (to <= 0.0f)
            fadingOut = {};
    };

    if (current.filter != nullptr)
    {
        const auto from = current.weight.current;
        current.weight.advance ((float) numSamples);
        const auto to = current.weight.current;
        block.applyGainRamp (0, numSamples, from, to);
        runParameterStep (*current.filter, block);

        if (fadingOut.filter == nullptr)
        {
            side.applyGainRamp (0, numSamples, 1.0f - from, 1.0f - to);
        }
        else
        {
            const auto oldFrom = fadingOut.weight.current;
            fadingOut.weight.setValue (1.0f - to);
            fadeOutOld (oldFrom, 1.0f - to);
        }
    }
    else
    {
        const auto from = fadingOut.weight.current;
        fadingOut.weight.advance ((float) numSamples);
        const auto to = fadingOut.weight.current;
        block.applyGainRamp (0, numSamples, 1.0f - from, 1.0f - to);
        fadeOutOld (from, to);
    }

    for (int c = 0; c < numChannels; ++c)
        block.addFrom (c, 0, side, c, 0, numSamples);
}

//==============================================================================
FilterListAudioProcessor::FilterListAudioProcessor (juce::ValueTree bandListNode, const FilterFactory& filterFactory)
    : bandList (std::move (bandListNode)), factory (filterFactory)
{
    jassert (factory.getNumPrototypes() > 0);
    bandList.addListener (this);
    updateBandsFromTree();
}

FilterListAudioProcessor::~FilterListAudioProcessor()
{
    bandList.removeListener (this);
}

void FilterListAudioProcessor::updateBandsFromTree()
{
    const auto numChildren = bandList.getNumChildren();
    const auto rate = rateForNewBands.load (std::memory_order_acquire);

    while ((int) bands.size() < numChildren)
        bands.push_back (std::make_shared<Band> (factory, rate));

    // Removed bands live on in older snapshots until those are freed here.
    bands.resize ((size_t) numChildren);

    auto snapshot = std::make_unique<Snapshot>();
    snapshot->bands = bands;
    snapshot->settings.reserve ((size_t) numChildren);

    for (const auto& child : bandList)
        snapshot->settings.push_back (BandSettings::fromNode (child));

    snapshots.publish (std::move (snapshot));
}

void FilterListAudioProcessor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rateForNewBands.store (newSampleRate, std::memory_order_release);

    if (const auto* snapshot = snapshots.acquire())
        for (const auto& band : snapshot->bands)
            band->prepare (newSampleRate);
}

void FilterListAudioProcessor::process (juce::AudioBuffer<float>& buffer, double time) noexcept
{
    const auto* snapshot = snapshots.acquire();

    if (snapshot == nullptr)
        return;

    // Bands whose whole effect is their filter's cascade run together, in
    // series: the same samples as band after band, with the stages of
    // neighbouring bands overlapped. A fading band runs on its own, in its place.
    std::array<BiquadCascade*, maxBandsInSeries> series {};
    int inSeries = 0;

    const auto runSeries = [&]() noexcept
    {
        if (inSeries == 0)
            return;
        BiquadCascade::processInSeries (series.data(), inSeries, buffer.getArrayOfWritePointers(),
                                        std::min (buffer.getNumChannels(), maxChannels), buffer.getNumSamples());
        buffer.setNotClear();
        inSeries = 0;
    };

    for (size_t i = 0; i < snapshot->bands.size(); ++i)
    {
        auto& band = *snapshot->bands[i];

        // A band made while prepare() ran elsewhere may still carry the old rate.
        if (band.sampleRate != sampleRate)
            band.prepare (sampleRate);

        band.applySettings (snapshot->settings[i]);
        band.beginBlock (time);

        if (auto* cascade = band.steadyCascade())
        {
            series[(size_t) inSeries++] = cascade;
            if (inSeries == maxBandsInSeries)
                runSeries();
            continue;
        }

        runSeries();
        band.processBlock (buffer);
    }

    runSeries();
}

int FilterListAudioProcessor::getNumBands() const noexcept
{
    const auto* snapshot = snapshots.getCurrent();
    return snapshot != nullptr ? (int) snapshot->bands.size() : 0;
}

const FilterListAudioProcessor::Band* FilterListAudioProcessor::getBand (int index) const noexcept
{
    const auto* snapshot = snapshots.getCurrent();
    return snapshot != nullptr && juce::isPositiveAndBelow (index, (int) snapshot->bands.size())
               ? snapshot->bands[(size_t) index].get()
               : nullptr;
}

//==============================================================================
void FilterListAudioProcessor::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    const auto relevant = property == ids::freq || property == ids::gain || property == ids::bw
                       || property == ids::poles || property == ids::type || property == ids::enabled;

    if (relevant && node.getParent() == bandList)
        updateBandsFromTree();
}

void FilterListAudioProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == bandList)
        updateBandsFromTree();
}

void FilterListAudioProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == bandList)
        updateBandsFromTree();
}

void FilterListAudioProcessor::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == bandList)
        updateBandsFromTree();
}

void FilterListAudioProcessor::valueTreeRedirected (juce::ValueTree&)
{
    updateBandsFromTree();
}
} // namespace murl
