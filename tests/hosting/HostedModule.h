#pragma once

// The shipped VST3 module loaded through JUCE's VST3 hosting, and what the
// hosting tests need to reach past JUCE to the module's own VST3 interfaces.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "RenderSession.h"
#include "engine/sound/SamplePoolManager.h"
#include "support/AllocationCounter.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace drumvex3::test::hosting
{
inline constexpr double sampleRate = 48000.0;

/** The hosted module's VST3 component, as the host sees it. */
inline Steinberg::Vst::IComponent* getComponent (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    return visitor.component;
}

/** A VST3 stream over storage reserved up front: writing into it allocates
    nothing, so whatever is allocated while the module writes its state is the
    module's. */
class ReservedStream final : public Steinberg::IBStream
{
public:
    explicit ReservedStream (size_t capacity) { storage.reserve (capacity); }

    /** A stream holding the given bytes, read from the start. */
    explicit ReservedStream (const juce::MemoryBlock& contents)
        : storage (static_cast<const char*> (contents.getData()), static_cast<const char*> (contents.getData()) + contents.getSize())
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto n = std::min ((size_t) std::max (0, numBytes), storage.size() - position);
        std::memcpy (buffer, storage.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n > 0 ? (Steinberg::int32) n + overstatement : 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0 || position + (size_t) numBytes > storage.capacity())
            return Steinberg::kResultFalse;
        storage.resize (std::max (storage.size(), position + (size_t) numBytes));
        std::memcpy (storage.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) storage.size());
        const auto target = base + offset;
        if (target < 0 || target > (Steinberg::int64) storage.size())
            return Steinberg::kResultFalse;
        position = (size_t) target;
        if (result != nullptr)
            *result = target;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* result) override
    {
        *result = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    juce::MemoryBlock getContents() const   { return { storage.data(), storage.size() }; }

    /** From now on every read that finds bytes reports `extraBytes` more than
        it gave, as a broken host's stream may. */
    void overstateReadsBy (Steinberg::int32 extraBytes)   { overstatement = extraBytes; }

private:
    std::vector<char> storage;
    size_t position = 0;
    Steinberg::int32 overstatement = 0;
};

/** The module's own state chunk, as its VST3 component writes it. */
inline juce::MemoryBlock readComponentState (juce::AudioPluginInstance& plugin)
{
    ReservedStream stream (1 << 22);
    EXPECT_EQ (getComponent (plugin)->getState (&stream), Steinberg::kResultOk);
    return stream.getContents();
}

inline void writeComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    ReservedStream stream (chunk);
    EXPECT_EQ (getComponent (plugin)->setState (&stream), Steinberg::kResultOk);
}

/** Sets a parameter as automation does: JUCE's host hands the value to the
    module's component in the next process call (and to its controller). */
inline void automate (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter, float value,
                      int blockSize)
{
    parameter.setValue (value);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
}

/** One process call's events as a host passes them: note-ons at full velocity. */
class NoteOnList final : public Steinberg::Vst::IEventList
{
public:
    explicit NoteOnList (size_t room)   { events.reserve (room); }

    void clear()   { events.clear(); }

    void addNoteOn (int sampleOffset, int pitch)
    {
        Steinberg::Vst::Event event {};
        event.type = Steinberg::Vst::Event::kNoteOnEvent;
        event.sampleOffset = sampleOffset;
        event.noteOn = { 0, (Steinberg::int16) pitch, 0.0f, 1.0f, 0, -1 };
        events.push_back (event);
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    Steinberg::int32 PLUGIN_API getEventCount() override   { return (Steinberg::int32) events.size(); }

    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& event) override
    {
        if (index < 0 || (size_t) index >= events.size())
            return Steinberg::kInvalidArgument;
        event = events[(size_t) index];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& event) override
    {
        events.push_back (event);
        return Steinberg::kResultOk;
    }

private:
    std::vector<Steinberg::Vst::Event> events;
};

/** The module's VST3 audio processor driven directly, as a host drives it: its
    own set-up, activation and process calls with buffers the host owns, two
    channels in and two out on the default buses. */
class DirectHost
{
public:
    explicit DirectHost (juce::AudioPluginInstance& plugin) : component (getComponent (plugin))
    {
        if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
            processor = nullptr;
    }

    ~DirectHost()
    {
        stop();
        if (processor != nullptr)
            processor->release();
    }

    DirectHost (const DirectHost&) = delete;
    DirectHost& operator= (const DirectHost&) = delete;

    bool isValid() const   { return processor != nullptr; }

    /** Sets up for `rate` and blocks of at most `maxBlock` samples, activates
        the buses and the component and starts processing. */
    void start (double rate, int maxBlock)
    {
        stop();
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, rate };
        EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true), Steinberg::kResultOk);
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true), Steinberg::kResultOk);
        EXPECT_EQ (component->setActive (true), Steinberg::kResultOk);
        processor->setProcessing (true);
        active = true;
    }

    void stop()
    {
        if (! active)
            return;
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    Steinberg::uint32 latency() const   { return processor->getLatencySamples(); }

    /** Runs the two channels of `input` through in process calls of
        `blockSize` samples and returns the output; each call passes the
        note-ons of `notes` (sample, pitch) that fall in it. Each call gets
        buffers of exactly its length, the outputs holding a value the module
        must overwrite. Process calls from the fourth on must neither allocate
        nor free. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::vector<std::pair<int, int>>& notes = {})
    {
        constexpr int numChannels = 2;
        const auto total = input.getNumSamples();
        juce::AudioBuffer<float> output (numChannels, total);
        std::vector<std::vector<float>> ins (numChannels), outs (numChannels);
        std::vector<float*> inPointers (numChannels), outPointers (numChannels);
        Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = numChannels;
        inBus.channelBuffers32 = inPointers.data();
        outBus.channelBuffers32 = outPointers.data();

        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        NoteOnList events (notes.size());
        data.inputEvents = &events;

        int calls = 0, callsThatAllocated = 0, callsThatFreed = 0;
        for (int start = 0; start < total; start += blockSize, ++calls)
        {
            const auto n = std::min (blockSize, total - start);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // Fresh buffers of the call's own length, so that a write past
                // their end shows under AddressSanitizer.
                ins[(size_t) ch].assign (input.getReadPointer (ch, start), input.getReadPointer (ch, start) + n);
                outs[(size_t) ch].assign ((size_t) n, 0.25f);
                inPointers[(size_t) ch] = ins[(size_t) ch].data();
                outPointers[(size_t) ch] = outs[(size_t) ch].data();
            }
            data.numSamples = n;
            events.clear();
            for (const auto& [time, pitch] : notes)
                if (time >= start && time < start + n)
                    events.addNoteOn (time - start, pitch);

            const ScopedAllocationCounter counter;
            EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
            if (calls >= 3)
            {
                callsThatAllocated += counter.allocations() > 0 ? 1 : 0;
                callsThatFreed += counter.deallocations() > 0 ? 1 : 0;
            }

            for (int ch = 0; ch < numChannels; ++ch)
                output.copyFrom (ch, start, outs[(size_t) ch].data(), n);
        }

        EXPECT_EQ (callsThatAllocated, 0) << "of " << calls << " process calls";
        EXPECT_EQ (callsThatFreed, 0) << "of " << calls << " process calls";
        return output;
    }

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
};

/** Makes a one-sample click at full scale the only layer of `state`, so that
    each hit shows in the output as one sample. */
inline void setClickAsOnlyLayer (juce::ValueTree& state)
{
    juce::AudioBuffer<float> click (1, 1);
    click.setSample (0, 0, 1.0f);
    juce::MemoryBlock image;
    murl::writeWavToMemory (click, 32, sampleRate, image);
    EXPECT_TRUE (drumvex3::render::setOnlySampleLayer (state, image, "click"));
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, DRUMVEX3_VST3_BUNDLE);
    if (descriptions.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace drumvex3::test::hosting
