#pragma once

// The shipped VST3 module loaded through JUCE's VST3 hosting, and what the
// hosting tests need to reach past JUCE to the module's own VST3 interfaces.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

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
