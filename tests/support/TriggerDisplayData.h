#pragma once

#include "dsp/FastMath.h"
#include "dsp/analysis/MinMaxPoint.h"
#include "trigger/DetectorDisplayEvent.h"
#include "platform/LocatedDataCollector.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"

#include <cmath>
#include <vector>

namespace drumvex3::test
{
/** Writes display data as the processor's timer publishes it: the display
    clock ("timestamp"), the signal blob and the events blob under "trig". */
inline void publishTriggerData (Drumvex3AudioProcessor& processor, double now, const std::vector<murl::MinMaxPoint>& points,
                                const std::vector<murl::DetectorDisplayEvent>& events)
{
    processor.getParamsTree().setProperty (murl::ids::timestamp, now, nullptr);
    auto trig = processor.getTrigTree();
    trig.getChildWithName (murl::ids::pretrigsignal).setProperty (murl::ids::vd, murl::toDisplayBlob (points), nullptr);
    trig.getChildWithName (murl::ids::events).setProperty (murl::ids::vd, murl::toDisplayBlob (events), nullptr);
}

/** Five seconds of a drum track's detector level up to `now`, one point per
    10 ms: hits at 0.4 s intervals with falling peaks and a slow decay over a
    low noise floor; the hits, a retrigger, a MIDI hit and beat-grid marks as
    events. For pictures a person looks at. */
inline void publishSyntheticDrumTrack (Drumvex3AudioProcessor& processor, double now)
{
    std::vector<murl::MinMaxPoint> points;
    std::vector<murl::DetectorDisplayEvent> events;
    const float peaks[] = { -6.0f, -18.0f, -10.0f, -28.0f, -3.0f, -14.0f, -22.0f, -8.0f, -12.0f, -34.0f, -5.0f, -16.0f };

    for (int i = 0; i <= 500; ++i)
    {
        const auto t = now - 5.0 + i * 0.01;
        const auto sinceStart = t - (now - 5.0);
        const auto hit = (int) (sinceStart / 0.4);
        const auto age = sinceStart - hit * 0.4;
        const auto level = murl::fastDbToGain (peaks[hit % 12]) * (float) std::exp (-age * 9.0) + 0.004f;
        points.push_back ({ t, level * 0.35f, level });
    }

    for (int hit = 0; hit * 0.4 < 5.0; ++hit)
    {
        const auto kind = hit == 5 ? murl::DetectorDisplayEvent::retrigger
                        : (hit == 9 ? murl::DetectorDisplayEvent::midiHit : murl::DetectorDisplayEvent::detectedHit);
        if (peaks[hit % 12] > -40.0f || kind == murl::DetectorDisplayEvent::midiHit)
            events.push_back ({ now - 5.0 + hit * 0.4 + 0.002, kind, murl::fastDbToGain (peaks[hit % 12]), 0.05f, 0.0f });
    }
    for (int beat = 0; beat * 0.25 < 5.0; ++beat)
        events.push_back ({ now - 5.0 + beat * 0.25, murl::DetectorDisplayEvent::gridMark, beat % 4 == 0 ? 1.0f : 0.0f, 0.0f, 0.0f });

    publishTriggerData (processor, now, points, events);
}
} // namespace drumvex3::test
