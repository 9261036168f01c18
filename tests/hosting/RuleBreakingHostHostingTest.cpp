// A host whose process data breaks the VST3 rules, through the shipped
// module's VST3 audio processor (the wrapper's own handling included): bus
// lists it names but does not pass, more buses named than it passes, MIDI
// events without their bytes or in floods, values that are not numbers on
// the MIDI-controller parameters, and speaker arrangements no host has. The instance survives each, allocates
// nothing on the audio thread, and processes as usual afterwards.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "support/AllocationCounter.h"
#include "support/NonFiniteValues.h"

#include <gtest/gtest.h>

#include <set>

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <sys/mman.h>
#include <unistd.h>

#include <new>

// The wrapper's conversions of a host's events and speaker arrangements, as the
// module compiles them, so that the allocation counter sees their C allocations
// too (the module's own are outside the test executable's wrapped allocation
// functions).
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

namespace
{
using namespace drumvex3::test::hosting;

constexpr int hostBlock = 256, hitPitch = 38;

/** Blocks that the allocation checks of DirectHost::run leave out at a start. */
constexpr int firstCheckedBlock = 3;

/** The samples of the first output channel that are not 0. */
std::vector<int> soundingSamples (const juce::AudioBuffer<float>& output)
{
    std::vector<int> sounding;
    for (int i = 0; i < output.getNumSamples(); ++i)
        if (output.getSample (0, i) != 0.0f)
            sounding.push_back (i);
    return sounding;
}

juce::AudioBuffer<float> silenceOf (int numSamples)
{
    juce::AudioBuffer<float> silence (HostBlock::numChannels, numSamples);
    silence.clear();
    return silence;
}

/** One parameter's changes in one process call, as a host passes them. */
class ValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    ValueQueue (Steinberg::Vst::ParamID parameter, std::vector<double> pointValues)
        : id (parameter), values (std::move (pointValues)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override   { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override           { return (Steinberg::int32) values.size(); }

    /** The points lie one sample apart from the block's start. */
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || (size_t) index >= values.size())
            return Steinberg::kResultFalse;
        sampleOffset = index;
        value = values[(size_t) index];
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<double> values;
};

class ParameterChangeList final : public Steinberg::Vst::IParameterChanges
{
public:
    void add (Steinberg::Vst::ParamID id, std::vector<double> values)   { queues.emplace_back (id, std::move (values)); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override   { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

private:
    std::vector<ValueQueue> queues;
};

/** The VST3 id of the wrapper's parameter that stands for a MIDI controller
    of channel 1 (`controller` 128 is channel pressure, 129 pitch bend), as
    the host's parameter list names it. */
std::optional<Steinberg::Vst::ParamID> midiControllerParameter (juce::AudioPluginInstance& plugin, int controller)
{
    const auto name = "MIDI CC 0|" + juce::String (controller);
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (parameter))
                return (Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue();
    return std::nullopt;
}

/** A started host on a new instance that passes its dry signal and plays a
    click for each hit, after a few blocks of silence: the calls a test counts
    allocations in come after the first blocks an instance processes. */
struct StartedInstance
{
    StartedInstance()
    {
        if (plugin == nullptr)
            return;
        host = std::make_unique<DirectHost> (*plugin);
        host->start (sampleRate, hostBlock);
        host->run (silenceOf (firstCheckedBlock * hostBlock), hostBlock);
    }

    bool isValid() const   { return host != nullptr && host->isValid(); }

    std::unique_ptr<juce::AudioPluginInstance> plugin = loadPluginPassingDry();
    std::unique_ptr<DirectHost> host;
};

/** One bus, copied to the very end of a page that is followed by one the
    process may not touch: a read or write past the bus list, as a host's
    list may end where its memory ends, stops the program there in every
    build. */
class BusAtTheEndOfItsMemory
{
public:
    explicit BusAtTheEndOfItsMemory (const Steinberg::Vst::AudioBusBuffers& bus)
    {
        pages = ::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED || ::mprotect (static_cast<char*> (pages) + pageSize, pageSize, PROT_NONE) != 0)
            return;
        list = new (static_cast<char*> (pages) + pageSize - sizeof (bus)) Steinberg::Vst::AudioBusBuffers (bus);
    }

    ~BusAtTheEndOfItsMemory()
    {
        if (pages != MAP_FAILED)
            ::munmap (pages, 2 * pageSize);
    }

    BusAtTheEndOfItsMemory (const BusAtTheEndOfItsMemory&) = delete;
    BusAtTheEndOfItsMemory& operator= (const BusAtTheEndOfItsMemory&) = delete;

    /** The list of the one bus; null when the pages could not be made. */
    Steinberg::Vst::AudioBusBuffers* get() const   { return list; }

private:
    const size_t pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
    void* pages = MAP_FAILED;
    Steinberg::Vst::AudioBusBuffers* list = nullptr;
};

/** The instance processes as usual: the dry signal passes to both outputs. */
void expectDrySignalPasses (DirectHost& host)
{
    const auto output = host.run (drumTrackInStereo(), hostBlock);
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f);
    EXPECT_GT (output.getMagnitude (1, 0, output.getNumSamples()), 0.1f);
}
} // namespace

// A host that names a bus it does not pass (a null bus list with a count of
// one), or negative counts of buses or channels: the buses that are there are
// processed, the others are left alone.
TEST (RuleBreakingHostHosting, BusesNamedButNotPassedAreLeftOut)
{
    const auto input = drumTrackInStereo();

    struct Case
    {
        const char* name;
        bool inputsNull, outputsNull;
        Steinberg::int32 inputBuses, outputBuses, inputChannels, outputChannels;
        bool outputsWritten;
    };
    const Case cases[] = {
        { "no input bus list", true, false, 1, 1, 2, 2, true },
        { "no output bus list", false, true, 1, 1, 2, 2, false },
        { "no bus lists", true, true, 1, 1, 2, 2, false },
        { "-1 input buses", false, false, -1, 1, 2, 2, true },
        { "-1 output buses", false, false, 1, -1, 2, 2, false },
        { "an input bus of -1 channels", false, false, 1, 1, -1, 2, true },
        { "an output bus of -1 channels", false, false, 1, 1, 2, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StartedInstance instance;
        ASSERT_TRUE (instance.isValid()) << "could not load " << drumvex3::test::builtBundlePath();

        HostBlock block (input, 0, hostBlock);
        block.data.numInputs = c.inputBuses;
        block.data.numOutputs = c.outputBuses;
        block.inBus.numChannels = c.inputChannels;
        block.outBus.numChannels = c.outputChannels;
        if (c.inputsNull)
            block.data.inputs = nullptr;
        if (c.outputsNull)
            block.data.outputs = nullptr;

        Steinberg::tresult result = Steinberg::kResultFalse;
        EXPECT_NO_ALLOCATION (result = instance.host->process (block.data));
        EXPECT_EQ (result, Steinberg::kResultOk);
        // Only silence came in so far, and no note: what is written is silence.
        EXPECT_EQ (block.outputPeak(), c.outputsWritten ? 0.0f : HostBlock::untouchedOutput);

        expectDrySignalPasses (*instance.host);
    }
}

// A host that names more buses than the plug-in has and passes one each: only
// the plug-in's own bus is read and written, nothing of the host's memory past
// the one it passed, and the block comes out as from a host naming one bus.
TEST (RuleBreakingHostHosting, BusesNamedBeyondThoseOfThePlugInAreNotRead)
{
    const auto input = drumTrackInStereo();
    HostBlock expected (input, 0, hostBlock);
    {
        StartedInstance reference;
        ASSERT_TRUE (reference.isValid()) << "could not load " << drumvex3::test::builtBundlePath();
        ASSERT_EQ (reference.host->process (expected.data), Steinberg::kResultOk);
    }
    ASSERT_GT (expected.outputPeak(), 0.0f); // the dry signal already shows

    struct Case
    {
        const char* name;
        Steinberg::int32 inputBuses, outputBuses;
    };
    const Case cases[] = {
        { "3 input buses named, 1 passed", 3, 1 },
        { "3 output buses named, 1 passed", 1, 3 },
        { "3 buses each way named, 1 passed", 3, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StartedInstance instance;
        ASSERT_TRUE (instance.isValid()) << "could not load " << drumvex3::test::builtBundlePath();

        HostBlock block (input, 0, hostBlock);
        const BusAtTheEndOfItsMemory inputs (block.inBus), outputs (block.outBus);
        ASSERT_NE (inputs.get(), nullptr);
        ASSERT_NE (outputs.get(), nullptr);
        block.data.inputs = inputs.get();
        block.data.outputs = outputs.get();
        block.data.numInputs = c.inputBuses;
        block.data.numOutputs = c.outputBuses;

        Steinberg::tresult result = Steinberg::kResultFalse;
        EXPECT_NO_ALLOCATION (result = instance.host->process (block.data));
        EXPECT_EQ (result, Steinberg::kResultOk);
        for (int ch = 0; ch < HostBlock::numChannels; ++ch)
            EXPECT_EQ (block.output (ch), expected.output (ch)) << "channel " << ch;

        expectDrySignalPasses (*instance.host);
    }
}

// Data events without their bytes (with a size or without) are skipped; the
// note after them in the same list plays at its time.
TEST (RuleBreakingHostHosting, DataEventsWithoutBytesAreSkipped)
{
    StartedInstance instance;
    ASSERT_TRUE (instance.isValid()) << "could not load " << drumvex3::test::builtBundlePath();
    const auto latency = (int) instance.host->latency();

    std::vector<Steinberg::Vst::Event> events;
    const int noteTime = firstCheckedBlock * hostBlock + 100;
    for (const auto size : { 100u, 0u, 0xffffffffu })
    {
        Steinberg::Vst::Event event {};
        event.type = Steinberg::Vst::Event::kDataEvent;
        event.sampleOffset = noteTime - 50;
        event.data = { size, Steinberg::Vst::DataEvent::kMidiSysEx, nullptr };
        events.push_back (event);
    }
    events.push_back (noteOnEvent (noteTime, hitPitch));

    const auto output = instance.host->run (silenceOf (8 * hostBlock + latency), hostBlock, events);
    EXPECT_EQ (soundingSamples (output), std::vector<int> { noteTime + latency });
}

// 100,000 note-ons in one block: the instance takes only the events that the
// MIDI buffer's prepared room holds (the earliest, all at the block's start
// here), the call allocates nothing with new (the next test checks the C
// allocations of the conversion), and the next block's notes play as usual.
TEST (RuleBreakingHostHosting, AFloodOfNotesInOneBlockKeepsTheEarliestWithoutAllocating)
{
    StartedInstance instance;
    ASSERT_TRUE (instance.isValid()) << "could not load " << drumvex3::test::builtBundlePath();
    const auto latency = (int) instance.host->latency();

    constexpr int floodSize = 100000;
    const int floodStart = firstCheckedBlock * hostBlock, laterNote = floodStart + 2 * hostBlock + 10;
    std::vector<Steinberg::Vst::Event> events;
    events.reserve (floodSize + 1);
    for (int i = 0; i < floodSize; ++i)
        events.push_back (noteOnEvent (floodStart + (int) ((std::int64_t) i * hostBlock / floodSize), hitPitch));
    events.push_back (noteOnEvent (laterNote, hitPitch));

    const auto output = instance.host->run (silenceOf (8 * hostBlock + latency), hostBlock, events);
    EXPECT_EQ (soundingSamples (output), (std::vector<int> { floodStart + latency, laterNote + latency }));
}

// The conversion behind the flood above, where the allocation counter sees
// the C allocations of JUCE's MIDI buffer: it stops at the room the buffer
// was prepared with, keeps the earliest events in order, and allocates
// nothing.
TEST (RuleBreakingHostHosting, AFloodOfEventsStopsAtTheRoomOfThePreparedBuffer)
{
    constexpr size_t room = 2048, noteOnRecord = sizeof (juce::int32) + sizeof (juce::uint16) + 3;
    constexpr int floodSize = 100000;
    HostEventList flood (floodSize);
    for (int i = 0; i < floodSize; ++i)
        flood.add (noteOnEvent (i / 1000, 36 + i % 12));

    juce::MidiBuffer buffer;
    buffer.ensureSize (room);
    EXPECT_NO_ALLOCATION (juce::MidiEventList::toMidiBuffer (buffer, flood, room));

    ASSERT_EQ ((size_t) buffer.getNumEvents(), room / noteOnRecord);
    int index = 0;
    for (const auto event : buffer)
    {
        EXPECT_EQ (event.samplePosition, index / 1000);
        EXPECT_EQ (event.getMessage().getNoteNumber(), 36 + index % 12);
        ++index;
    }
}

// Values on the wrapper's MIDI-controller parameters (a controller, channel
// pressure, pitch bend) that are not numbers or lie far outside 0..1 are
// taken without harm, in a call that allocates nothing.
TEST (RuleBreakingHostHosting, ControllerParametersTakeValuesThatAreNotNumbers)
{
    StartedInstance instance;
    ASSERT_TRUE (instance.isValid()) << "could not load " << drumvex3::test::builtBundlePath();

    using drumvex3::test::infinity, drumvex3::test::notANumber;
    const std::vector<double> values { notANumber, infinity, -infinity, 1.0e300, -1.0e300, 1.5, -0.5, 0.5 };

    ParameterChangeList changes;
    for (const auto controller : { 1, 123, 128, 129 })
    {
        const auto id = midiControllerParameter (*instance.plugin, controller);
        ASSERT_TRUE (id.has_value()) << "no parameter for MIDI controller " << controller;
        changes.add (*id, values);
    }

    HostBlock block (hostBlock);
    block.data.inputParameterChanges = &changes;
    Steinberg::tresult result = Steinberg::kResultFalse;
    EXPECT_NO_ALLOCATION (result = instance.host->process (block.data));
    EXPECT_EQ (result, Steinberg::kResultOk);
    EXPECT_EQ (block.outputPeak(), 0.0f);

    expectDrySignalPasses (*instance.host);
}

// The speakers VST3 has no name for, the top bit's among them, each convert
// to a discrete channel of their own and back to their bit, as the wrapper
// converts what a host passes: a bit the conversion did not find would come
// out as a named channel, or as another speaker's.
TEST (RuleBreakingHostHosting, UnnamedSpeakersConvertToDiscreteChannelsOfTheirOwn)
{
    using Steinberg::Vst::SpeakerArrangement;
    constexpr int firstUnnamedSpeaker = 50, numSpeakerBits = 64;
    ASSERT_EQ (Steinberg::Vst::kSpeakerACN15, (SpeakerArrangement) 1 << (firstUnnamedSpeaker - 1)) << "the last named speaker";

    std::set<int> channelTypes;
    for (int bit = firstUnnamedSpeaker; bit < numSpeakerBits; ++bit)
    {
        SCOPED_TRACE (testing::Message() << "speaker bit " << bit);
        const auto speaker = (SpeakerArrangement) 1 << bit;
        const auto channels = juce::getChannelSetForSpeakerArrangement (speaker);
        ASSERT_EQ (channels.size(), 1);
        const auto type = channels.getTypeOfChannel (0);
        EXPECT_GE (type, juce::AudioChannelSet::discreteChannel0);
        EXPECT_TRUE (channelTypes.insert (type).second) << "channel type " << type << " taken by another speaker";
        EXPECT_EQ (juce::getVst3SpeakerArrangement (channels), speaker);
    }
}

// An arrangement with every speaker bit set is refused: the buses keep a
// layout the product takes, and processing goes on. One whose only speaker is
// the top bit is one channel in, which the product takes as mono, and it is
// that speaker the wrapper reports back.
TEST (RuleBreakingHostHosting, ArrangementsOfEverySpeakerAreRefused)
{
    using Steinberg::Vst::SpeakerArrangement;
    using Steinberg::Vst::SpeakerArr::kMono, Steinberg::Vst::SpeakerArr::kStereo;
    constexpr SpeakerArrangement everySpeaker = ~0ull, topSpeaker = 1ull << 63;

    struct Case { SpeakerArrangement in, out; bool taken; };
    for (auto c : { Case { everySpeaker, everySpeaker, false }, Case { everySpeaker, kStereo, false },
                    Case { kStereo, everySpeaker, false }, Case { topSpeaker, kStereo, true } })
    {
        SCOPED_TRACE (testing::Message() << std::hex << c.in << " in, " << c.out << " out");
        const auto plugin = loadPluginPassingDry();
        ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isValid());

        EXPECT_EQ (host.audioProcessor().setBusArrangements (&c.in, 1, &c.out, 1), c.taken ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        if (c.taken)
        {
            // The wrapper keeps the layout it converted the arrangement to, and
            // tells the host the arrangement that layout converts back to.
            SpeakerArrangement kept = 0;
            EXPECT_EQ (host.audioProcessor().getBusArrangement (Steinberg::Vst::kInput, 0, kept), Steinberg::kResultTrue);
            EXPECT_EQ (kept, c.in) << std::hex << kept;
        }
        else
        {
            for (const auto direction : { Steinberg::Vst::kInput, Steinberg::Vst::kOutput })
            {
                SpeakerArrangement kept = 0;
                EXPECT_EQ (host.audioProcessor().getBusArrangement (direction, 0, kept), Steinberg::kResultTrue);
                EXPECT_TRUE (kept == kStereo || kept == kMono) << std::hex << kept;
            }
        }

        host.start (sampleRate, hostBlock);
        expectDrySignalPasses (host);
    }
}
