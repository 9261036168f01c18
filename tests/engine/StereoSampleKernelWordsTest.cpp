/*
 * Checks the table of render words for two-channel samples against the mono table and against what
 * RenderMode::compose returns. The first test adds the twoChannels bit to the mono words; the
 * second composes a word for each combination of volume, modulation and filter variants. Both
 * compare sets, so a word missing from the table and a surplus one both fail.
 */
#include "engine/StereoSampleKernels.h"

#include "engine/MonoSampleKernels.h"
#include "engine/RenderMode.h"

#include <gtest/gtest.h>

#include <set>

namespace murl
{
namespace
{
    TEST (StereoSampleKernelWords, AreTheMonoWordsWithTheTwoChannelBit)
    {
        std::set<std::int32_t> expected;
        for (const auto word : monoSampleRenderWords)
            expected.insert (word | RenderMode::twoChannels);

        const std::set<std::int32_t> table (std::begin (stereoSampleRenderWords), std::end (stereoSampleRenderWords));
        EXPECT_EQ (std::size (stereoSampleRenderWords), 36u);
        EXPECT_EQ (table, expected);
    }

    TEST (StereoSampleKernelWords, NoteStartComposesThemForTwoChannelSamples)
    {
        // Volume envelope: real time, playback time, one stage. Modulation
        // envelope: unrouted, real time, playback time. Filter: none, without
        // envelope, envelope on real time, on playback time.
        struct Variant
        {
            int stages;
            bool playbackTime, routed;
        };
        // Three volume variants, three modulation variants and four filter choices make 36 rounds.
        // The table has 36 words as well, so two combinations that composed the same word would
        // leave one of them out and fail the final comparison.
        const Variant volumes[] = { { 3, false, false }, { 3, true, false }, { 1, true, false } };
        const Variant envelopes[] = { { 2, false, false }, { 2, false, true }, { 2, true, true } };
        const std::set<std::int32_t> table (std::begin (stereoSampleRenderWords), std::end (stereoSampleRenderWords));
        std::set<std::int32_t> composed;

        const auto envelope = [] (const Variant& v)
        {
            MultiStageBezEnv env;
            env.setNumStages (v.stages);
            env.followsPlaybackTime = v.playbackTime;
            return env;
        };

        for (const auto& volumeVariant : volumes)
            for (const auto& modulationVariant : envelopes)
                for (int filter = 0; filter < 4; ++filter)
                {
                    const auto volume = envelope (volumeVariant);
                    const auto modulation = envelope (modulationVariant);
                    // Filter 0 (none) and filter 1 (not routed) both take the first envelope,
                    // since neither routes it; filter 2 takes the real-time one and filter 3 the
                    // one on playback time.
                    const auto filterEnvelope = envelope (envelopes[filter == 0 ? 0 : filter - 1]);

                    RenderMode::Setup setup;
                    setup.kind = RenderMode::SourceKind::sample;
                    setup.twoChannels = true;
                    setup.volumeEnvelope = &volume;
                    setup.modulationEnvelope = &modulation;
                    setup.filterEnvelope = &filterEnvelope;
                    setup.modulationRouted = modulationVariant.routed;
                    setup.hasNoteFilter = filter > 0;
                    setup.filterRouted = filter > 1;

                    const auto word = RenderMode::compose (setup);
                    EXPECT_TRUE (table.count (word)) << std::hex << word;
                    composed.insert (word);
                }

        EXPECT_EQ (composed, table);
    }
} // namespace
} // namespace murl
