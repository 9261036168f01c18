#pragma once

#include "platform/AlignedAllocator.h"

#include <type_traits>
#include <vector>

namespace murl
{
/** The flat form of a drawn multi-stage envelope, as the sound engine runs it.

    An envelope is a chain of stages. Stage 0 is the start point (its target is
    the start level, its duration is always 0); stage i >= 1 is a segment from
    the target of stage i - 1 to its own target, shaped by a cubic Bezier curve
    whose two inner control points are given in stage-relative coordinates.
    Each stage keeps its curve as ready-made polynomial coefficients and its
    per-sample advance, so running it costs one call of its step function per
    sample.

    A record is a value: copying it copies its stage array. Copy-assigning into
    a record whose array has room for the source's stages does not allocate, so
    the audio thread can take a fresh copy at note start into a record prepared
    in advance.

    Built and edited on the message thread (see MultiStageBezEnvVT); positioned
    with seek() and advanced with advance() (or the stage step functions) on
    the audio thread, where nothing here allocates, locks or throws.
*/
struct MultiStageBezEnv
{
    /** The three shapes a stage can take. */
    enum StageKind : int
    {
        hold = 0,   /**< keeps the previous target, jumps to its own at the stage's end */
        linear = 1, /**< straight line */
        bezier = 2  /**< cubic Bezier curve */
    };

    /** One flattened stage. Trivially copyable and 16-byte aligned so that stage
        arrays are copied with aligned moves. */
    struct alignas (16) Stage
    {
        /** A linear stage of 10 ms towards level 0 (control points on the
            diagonal, X(u) = Y(u) = u), advancing by a tenth per sample. */
        Stage() noexcept = default;

        /** Sets the curve from two clamped control points and chooses the kind
            (and with it the step function). Also restarts the stage (t = x = 0).
            Both x values 0 make a hold stage; points within 1e-5 of the
            diagonal a linear one; anything else a Bezier curve. */
        void setCurve (float newX1, float newY1, float newX2, float newY2) noexcept;

        /** X(u) and its derivative, in single precision, as the step uses them. */
        float curveX (float u) const noexcept { return ((ax * u + bx) * (u * u)) + cx * u; }
        float curveXSlope (float u) const noexcept { return ax3 * (u * u) + bx2 * u + cx; }
        /** Y(u), in single precision. */
        float curveY (float u) const noexcept { return ((ay * u + by) * u + cy) * u; }

        //==============================================================================
        /** Hold step: advances `x` by the increment (as float) and returns 0. */
        static float advanceHold (Stage& stage, double increment) noexcept
        {
            stage.x += static_cast<float> (increment);
            return 0.0f;
        }

        /** Linear step: returns `x` before the step (as float), then advances `x`
            by the increment (as float). */
        static float advanceLinear (Stage& stage, double increment) noexcept
        {
            const auto previous = static_cast<float> (stage.x);
            stage.x += static_cast<float> (increment);
            return previous;
        }

        /** Bezier step: advances `x` by the increment (in double), moves `t` by one
            Newton step towards X(t) = x, seeded with the old `t` plus the
            increment, and returns Y of the old `t` (so it lags one sample and is
            0 on the stage's first sample). No iteration, no clamping. */
        static float advanceBezier (Stage& stage, double increment) noexcept
        {
            stage.x += increment;

            const auto previousT = stage.t;
            const auto u = previousT + static_cast<float> (increment);
            const auto p = static_cast<float> (stage.x);
            stage.t = u - (stage.curveX (u) - p) / stage.curveXSlope (u);

            return stage.curveY (previousT);
        }

        /** Steps the stage by one sample with the given advance of `x`, by the
            step function of its kind, and returns the curve value (0 at the
            stage's start, towards 1 at its end). */
        float advanceByKind (double advanceOfX) noexcept
        {
            if (kind == bezier)
                return advanceBezier (*this, advanceOfX);

            return kind == linear ? advanceLinear (*this, advanceOfX) : advanceHold (*this, advanceOfX);
        }

        //==============================================================================
        int kind = linear; /**< a StageKind; chooses the step function */
        float x1 = 1.0f / 3.0f, y1 = 1.0f / 3.0f, x2 = 2.0f / 3.0f, y2 = 2.0f / 3.0f; /**< clamped control points */
        float ax = 0.0f, bx = 0.0f, cx = 1.0f;  /**< X(u) = ax u^3 + bx u^2 + cx u */
        float ax3 = 0.0f, bx2 = 0.0f;           /**< 3 ax and 2 bx, for X'(u) */
        float ay = 0.0f, by = 0.0f, cy = 1.0f;  /**< Y(u) = ay u^3 + by u^2 + cy u */
        float t = 0.0f;                         /**< curve parameter of a Bezier stage */
        double x = 0.0;                         /**< position in the stage: 0 at its start, 1 at its end */
        double durationMs = 10.0;               /**< length in milliseconds */
        double increment = 0.1;                 /**< advance of `x` per sample at rate 1 */
        double target = 0.0;                    /**< level at the stage's end */
    };

    static_assert (std::is_trivially_copyable_v<Stage>);
    static_assert (alignof (Stage) == 16 && sizeof (Stage) % 16 == 0);

    /** Stage storage: 16-byte aligned, as the stage records are. */
    using StageArray = std::vector<Stage, aligned_allocator<Stage, 16>>;

    //==============================================================================
    /** One stage of 0 ms at level 1 (a constant level of 1); room for 16 stages. */
    MultiStageBezEnv();

    /** Makes the stage array that of a new record: one stage of 0 ms at level 1.
        @throws std::bad_alloc */
    void setDefaultStages();

    /** Cuts the array or appends newly constructed stages (see Stage::Stage),
        whatever `sampleRate` is. Capacity grows by half (at least to `count`).
        @throws std::bad_alloc, or std::length_error for an impossible count */
    void setNumStages (int count);

    int getNumStages() const noexcept { return (int) stages.size(); }

    /** Flattens stage `index` (an existing stage): clamps the control points
        into the margins that keep X monotonic, picks the kind, computes the
        coefficients, stores duration and target, and sets the per-sample
        increment for `sampleRate` (1 for a duration that is not above 0, so a
        zero-length stage passes in one sample).
        @param durationMs  milliseconds (stage 0 is passed 0 by its callers)
        @param c1x,c1y,c2x,c2y  control points: x as a fraction of the duration,
                               y as a fraction of the way from the previous target */
    void setStage (int index, double durationMs, double target,
                   double c1x, double c1y, double c2x, double c2y) noexcept;

    /** Copies every field of `source` into this record without allocating: at
        most `maxStages` stages, and no more than the stage array has room for
        (the stages beyond are left out). For the audio thread's note start,
        whose record is given room in advance. */
    void copyWithinCapacity (const MultiStageBezEnv& source, int maxStages) noexcept;

    /** Sets `sampleRate` and recomputes every stage's increment for it, with
        the rule of setStage (a stage that is not longer than 0 ms passes in one
        sample at rate 1). Allocates nothing; audio thread safe. */
    void setSampleRate (double newSampleRate) noexcept;

    //==============================================================================
    /** Positions the envelope at a time in ms from its start and clears the
        release. Time 0 (or less, or NaN) starts stage 1, or leaves a one-stage
        envelope finished; a time at or after the end leaves it finished with
        `value` 1 and `lastStage` on the last stage. Audio thread safe. */
    void seek (double timeMs) noexcept;

    /** Runs one sample: steps the running stage with its increment times
        `rate`, stores the curve value in `value` and, when the stage has ended,
        moves to the next one (following the loop: while the note is held the end
        of `loopEnd` leads back to `loopStart` + 1; once released the end of
        `loopStart` leads to `loopEnd`), or finishes the envelope (`value` 1,
        `currentStage` -1). Does nothing but return `value` once finished.

        Returns the step's curve value; in the sample in which a stage ends it
        belongs to the ended stage, so combine it with `lastStage` as it was
        before the call (see getLevel). Audio thread safe; inline, since the
        render kernels run it for every sample. */
    float advance() noexcept
    {
        const auto numStages = getNumStages();

        if (currentStage < 0 || currentStage >= numStages)
            return value;

        auto& stage = stages[(std::size_t) currentStage];
        const auto curveValue = stage.advanceByKind (stage.increment * rate);
        value = curveValue;

        if (stage.x >= 1.0)
        {
            auto next = currentStage + 1;

            if (hasLoop())
            {
                if (currentStage == loopEnd && ! noteReleased)
                    next = loopStart + 1;
                else if (currentStage == loopStart && noteReleased)
                    next = loopEnd;
            }

            if (next >= numStages)
            {
                value = 1.0f;
                currentStage = -1;
            }
            else
            {
                currentStage = lastStage = next;
                stages[(std::size_t) next].t = 0.0f;
                stages[(std::size_t) next].x = 0.0;
            }
        }

        return curveValue;
    }

    /** The level for curve value `curveValue` on the segment of stage
        `levelStage`: the start level for stage 0 (or less), else the previous
        target plus the curve value times the rise to this target; single
        precision. Uses the stored targets. */
    float getLevel (int levelStage, float curveValue) const noexcept;

    /** True when 0 <= loopStart < loopEnd. */
    bool hasLoop() const noexcept { return 0 <= loopStart && loopStart < loopEnd; }

    //==============================================================================
    StageArray stages;
    bool followsPlaybackTime = false; /**< runs on playback time (the envelope node's "pitchtrack"); set by the engine */
    double sampleRate = 44100.0;      /**< the rate for which setStage computes increments */
    bool noteReleased = false;        /**< set by the audio side at note release; governs the loop */
    int currentStage = -1;            /**< the running stage, -1 when none */
    int lastStage = 0;                /**< the stage whose segment the level follows; kept after the end */
    int loopStart = -1, loopEnd = -1; /**< -1 when there is no loop */
    float value = 0.0f;               /**< curve value of the running stage; 1 once finished */
    double rate = 1.0;                /**< factor of every stage increment */
};
} // namespace murl
