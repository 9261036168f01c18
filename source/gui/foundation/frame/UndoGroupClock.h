#pragma once

namespace murl
{
/** Decides when the editor closes the current undo transaction, so that the
    edits made between two closings form one undo step.

    A transaction closes at the first tick after its 500 ms countdown has run
    out at which no mouse button is held, no wheel movement came within the
    last 250 ms and the editor is not busy: a drag, a held button or a burst of
    wheel movements is never cut in two. The clock is the ticks' own period, so
    a test advances it by calling tick(). Message thread.
*/
class UndoGroupClock
{
public:
    static constexpr int groupingIntervalMs = 500;
    static constexpr double wheelQuietMs = 250.0;

    /** A wheel movement: grouping waits until the wheel has been still for 250 ms. */
    void wheelMoved() noexcept              { wheelCountdown = wheelQuietMs; }

    /** Advances by one tick of `periodMs`; true when the transaction should
        close now (the countdown then starts again). While a condition fails
        the countdown stays run out and every later tick asks again. */
    bool tick (int periodMs, bool mouseButtonHeld, bool busy) noexcept
    {
        undoCountdown -= periodMs;

        if (wheelCountdown >= 0.0)
            wheelCountdown -= periodMs;

        if (undoCountdown < 0 && ! mouseButtonHeld && wheelCountdown < 0.0 && ! busy)
        {
            undoCountdown = groupingIntervalMs;
            return true;
        }

        return false;
    }

    int getUndoCountdown() const noexcept       { return undoCountdown; }
    double getWheelCountdown() const noexcept   { return wheelCountdown; }

private:
    int undoCountdown = groupingIntervalMs;
    double wheelCountdown = 0.0;
};
} // namespace murl
