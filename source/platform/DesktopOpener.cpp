#include "DesktopOpener.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace murl
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** Handlers started earlier: kept until they have ended, so each one is
        reaped instead of staying behind as a zombie. Message thread. */
    std::vector<std::unique_ptr<juce::ChildProcess>>& startedHandlers()
    {
        static std::vector<std::unique_ptr<juce::ChildProcess>> handlers;
        return handlers;
    }
} // namespace

bool openWithDefaultHandler (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    auto& handlers = startedHandlers();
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
