#include "DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iterator>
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
        next call; one that ended with a failure status has its failure
        callback called. Message thread. Let go when JUCE shuts down rather
        than at static destruction, after JUCE's leak checks would have counted
        them as leaked. */
    class StartedHandlers final : private juce::DeletedAtShutdown,
                                  private juce::Timer
    {
    public:
        static void add (std::unique_ptr<juce::ChildProcess> handler, std::function<void()> onFailure)
        {
            if (instance == nullptr)
                instance = new StartedHandlers();

            instance->handlers.push_back ({ std::move (handler), std::move (onFailure) });
            instance->startTimer (reapIntervalMs);
        }

    private:
        static constexpr int reapIntervalMs = 500;

        struct Handler
        {
            std::unique_ptr<juce::ChildProcess> process;
            std::function<void()> onFailure;
        };

        StartedHandlers() = default;
        ~StartedHandlers() override { instance = nullptr; }

        void timerCallback() override
        {
            const auto firstEnded = std::partition (handlers.begin(), handlers.end(),
                                                    [] (const Handler& h) { return h.process->isRunning(); });
            std::vector<Handler> ended (std::make_move_iterator (firstEnded), std::make_move_iterator (handlers.end()));
            handlers.erase (firstEnded, handlers.end());

            if (handlers.empty())
                stopTimer();

            // Called last: a callback may start another handler.
            for (auto& h : ended)
                if (h.onFailure != nullptr && h.process->getExitCode() != 0)
                    h.onFailure();
        }

        std::vector<Handler> handlers;
        static inline StartedHandlers* instance = nullptr;
    };
} // namespace

bool openWithDefaultHandler (const juce::String& target, std::function<void()> onFailure)
{
    if (target.isEmpty())
        return false;

    // When exec fails (no xdg-open on PATH), JUCE's child ends at once with status 255.
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "xdg-open", target }, 0))
    {
        if (onFailure != nullptr)
            onFailure();
        return false;
    }

    StartedHandlers::add (std::move (process), std::move (onFailure));
    return true;
}

juce::String getFileManagerName()   { return "file manager"; }
#else
bool openWithDefaultHandler (const juce::String& target, std::function<void()> onFailure)
{
    if (target.isEmpty())
        return false;

    const auto opened = target.startsWithIgnoreCase ("http://") || target.startsWithIgnoreCase ("https://")
                            ? juce::URL (target).launchInDefaultBrowser()
                            : juce::File (target).startAsProcess();

    if (! opened && onFailure != nullptr)
        onFailure();
    return opened;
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
