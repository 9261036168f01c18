#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace murl
{
/** What the framework asks about the world a plug-in instance lives in: which
    plug-in format wraps it, which host loaded it, and whether a mouse button is
    held.

    Code that branches on these asks HostEnvironment::get() rather than JUCE
    directly, so that a test can install another environment (ScopedOverride)
    and run the AAX or VST2 branches on a machine that builds only VST3.
*/
class HostEnvironment
{
public:
    HostEnvironment() = default;
    virtual ~HostEnvironment() = default;

    /** The plug-in format that wraps the given processor (the wrapper type JUCE
        recorded when the processor was created). Any thread. */
    virtual juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor& processor) const;

    /** The host application, as JUCE's host detection identifies it from the
        executable. Message thread (it inspects the process's path). */
    virtual juce::PluginHostType::HostType getHostType() const;

    /** True while the left, right or middle mouse button is held, queried from
        the operating system where JUCE can. Message thread. */
    virtual bool isAnyMouseButtonDown() const;

    //==============================================================================
    /** The environment in force: the real one unless a ScopedOverride is alive. Any thread. */
    static const HostEnvironment& get() noexcept;

    /** Installs another environment for its own lifetime; overrides nest. The
        environment must outlive the override. Create and destroy on one thread
        while no processor is being built on another. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (const HostEnvironment& environment) noexcept;
        ~ScopedOverride();

    private:
        const HostEnvironment* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    JUCE_DECLARE_NON_COPYABLE (HostEnvironment)
};
} // namespace murl
