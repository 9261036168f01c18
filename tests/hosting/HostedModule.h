#pragma once

// The shipped VST3 module loaded through JUCE's VST3 hosting, and what the
// hosting tests need to reach past JUCE to the module's own VST3 interfaces.
#include "support/BuildPaths.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "RenderSession.h"
#include "SyntheticDrumTrack.h"
#include "engine/sound/SamplePoolManager.h"
#include "processor/StateStream.h"
#include "support/AllocationCounter.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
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
    module's. It can behave as hosts' streams do that take less than they are
    offered or give less than they are asked for, fail part of the way or
    report what they did not do. */
class ReservedStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    /** An empty stream that takes at most `capacity` bytes; a write beyond it fails. */
    explicit ReservedStream (size_t capacity) { storage.reserve (capacity); }

    /** A stream holding the given bytes, read from the start. */
    explicit ReservedStream (const juce::MemoryBlock& contents)
        : storage (static_cast<const char*> (contents.getData()), static_cast<const char*> (contents.getData()) + contents.getSize())
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        // A host's memory stream tells its size; the module then reads it in one go.
        if (tellsSize && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            *object = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (position >= readsFailFrom)
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;
            return Steinberg::kResultFalse;
        }
        const auto asked = (size_t) std::max (0, numBytes);
        const auto given = givesHalfOfEachRead && asked > 1 ? asked / 2 : asked;
        const auto n = std::min ({ given, storage.size() - position, readsFailFrom - position });
        std::memcpy (buffer, storage.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n > 0 ? (Steinberg::int32) n + overstatement : 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kResultFalse;
        const auto taken = (size_t) (takesHalfOfEachWrite && numBytes > 1 ? numBytes / 2 : numBytes);
        if (position + taken > storage.capacity())
            return Steinberg::kResultFalse;
        storage.resize (std::max (storage.size(), position + taken));
        std::memcpy (storage.data() + position, buffer, taken);
        position += taken;
        if (numBytesWritten != nullptr)
            *numBytesWritten = reportedWriteCount.value_or ((Steinberg::int32) taken);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) storage.size();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override   { return Steinberg::kNotImplemented; }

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

    /** Answers the module's query for the stream's size, as hosts' memory streams do. */
    void tellSize()   { tellsSize = true; }

    /** Every read fails, reading nothing, once the stream stands at `offset`
        or beyond; the read before it gives only the bytes up to it. */
    void failReadsFrom (size_t offset)   { readsFailFrom = offset; }

    /** Each read gives half of the bytes it is asked for (a byte of one byte) and reports that. */
    void giveHalfOfEachRead()   { givesHalfOfEachRead = true; }

    /** Each write takes half of what it is offered (a byte of one byte) and reports that. */
    void takeHalfOfEachWrite()   { takesHalfOfEachWrite = true; }

    /** Each write reports `count` bytes written, whatever it took. */
    void reportWritesAs (Steinberg::int32 count)   { reportedWriteCount = count; }

private:
    std::vector<char> storage;
    size_t position = 0;
    Steinberg::int32 overstatement = 0;
    bool tellsSize = false, givesHalfOfEachRead = false, takesHalfOfEachWrite = false;
    size_t readsFailFrom = std::numeric_limits<size_t>::max();
    std::optional<Steinberg::int32> reportedWriteCount;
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

/** A note-on at full velocity, `sampleOffset` samples into its block. */
inline Steinberg::Vst::Event noteOnEvent (int sampleOffset, int pitch)
{
    Steinberg::Vst::Event event {};
    event.type = Steinberg::Vst::Event::kNoteOnEvent;
    event.sampleOffset = sampleOffset;
    event.noteOn = { 0, (Steinberg::int16) pitch, 0.0f, 1.0f, 0, -1 };
    return event;
}

/** One process call's events as a host passes them. */
class HostEventList final : public Steinberg::Vst::IEventList
{
public:
    explicit HostEventList (size_t room)   { events.reserve (room); }

    void clear()   { events.clear(); }
    void add (const Steinberg::Vst::Event& event)   { events.push_back (event); }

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

/** The buffers of one process call as a host passes them, and the ProcessData
    that points at them: two channels in holding `numSamples` samples of an
    input from `start` on (or silence), two out holding `untouchedOutput`, a
    value the module must overwrite. A test may change `data` before passing
    it. Every buffer has exactly the call's length, so that a read or write
    past its end shows under AddressSanitizer. */
class HostBlock
{
public:
    static constexpr int numChannels = 2;
    static constexpr float untouchedOutput = 0.25f;

    HostBlock (const juce::AudioBuffer<float>& input, int start, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            ins[(size_t) ch].assign (input.getReadPointer (ch, start), input.getReadPointer (ch, start) + numSamples);
        pointAtBuffers (numSamples);
    }

    /** A block of silence in. */
    explicit HostBlock (int numSamples)
    {
        for (auto& channel : ins)
            channel.assign ((size_t) numSamples, 0.0f);
        pointAtBuffers (numSamples);
    }

    HostBlock (const HostBlock&) = delete;
    HostBlock& operator= (const HostBlock&) = delete;

    const std::vector<float>& output (int channel) const   { return outs[(size_t) channel]; }

    /** The largest magnitude on the output channels. */
    float outputPeak() const
    {
        float peak = 0.0f;
        for (const auto& channel : outs)
            for (const auto sample : channel)
                peak = std::max (peak, std::abs (sample));
        return peak;
    }

    Steinberg::Vst::ProcessData data {};
    Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};

private:
    void pointAtBuffers (int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            outs[(size_t) ch].assign ((size_t) numSamples, untouchedOutput);
            inPointers[(size_t) ch] = ins[(size_t) ch].data();
            outPointers[(size_t) ch] = outs[(size_t) ch].data();
        }
        inBus.numChannels = outBus.numChannels = numChannels;
        inBus.channelBuffers32 = inPointers.data();
        outBus.channelBuffers32 = outPointers.data();

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    std::array<std::vector<float>, numChannels> ins, outs;
    std::array<float*, numChannels> inPointers {}, outPointers {};
};

/** Releases a VST3 object the test holds a reference to. */
struct Vst3Releaser
{
    void operator() (Steinberg::FUnknown* object) const   { object->release(); }
};

/** Builds bare components (each one a new instance of the product) through
    the factory of the module a loaded plug-in came from, as a host builds
    them before it sets anything up: JUCE's hosting sets up processing while
    it loads an instance, and is slower (it scans the bundle and builds an
    instance for that too). */
class ComponentFactory
{
public:
    ComponentFactory()
    {
        const auto library = juce::File (drumvex3::test::builtBundlePath()).getChildFile ("Contents/x86_64-linux/Drumvex3.so");
        module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
        const auto getFactory = module != nullptr ? (Steinberg::IPluginFactory* (*)()) dlsym (module, "GetPluginFactory") : nullptr;
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentClass, info.cid, sizeof (componentClass));
        }
    }

    ~ComponentFactory()
    {
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
            dlclose (module);
    }

    ComponentFactory (const ComponentFactory&) = delete;
    ComponentFactory& operator= (const ComponentFactory&) = delete;

    /** False unless the module was loaded (by loadPlugin) before this was made. */
    bool isValid() const { return factory != nullptr; }

    /** A new component, not yet initialised; empty when the module refuses. */
    std::unique_ptr<Steinberg::Vst::IComponent, Vst3Releaser> createComponent()
    {
        void* made = nullptr;
        if (factory->createInstance (componentClass, Steinberg::Vst::IComponent::iid, &made) != Steinberg::kResultOk)
            return {};
        return std::unique_ptr<Steinberg::Vst::IComponent, Vst3Releaser> (static_cast<Steinberg::Vst::IComponent*> (made));
    }

private:
    void* module = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID componentClass {};
};

/** The module's VST3 audio processor driven directly, as a host drives it: its
    own set-up, activation and process calls with buffers the host owns, two
    channels in and two out on the default buses. */
class DirectHost
{
public:
    explicit DirectHost (Steinberg::Vst::IComponent* componentToDrive) : component (componentToDrive)
    {
        if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
            processor = nullptr;
    }

    explicit DirectHost (juce::AudioPluginInstance& plugin) : DirectHost (getComponent (plugin)) {}

    ~DirectHost()
    {
        stop();
        if (processor != nullptr)
            processor->release();
    }

    DirectHost (const DirectHost&) = delete;
    DirectHost& operator= (const DirectHost&) = delete;

    bool isValid() const   { return processor != nullptr; }

    /** Activates the default input and output buses, as hosts do before
        they set up processing. */
    void activateBuses()
    {
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true), Steinberg::kResultOk);
        EXPECT_EQ (component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true), Steinberg::kResultOk);
    }

    /** Sets up for `rate` and blocks of at most `maxBlock` samples, activates
        the buses and the component and starts processing. */
    void start (double rate, int maxBlock)
    {
        stop();
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, rate };
        EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
        activateBuses();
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

    Steinberg::Vst::IAudioProcessor& audioProcessor()   { return *processor; }

    /** One process call, as the host made it. */
    Steinberg::tresult process (Steinberg::Vst::ProcessData& data)   { return processor->process (data); }

    /** Runs the two channels of `input` through in process calls of
        `blockSize` samples and returns the output; each call passes the
        note-ons of `notes` (sample, pitch) that fall in it. Each call gets
        buffers of exactly its length, the outputs holding a value the module
        must overwrite. Process calls from the fourth on must neither allocate
        nor free. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::vector<std::pair<int, int>>& notes = {})
    {
        std::vector<Steinberg::Vst::Event> events;
        for (const auto& [time, pitch] : notes)
            events.push_back (noteOnEvent (time, pitch));
        return run (input, blockSize, events);
    }

    /** As above, passing each of `events` in the call its sample offset (here
        counted from the start of the input) falls in, in the list's order. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::vector<Steinberg::Vst::Event>& events)
    {
        const auto total = input.getNumSamples();
        juce::AudioBuffer<float> output (HostBlock::numChannels, total);
        HostEventList blockEvents (events.size());

        int calls = 0, callsThatAllocated = 0, callsThatFreed = 0;
        for (int start = 0; start < total; start += blockSize, ++calls)
        {
            const auto n = std::min (blockSize, total - start);
            HostBlock block (input, start, n);
            blockEvents.clear();
            for (auto event : events)
                if (event.sampleOffset >= start && event.sampleOffset < start + n)
                {
                    event.sampleOffset -= start;
                    blockEvents.add (event);
                }
            block.data.inputEvents = &blockEvents;

            const ScopedAllocationCounter counter;
            EXPECT_EQ (processor->process (block.data), Steinberg::kResultOk);
            if (calls >= 3)
            {
                callsThatAllocated += counter.allocations() > 0 ? 1 : 0;
                callsThatFreed += counter.deallocations() > 0 ? 1 : 0;
            }

            for (int ch = 0; ch < HostBlock::numChannels; ++ch)
                output.copyFrom (ch, start, block.output (ch).data(), n);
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
    format.findAllTypesForFile (descriptions, drumvex3::test::builtBundlePath());
    if (descriptions.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** A new instance of the module with its dry signal at 0 dB, so that what it
    passes shows in its output, and a one-sample click as its only layer. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPluginPassingDry()
{
    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return {};
    const auto chunk = readComponentState (*plugin);
    auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
    setClickAsOnlyLayer (state);
    EXPECT_EQ (drumvex3::render::applyEdits (state, { { "params/leveldry", "0" } }), "");
    juce::MemoryOutputStream changed;
    state.writeToStream (changed);
    writeComponentState (*plugin, changed.getMemoryBlock());
    return plugin;
}

/** A second of the synthetic drum track on both channels. */
inline juce::AudioBuffer<float> drumTrackInStereo()
{
    drumvex3::signals::DrumTrackSettings settings;
    settings.seconds = 1.0;
    const auto track = drumvex3::signals::makeDrumTrack (settings);
    juce::AudioBuffer<float> stereo (2, track.audio.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        stereo.copyFrom (ch, 0, track.audio, 0, 0, track.audio.getNumSamples());
    return stereo;
}

inline float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}
} // namespace drumvex3::test::hosting
