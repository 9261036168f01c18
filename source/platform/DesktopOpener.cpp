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
    /** Handlers started earlier: kept until they have ended, so each one is
        reaped instead of staying behind as a zombie. Message thread. Let go
        when JUCE shuts down rather than at static destruction, after JUCE's
        leak checks would have counted them as leaked. */
    class StartedHandlers final : private juce::DeletedAtShutdown
    {
    public:
        static std::vector<std::unique_ptr<juce::ChildProcess>>& get()
        {
            if (instance == nullptr)
                instance = new StartedHandlers();
            return instance->handlers;
        }

    private:
        StartedHandlers() = default;
        ~StartedHandlers() override { instance = nullptr; }

        std::vector<std::unique_ptr<juce::ChildProcess>> handlers;
        static inline StartedHandlers* instance = nullptr;
    };
} // namespace

bool openWithDefaultHandler (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    auto& handlers = StartedHandlers::get();
    // isRunning() reaps a handler that has ended.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [] (const auto& p) { return ! p->isRunning(); }),
                    handlers.end());

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "xdg-open", target }, 0))
        return false;

    handlers.push_back (std::move (process));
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
