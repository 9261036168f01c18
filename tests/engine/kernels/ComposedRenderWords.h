#pragma once

#include "engine/voice/RenderMode.h"

#include <cstdint>
#include <set>

namespace drumvex3::test
{
/** Every render-mode word note start composes for `kind` (with
    `oscillatorType` and `twoChannels`) over all combinations of: a volume
    envelope of one or three stages, modulation and filter envelopes of one or
    two stages, each of the three on real or playback time, the modulation and
    filter envelopes routed or not, and a note filter or none. Every stage
    targets 0.5, so every envelope is active. */
inline std::set<std::int32_t> composedRenderWords (murl::RenderMode::SourceKind kind, int oscillatorType,
                                                   bool twoChannels)
{
    const auto envelope = [] (int numStages, bool playbackTime)
    {
        murl::MultiStageBezEnv env;
        env.setNumStages (numStages);
        for (auto& stage : env.stages)
            stage.target = 0.5;
        env.followsPlaybackTime = playbackTime;
        return env;
    };

    std::set<std::int32_t> words;
    for (int bits = 0; bits < 512; ++bits)
    {
        const auto flag = [bits] (int k) { return ((bits >> k) & 1) != 0; };
        const auto volume = envelope (flag (0) ? 3 : 1, flag (1));
        const auto modulation = envelope (flag (2) ? 2 : 1, flag (3));
        const auto filter = envelope (flag (4) ? 2 : 1, flag (5));

        murl::RenderMode::Setup setup;
        setup.kind = kind;
        setup.oscillatorType = oscillatorType;
        setup.twoChannels = twoChannels;
        setup.volumeEnvelope = &volume;
        setup.modulationEnvelope = &modulation;
        setup.filterEnvelope = &filter;
        setup.modulationRouted = flag (6);
        setup.filterRouted = flag (7);
        setup.hasNoteFilter = flag (8);
        words.insert (murl::RenderMode::compose (setup));
    }
    return words;
}
} // namespace drumvex3::test
