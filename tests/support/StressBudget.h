#pragma once

#include <chrono>

namespace drumvex3::test
{
/** The time a threaded test may go on repeating a race once it has made the
    repeats it needs at least. Each repeat of such a race waits for a hand-over
    between the test's threads, and on a loaded machine, where two of them may
    share a core with other work, a hand-over can cost a whole time slice: a
    fixed count of twenty thousand then took minutes and ran into the test's
    time limit. Bounded by time as well, a loaded machine makes fewer repeats
    instead, and an idle one still makes them all in a fraction of the budget.
    Started when made. */
class StressBudget
{
public:
    StressBudget() : end (std::chrono::steady_clock::now() + std::chrono::seconds (5)) {}

    /** Whether repeats beyond those needed at least may go on. */
    bool lasts() const noexcept { return std::chrono::steady_clock::now() < end; }

private:
    std::chrono::steady_clock::time_point end;
};
} // namespace drumvex3::test
