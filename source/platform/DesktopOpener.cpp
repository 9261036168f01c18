#include "DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace murl
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** Handlers started and not yet ended. A timer looks at them twice a
        second while any is left and lets go of those that have ended
        (isRunning() reaps them), so none stays behind as a zombie until the
        next call. Message thread. Let go when JUCE shuts down rather than at
        static destruction, after JUCE's leak checks would have counted them as
        leaked. */
    class StartedHandlers final : private juce::DeletedAtShutdown,
                                  private juce::Timer
    {
    public:
        static void add (std::unique_ptr<juce::ChildProcess> handler)
        {
            if (instance == nullptr)
                instance = new StartedHandlers();

            instance->handlers.push_back (std::move (handler));
            instance->startTimer (reapIntervalMs);
        }

    private:
        static constexpr int reapIntervalMs = 500;

        StartedHandlers() = default;
        ~StartedHandlers() override { instance = nullptr; }

        void timerCallback() override
        {
            handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [] (const auto& p) { return ! p->isRunning(); }),
                            handlers.end());

            if (handlers.empty())
                stopTimer();
        }

        std::vector<std::unique_ptr<juce::ChildProcess>> handlers;
        static inline StartedHandlers* instance = nullptr;
    };
} // namespace

bool openWithDefaultHandler (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "xdg-open", target }, 0))
        return false;

    StartedHandlers::add (std::move (process));
    return true;
}

juce::String getFileManagerName()   { return "file manager"; }
#else
bool openWithDefaultHandler (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    if (target.startsWithIgnoreCase ("http://") || target.startsWithIgnoreCase ("https://"))
        return juce::URL (target).launchInDefaultBrowser();

    return juce::File (target).startAsProcess();
}

juce::String getFileManagerName()
{
   #if JUCE_WINDOWS
    return "explorer";
   #else
    return "Finder";
   #endif
}
#endif
} // namespace murl
