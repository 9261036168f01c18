// The destructive sample edits of the waveform tab: crop, mix-down, reverse.
// Message thread, inside the processor's command handling.

#include "engine/generator/drumvexGenerator.h"

#include "dsp/FastMath.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cstring>

namespace murl
{
namespace
{
// A missing, zero, negative or NaN rate becomes 44100, so the crop and the reversal can divide by
// the result when they convert between samples and milliseconds.
double layerRate (const juce::ValueTree& layer)
{
    const auto rate = (double) layer.getProperty (ids::samplerate, 0.0);
    return rate > 0.0 ? rate : 44100.0;
}

// The largest absolute sample within the active range (clamped to the audio).
float peakInRange (const juce::AudioBuffer<float>& audio, const juce::ValueTree& range)
{
    const auto n = audio.getNumSamples();
    const auto start = juce::jlimit (0, n, (int) range.getProperty (ids::min, 0));
    // The end is clamped to no less than the start, so an inverted range becomes empty and yields
    // a peak of 0. Without the two properties the whole audio is measured.
    const auto end = juce::jlimit (start, n, (int) range.getProperty (ids::max, n));
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        if (end > start)
            peak = std::max (peak, audio.getMagnitude (ch, start, end - start));
    return peak;
}
} // namespace

// Fills the three outputs from the layer's stored image. A non-zero storloc, a missing data
// property or a failed decode gives false, and editSample then stops before it changes anything.
bool drumvexGenerator::readSampleAudio (const juce::ValueTree& layer, juce::AudioBuffer<float>& audio,
                                        int& bitsPerSample, double& audioSampleRate)
{
    if ((int) layer.getProperty (ids::storloc, 0) != 0)
        return false;

    // A failed decode leaves the stored image as it is.
    return layer.hasProperty (ids::data) && poolManager.readStoredAudio (layer[ids::data], audio, bitsPerSample, audioSampleRate);
}

// Encodes the audio as a WAV image and replaces the layer's data with it, as an undoable step when
// a manager is given. The active range must already fit the new audio, because the peak is
// measured inside it.
void drumvexGenerator::storeSampleAudio (juce::ValueTree& layer, const juce::AudioBuffer<float>& audio,
                                         int bitsPerSample, double audioSampleRate, juce::UndoManager* undo)
{
    juce::MemoryBlock image;
    writeWavToMemory (audio, bitsPerSample, audioSampleRate, image);
    layer.setProperty (ids::data, image, undo);

    const auto storage = (int) layer.getProperty (ids::storage, -1);
    if (dynamic_cast<TriggerSample*> (poolManager.getSound (storage)) != nullptr)
    {
        // Must come before editSample rebuilds the pool: the layer no longer points at the sound
        // made from the old audio. Neither this property nor the peak enters the undo history.
        layer.setProperty (ids::storage, -1, nullptr);
        layer.setProperty (ids::maxpeakgain, fastGainToDb (peakInRange (audio, layer.getChildWithName (ids::actrange))),
                           nullptr);
    }
}

// The common path of the three edits: find the layer by the command's storage number, decode, let
// the callback change audio and properties together, then store. When the callback returns false,
// nothing is stored and the pool is not rebuilt.
void drumvexGenerator::editSample (const juce::ValueTree& command, juce::UndoManager* undo,
                                   const std::function<bool (juce::ValueTree&, juce::AudioBuffer<float>&)>& edit)
{
    auto layer = poolManager.findLayerByStorage ((int) command.getProperty (ids::storage, -1));
    juce::AudioBuffer<float> audio;
    int bits = 0;
    double rate = 0.0;
    if (! layer.isValid() || ! readSampleAudio (layer, audio, bits, rate) || ! edit (layer, audio))
        return;

    storeSampleAudio (layer, audio, bits, rate, undo);
    rebuildSoundPool (false); // the layer gets a new sound; the old one's voices stop
}

void drumvexGenerator::cropSampleToActiveRange (const juce::ValueTree& command, juce::UndoManager* undo)
{
    editSample (command, undo, [undo] (juce::ValueTree& layer, juce::AudioBuffer<float>& audio)
    {
        const auto n = audio.getNumSamples();
        const auto sr = layerRate (layer);
        auto range = layer.getOrCreateChildWithName (ids::actrange, undo);
        const auto rangeMin = (int) range.getProperty (ids::min, 0);
        const auto start = juce::jlimit (0, n, rangeMin);
        // A maximum below the minimum is raised to it, so an inverted range has length 0 and is
        // refused below.
        const auto end = juce::jlimit (0, n, std::max ((int) range.getProperty (ids::max, n), rangeMin));
        const auto length = end - start;

        // An empty range would leave a layer without audio: the crop is refused.
        if (length <= 0)
            return false;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            auto* data = audio.getWritePointer (ch);
            // Source and destination overlap whenever the range is longer than its offset, hence
            // memmove. The shrinking setSize afterwards keeps the front of each channel, so the
            // move has to come first.
            std::memmove (data, data + start, (size_t) length * sizeof (float));
        }
        audio.setSize (audio.getNumChannels(), length, true);

        range.setProperty (ids::min, 0, undo);
        range.setProperty (ids::max, length, undo);

        auto view = layer.getOrCreateChildWithName (ids::visrange, undo);
        const auto viewMin = (double) view.getProperty (ids::min, 0.0);
        const auto viewMax = (double) view.getProperty (ids::max, 0.0);
        // The visible range is in milliseconds, the active range in samples. At 48000 Hz with
        // start 4800 and length 9600, a view of 50 to 250 ms is samples 2400 to 12000; less the
        // start and clamped, that is 0 to 7200, or 0 to 150 ms.
        const auto a = juce::jlimit (0, length, (int) (viewMin * sr * 0.001 - start));
        const auto b = juce::jlimit (0, length, (int) (std::max (viewMin, viewMax) * sr * 0.001 - start));
        const auto newMin = a * 1000.0 / sr;
        view.setProperty (ids::min, newMin, undo);
        view.setProperty (ids::max, std::max (b * 1000.0 / sr, newMin), undo);
        return true;
    });
}

void drumvexGenerator::mixSampleDownToMono (const juce::ValueTree& command, juce::UndoManager* undo)
{
    editSample (command, undo, [] (juce::ValueTree&, juce::AudioBuffer<float>& audio)
    {
        // The count is taken before setSize reduces it to one, as the gain needs the old number.
        // Samples of 0.5 and 0.25 sum to 0.75 and end as 0.375.
        const auto channels = audio.getNumChannels();
        for (int ch = 1; ch < channels; ++ch)
            audio.addFrom (0, 0, audio, ch, 0, audio.getNumSamples());
        audio.setSize (1, audio.getNumSamples(), true);
        audio.applyGain (1.0f / (float) channels);
        return true;
    });
}

void drumvexGenerator::reverseSample (const juce::ValueTree& command, juce::UndoManager* undo)
{
    editSample (command, undo, [undo] (juce::ValueTree& layer, juce::AudioBuffer<float>& audio)
    {
        const auto n = audio.getNumSamples();
        const auto msPerSample = 1000.0 / layerRate (layer);
        audio.reverse (0, n);

        // The peak of the mirrored range is the peak of the old one, so the
        // range may change before the audio is stored.
        auto range = layer.getOrCreateChildWithName (ids::actrange, undo);
        const auto s = (int) range.getProperty (ids::min, 0);
        const auto e = std::max ((int) range.getProperty (ids::max, n), s);
        // Mirroring swaps the roles of the two ends: with 1000 samples, a range of 100 to 400
        // becomes 600 to 900.
        range.setProperty (ids::min, n - e, undo);
        range.setProperty (ids::max, n - s, undo);

        // The transient keeps its distance from the other end of the active range.
        const auto transient = (double) layer.getProperty (ids::transpos, 0.0);
        // The position counts in milliseconds from the start of the active range. At 48000 Hz with
        // n = 48000, s = 4800, e = 24000 and a transient at 100 ms, the result is 1000 - 200 - 500
        // = 300 ms.
        layer.setProperty (ids::transpos, n * msPerSample - (s * msPerSample + transient) - (n - e) * msPerSample,
                           undo);

        // Held as a copy, because the next line overwrites the property it came from.
        const auto fadeIn = layer.getProperty (ids::fadeintime);
        layer.setProperty (ids::fadeintime, layer.getProperty (ids::fadeouttime), undo);
        layer.setProperty (ids::fadeouttime, fadeIn, undo);
        return true;
    });
}
} // namespace murl
