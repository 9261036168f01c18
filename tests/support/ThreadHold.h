#pragma once

#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace drumvex3::test
{
/** The ids of this process's threads. (Their names do not tell them apart:
    the system refuses a name over 15 characters, as JUCE's often are.) */
inline std::vector<pid_t> threadIdsOfThisProcess()
{
    std::vector<pid_t> ids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.push_back ((pid_t) task.getFileName().getIntValue());
    return ids;
}

/** Holds one thread of this process, in a signal handler that waits, until
    released (at the latest when this is destroyed): the thread is not run,
    as on a machine too loaded to schedule it. One hold at a time per
    process; the handler makes only async-signal-safe calls. */
class ThreadHold
{
public:
    explicit ThreadHold (pid_t threadId)
    {
        struct sigaction action {};
        action.sa_handler = [] (int) {
            holding.store (true);
            while (! released.load())
            {
                const timespec pause { 0, 1000000 };
                ::nanosleep (&pause, nullptr);
            }
        };
        ::sigemptyset (&action.sa_mask);
        holding.store (false);
        released.store (false);
        // The handler stays: a signal still on its way when the hold ends
        // must not meet the default action, which ends the process.
        ::sigaction (SIGUSR2, &action, nullptr);
        ::tgkill (::getpid(), threadId, SIGUSR2);
    }

    ~ThreadHold() { release(); }

    ThreadHold (const ThreadHold&) = delete;
    ThreadHold& operator= (const ThreadHold&) = delete;

    /** True once the thread is held. */
    bool isHolding() const { return holding.load(); }

    void release() { released.store (true); }

    /** Runs `action` (which waits for the held thread, e.g. by destroying
        what owns it) while another thread releases the hold `heldFor` from
        now; returns how long `action` took. */
    template <typename Action>
    std::chrono::steady_clock::duration timeWhileHeldFor (std::chrono::milliseconds heldFor, Action&& action)
    {
        std::thread releaser ([this, heldFor] {
            std::this_thread::sleep_for (heldFor);
            release();
        });
        const auto start = std::chrono::steady_clock::now();
        action();
        const auto took = std::chrono::steady_clock::now() - start;
        releaser.join();
        return took;
    }

private:
    static inline std::atomic<bool> holding { false }, released { false };
};
} // namespace drumvex3::test
