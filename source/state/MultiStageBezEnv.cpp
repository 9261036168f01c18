#include "state/MultiStageBezEnv.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
float toFiniteOrZero (double v) noexcept
{
    const auto f = static_cast<float> (v);
    return std::isnan (f) ? 0.0f : f;
}

// Advance per sample at rate 1. A stage without length passes in one sample.
double stageIncrement (double durationMs, double sampleRate) noexcept
{
    return durationMs > 0.0 ? 1000.0 / (durationMs * sampleRate) : 1.0;
}

// The curve parameter u with X(u) = p on a Bezier stage: Newton from u = p,
// then bisection when Newton stalls. Only positioning iterates; running a
// stage takes one Newton step per sample.
float solveCurveParameter (const MultiStageBezEnv::Stage& s, float p) noexcept
{
    constexpr float tolerance = 0.00001f;
    auto u = p;

    for (int i = 0; i < 8; ++i)
    {
        const auto error = s.curveX (u) - p;

        if (std::abs (error) < tolerance)
            return u;

        const auto slope = s.curveXSlope (u);

        if (std::abs (slope) < 0.000001f)
            break;

        u -= error / slope;
    }

    if (p < 0.0f)
        return 0.0f;

    if (p > 1.0f)
        return 1.0f;

    // X rises over 0..1 (the control-point margins see to that), so halving
    // converges; the cap only guards against a tolerance that rounding makes
    // unreachable.
    auto lo = 0.0f, hi = 1.0f;
    u = p;

    for (int i = 0; i < 64 && lo < hi; ++i)
    {
        const auto xu = s.curveX (u);

        if (std::abs (xu - p) < tolerance)
            break;

        if (p > xu)
            lo = u;
        else
            hi = u;

        u = (hi - lo) * 0.5f + lo;
    }

    return u;
}
} // namespace

//==============================================================================
void MultiStageBezEnv::Stage::setCurve (float newX1, float newY1, float newX2, float newY2) noexcept
{
    t = 0.0f;
    x = 0.0;
    x1 = newX1;
    y1 = newY1;
    x2 = newX2;
    y2 = newY2;

    cx = 3.0f * x1;
    bx = 3.0f * (x2 - x1) - cx;
    ax = 1.0f - cx - bx;
    ax3 = 3.0f * ax;
    bx2 = 2.0f * bx;
    cy = 3.0f * y1;
    by = 3.0f * (y2 - y1) - cy;
    ay = 1.0f - cy - by;

    if (x1 == 0.0f && x2 == 0.0f)
        kind = hold;
    else if (std::abs (x1 - y1) >= 0.00001f || std::abs (x2 - y2) >= 0.00001f)
        kind = bezier;
    else
        kind = linear;
}

//==============================================================================
MultiStageBezEnv::MultiStageBezEnv()
{
    stages.reserve (16);
    setDefaultStages();
}

void MultiStageBezEnv::setDefaultStages()
{
    setNumStages (1);
    setStage (0, 0.0, 1.0, 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
}

void MultiStageBezEnv::setNumStages (int count)
{
    const auto wanted = static_cast<std::size_t> (std::max (count, 0));

    if (wanted > stages.capacity())
        stages.reserve (std::max (wanted, stages.capacity() + stages.capacity() / 2));

    // Shrinking drops the cut stages, so growing again appends fresh ones.
    stages.resize (wanted);
}

void MultiStageBezEnv::setStage (int index, double durationMs, double target,
                                 double c1x, double c1y, double c2x, double c2y) noexcept
{
    if (! juce::isPositiveAndBelow (index, getNumStages()))
    {
        jassertfalse;
        return;
    }

    // Keeps the inner x control points away from the stage's ends, so X(u)
    // rises over the whole stage and the per-sample Newton step stays stable;
    // short stages (below 2.5 ms) get the wider margin.
    auto margin = 0.1f / static_cast<float> (durationMs);
    margin = std::isnan (margin) ? 0.04f : std::clamp (margin, 0.04f, 0.4f);

    auto& stage = stages[(std::size_t) index];

    if (c1x == 0.0 && c2x == 0.0)
        stage.setCurve (0.0f, 0.0f, 0.0f, 0.0f);
    else
        stage.setCurve (std::clamp (toFiniteOrZero (c1x), margin, 1.0f - margin),
                        std::clamp (toFiniteOrZero (c1y), 0.0f, 1.0f),
                        std::clamp (toFiniteOrZero (c2x), margin, 1.0f - margin),
                        std::clamp (toFiniteOrZero (c2y), 0.0f, 1.0f));

    stage.durationMs = durationMs;
    stage.target = target;
    stage.increment = stageIncrement (durationMs, sampleRate);
}

void MultiStageBezEnv::copyWithinCapacity (const MultiStageBezEnv& source, int maxStages) noexcept
{
    const auto count = std::min ({ source.stages.size(), stages.capacity(), (std::size_t) std::max (maxStages, 0) });
    stages.assign (source.stages.begin(), source.stages.begin() + (std::ptrdiff_t) count);

    followsPlaybackTime = source.followsPlaybackTime;
    sampleRate = source.sampleRate;
    noteReleased = source.noteReleased;
    currentStage = source.currentStage;
    lastStage = source.lastStage;
    loopStart = source.loopStart;
    loopEnd = source.loopEnd;
    value = source.value;
    rate = source.rate;
}

void MultiStageBezEnv::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    for (auto& stage : stages)
        stage.increment = stageIncrement (stage.durationMs, sampleRate);
}

//==============================================================================
void MultiStageBezEnv::seek (double timeMs) noexcept
{
    noteReleased = false;
    currentStage = -1;
    lastStage = 0;
    value = 0.0f;

    const auto numStages = getNumStages();

    // A start at or before 0 (or an unreadable time) runs the envelope from its
    // first segment.
    if (! (timeMs > 0.0))
    {
        if (numStages > 1)
        {
            currentStage = lastStage = 1;
            stages[1].t = 0.0f;
            stages[1].x = 0.0;
        }
        else
        {
            value = 1.0f;
        }

        return;
    }

    auto start = 0.0;

    for (int i = 0; i < numStages; ++i)
    {
        auto& stage = stages[(std::size_t) i];
        const auto end = start + (i == 0 ? 0.0 : stage.durationMs);

        if (end > timeMs)
        {
            currentStage = lastStage = i;
            stage.t = 0.0f;
            stage.x = (timeMs - start) / (end - start);

            if (stage.kind == bezier)
                stage.t = solveCurveParameter (stage, static_cast<float> (stage.x));

            return;
        }

        start = end;
    }

    // At or past the end: finished, holding the last stage's target.
    value = 1.0f;
    lastStage = std::max (0, numStages - 1);
}

float MultiStageBezEnv::getLevel (int levelStage, float curveValue) const noexcept
{
    const auto numStages = getNumStages();

    if (numStages == 0)
        return 0.0f;

    const auto k = (std::size_t) std::clamp (levelStage, 0, numStages - 1);

    if (k == 0)
        return static_cast<float> (stages[0].target);

    const auto previous = static_cast<float> (stages[k - 1].target);
    const auto own = static_cast<float> (stages[k].target);
    return (own - previous) * curveValue + previous;
}
} // namespace murl
