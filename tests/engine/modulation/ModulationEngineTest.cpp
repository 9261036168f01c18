/*
 * Drives a modulation engine through note starts and source pushes and checks the numbers that
 * reach its destinations. A route maps a source value into its min to max range; the outputs of
 * the routes on one target are summed into a raw value, which the destination converts by its
 * type. A note start loads the envelope runners first and then routes the rules against the source
 * table, while later changes come in through setSourceValue or the push of a route list. The last
 * tests cover storage: room is made ahead of the notes, and a note start has to manage with the
 * room it finds.
 */
#include "ModulationTestVoice.h"
#include "support/AllocationCounter.h"

#include "dsp/FastMath.h"
#include "state/TextAndNumberHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <thread>
#include <tuple>

using drumvex3::test::makeEnvelope;
using drumvex3::test::makeRule;
using drumvex3::test::ModulationTestVoice;
using Engine = murl::ModulationEngine;

namespace
{
// Targets of the routes of one note, in route order.
std::vector<int> routeTargets (const Engine& engine)
{
    std::vector<int> targets;
    for (const auto& route : engine.routes)
        targets.push_back (route.target);
    return targets;
}

// The first pair is only the start point, so this envelope has one timed stage, rising from 0 to 1
// in 10 ms.
const auto twoStages = makeEnvelope ({ { 0, 0.0 }, { 10, 1.0 } });
const auto constantEnvelope = makeEnvelope ({ { 0, 0.0 } });
} // namespace

//==============================================================================
TEST (ModulationDestination, RawValuesConvertByType)
{
    struct Case
    {
        int type;
        float base, raw, expected, tolerance;
    };

    // Gain reads the raw sum as decibels, pitch as semitones (-24 gives 2^-2 = 0.25) and speeds as
    // octaves (1 gives 2). Pan divides by 100. Levels add a hundredth of the sum to the base and
    // clamp to 0 to 1: 0.5 + 10 / 100 = 0.6, while 0.8 + 0.5 ends at 1. The filter values and the
    // types 7 and 700 pass through unchanged.
    const Case cases[] = {
        { Engine::gain, 0.0f, 0.0f, 1.0f, 0.0f },
        { Engine::gain, 0.0f, -6.0206f, 0.5f, 1e-5f },
        { Engine::pitch, 0.0f, 0.0f, 1.0f, 0.0f },
        { Engine::pitch, 0.0f, 12.0f, 2.0f, 1e-6f },
        { Engine::pitch, 0.0f, -24.0f, 0.25f, 1e-6f },
        { Engine::filterCutoff, 0.0f, 1.5f, 1.5f, 0.0f },
        { Engine::filterBandwidth, 0.0f, -0.25f, -0.25f, 0.0f },
        { Engine::filterGain, 0.0f, 3.0f, 3.0f, 0.0f },
        { Engine::pan, 0.0f, 50.0f, 0.5f, 0.0f },
        { Engine::pan, 0.0f, -100.0f, -1.0f, 0.0f },
        { Engine::volumeSpeed + 5, 0.0f, 1.0f, 2.0f, 1e-6f },
        { Engine::modulationSpeed, 0.0f, -1.0f, 0.5f, 1e-6f },
        { Engine::filterSpeed + 2, 0.0f, 0.0f, 1.0f, 0.0f },
        { Engine::volumeLevel, 0.8f, 50.0f, 1.0f, 0.0f },
        { Engine::modulationLevel + 1, 0.8f, -100.0f, 0.0f, 0.0f },
        { Engine::filterLevel + 3, 0.5f, 10.0f, 0.6f, 1e-7f },
        { 7, 0.0f, 4.5f, 4.5f, 0.0f },
        { 700, 0.0f, 250.0f, 250.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        murl::ModulationDestination d { c.type };
        // The base has to be in place before the raw value arrives, because the level types read
        // it during the conversion.
        d.base = c.base;
        d.setRawValue (c.raw);
        EXPECT_EQ (d.rawValue, c.raw) << "type " << c.type;
        EXPECT_NEAR (d.value, c.expected, c.tolerance) << "type " << c.type << " raw " << c.raw;
    }
}

TEST (ModulationDestination, ConvertsOnlyWhenTheSumChanges)
{
    murl::ModulationDestination d { Engine::pitch };
    d.setRawValue (12.0f);
    d.value = 42.0f; // marks whether the next call converts

    d.setRawValue (12.0f);
    EXPECT_EQ (d.value, 42.0f);

    d.setRawValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (d.value, 42.0f) << "a NaN compares as equal and changes nothing";
    EXPECT_EQ (d.rawValue, 12.0f);

    // A real change after the NaN still converts: 0 semitones give the factor 1, which replaces
    // the marker.
    d.setRawValue (0.0f);
    EXPECT_EQ (d.value, 1.0f);
}

TEST (ModulationDestination, LevelWithNaNBaseIsZero)
{
    murl::ModulationDestination d { Engine::volumeLevel };
    d.base = std::numeric_limits<float>::quiet_NaN();
    // The base was written directly and the raw sum has not changed, so setRawValue could skip the
    // conversion; refresh converts regardless. The clamp must turn the NaN into 0 and not hand it
    // on.
    d.refresh();
    EXPECT_EQ (d.value, 0.0f);
}

//==============================================================================
TEST (ModulationEngine, DestinationsWithoutRoutesHoldTheirNeutralValues)
{
    ModulationTestVoice voice;
    // Without routes the raw sum is 0 and each level destination shows its stage's own target,
    // limited to 1. That makes 0.25, 1 and 0.7 out of these three stages.
    const auto vol = makeEnvelope ({ { 0, 0.25 }, { 10, 1.5 }, { 10, 0.7 } });
    voice.startNote (vol, twoStages, constantEnvelope, {});

    EXPECT_TRUE (voice.engine.routes.empty());
    EXPECT_EQ (voice.gain.value, 1.0f);
    EXPECT_EQ (voice.pitch.value, 1.0f);
    EXPECT_EQ (voice.pan.value, 0.0f);
    EXPECT_EQ (voice.cutoff.value, 0.0f);
    EXPECT_EQ (voice.bandwidth.value, 0.0f);
    EXPECT_EQ (voice.filterGain.value, 0.0f);

    for (auto* runner : { &voice.volEnv, &voice.modEnv, &voice.filterEnv })
        for (const auto& d : runner->timeDests)
            EXPECT_EQ (d.value, 1.0f) << d.type;

    EXPECT_EQ (voice.volEnv.levelDests[0].value, 0.25f);
    EXPECT_EQ (voice.volEnv.levelDests[1].value, 1.0f) << "a base above 1 is clamped";
    EXPECT_EQ (voice.volEnv.levelDests[2].value, 0.7f);
    EXPECT_EQ (voice.modEnv.levelDests[1].value, 1.0f);
}

TEST (ModulationEngine, SpeedRulesMultiply)
{
    ModulationTestVoice voice;
    voice.sourceValues[Engine::levelAbsolute] = 1.0f;
    // Speeds are added as base-2 logarithms, so that a sum of routes acts as a product of factors.
    // With the source at 1 both rules give their max: log2 (2) + log2 (3) is about 2.585, and
    // 2^2.585 is 6.
    const std::vector rules { makeRule (Engine::levelAbsolute, Engine::volumeSpeed, 1.0f, 2.0f, "1"),
                              makeRule (Engine::levelAbsolute, Engine::volumeSpeed, 1.0f, 3.0f, "1") };
    voice.startNote (twoStages, twoStages, twoStages, rules);

    EXPECT_NEAR (voice.volEnv.timeDests[1].value, 6.0f, 6.0f * 2e-6f);
    // The index list "1" limits both rules to stage 1, so stage 0 keeps the neutral factor.
    EXPECT_EQ (voice.volEnv.timeDests[0].value, 1.0f);
    EXPECT_EQ (voice.engine.routes[0].min, 0.0f) << "routes carry the logarithm of the factor";
}

TEST (ModulationEngine, SpeedFactorsWithoutLogarithmCountAsTheSmallestSpeed)
{
    ModulationTestVoice voice;
    // Neither 0 nor -2 has a logarithm. Both ends of the route become -3 instead, which is the
    // factor 2^-3 = 0.125.
    const std::vector rules { makeRule (Engine::constant, Engine::modulationSpeed, 0.0f, -2.0f, "1") };
    voice.startNote (twoStages, twoStages, twoStages, rules);

    ASSERT_EQ (voice.engine.routes.size(), 1u);
    EXPECT_EQ (voice.engine.routes[0].min, -3.0f);
    EXPECT_EQ (voice.engine.routes[0].max, -3.0f);
    EXPECT_NEAR (voice.modEnv.timeDests[1].value, 0.125f, 1e-7f);
}

TEST (ModulationEngine, LevelRulesOffsetTheStageTargetAndClamp)
{
    // The stage target is 0.8 and the source is 1, so max counts in full as percent: 0.8 + 0.5 =
    // 1.3 clamps to 1, 0.8 - 1.0 clamps to 0, and 0.8 - 0.3 gives 0.5.
    for (const auto& [max, expected] : { std::pair { 50.0f, 1.0f }, std::pair { -100.0f, 0.0f }, std::pair { -30.0f, 0.5f } })
    {
        ModulationTestVoice voice;
        voice.sourceValues[Engine::levelRelative] = 1.0f;
        const auto vol = makeEnvelope ({ { 0, 0.0 }, { 10, 0.8 } });
        const std::vector rules { makeRule (Engine::levelRelative, Engine::volumeLevel, 0.0f, max, "1") };
        voice.startNote (vol, twoStages, twoStages, rules);

        EXPECT_NEAR (voice.volEnv.levelDests[1].value, expected, 1e-6f) << "max " << max;
        EXPECT_EQ (voice.volEnv.levelDests[0].value, 0.0f);
    }
}

TEST (ModulationEngine, StageRulesExpandOverTheirIndices)
{
    struct Case
    {
        const char* range;
        std::vector<int> targets;
    };

    const Case cases[] = {
        { "", { 400, 401, 402, 403 } }, // a voice always has four level destinations per envelope
        { "1,7", { 401 } },              // 7 has no destination: it and all above are dropped
        { "0-4, 6, 8", { 400, 401, 402, 403 } },
        { "2,1", { 401, 402 } },
    };

    for (const auto& c : cases)
    {
        ModulationTestVoice voice;
        const std::vector rules { makeRule (Engine::constant, Engine::volumeLevel, 10.0f, 20.0f, c.range) };
        voice.startNote (twoStages, twoStages, twoStages, rules);
        // A route's target is the base number plus the stage index, so index 1 of the volume
        // levels is 401. Routes come in ascending order even for "2,1", since setRange has already
        // sorted the indices.
        EXPECT_EQ (routeTargets (voice.engine), c.targets) << "range \"" << c.range << "\"";
    }
}

TEST (ModulationEngine, OtherTargetsMakeOneRouteAndSourceNoneNone)
{
    ModulationTestVoice voice;
    // Of these six rules only the constant one on the cutoff makes a route. Source none, the
    // sources 229 and -3, and target 8 are skipped. The index list "1,2" does not multiply the
    // cutoff rule, because only stage targets expand over indices.
    const std::vector rules { makeRule (Engine::none, Engine::pitch, 1.0f, 2.0f),
                              makeRule (Engine::none, Engine::volumeLevel, 1.0f, 2.0f),
                              makeRule (Engine::constant, Engine::filterCutoff, 1.5f, 4.0f, "1,2"),
                              makeRule (229, Engine::pan, 1.0f, 2.0f),
                              makeRule (-3, Engine::pan, 1.0f, 2.0f),
                              makeRule (Engine::constant, 8, 1.0f, 2.0f) };
    voice.startNote (twoStages, twoStages, twoStages, rules);

    ASSERT_EQ (routeTargets (voice.engine), std::vector<int> { Engine::filterCutoff });
    EXPECT_EQ (voice.cutoff.value, 1.5f) << "a const rule adds exactly its min";
    EXPECT_EQ (voice.pan.value, 0.0f);
}

TEST (ModulationEngine, SumsFollowRouteOrder)
{
    // 0.1, 0.3, 0.4 sum differently from the right; 0.1, 0.2, 0.3 check the plain case.
    for (const auto& [a, b, c] : { std::tuple { 0.1f, 0.2f, 0.3f }, std::tuple { 0.1f, 0.3f, 0.4f } })
    {
        ModulationTestVoice voice;
        const std::vector rules { makeRule (Engine::constant, Engine::filterCutoff, a, 0.0f),
                                  makeRule (Engine::constant, Engine::filterCutoff, b, 0.0f),
                                  makeRule (Engine::constant, Engine::filterCutoff, c, 0.0f) };
        voice.startNote (twoStages, twoStages, twoStages, rules);

        // The brackets matter: float addition is not associative, and the exact comparison below
        // holds only if the engine adds the outputs in route order.
        const auto leftToRight = (a + b) + c;
        EXPECT_EQ (voice.cutoff.rawValue, leftToRight) << a << " " << b << " " << c;
        EXPECT_EQ (voice.cutoff.value, leftToRight);

        // The same order when a push changes one of the outputs.
        voice.engine.routes[1].output = b;
        // A wrong sum is planted so that update has to rebuild it from the outputs of the three
        // routes. The output written above equals the old one, so the expected total stays the
        // same.
        voice.cutoff.rawValue = -1.0f;
        voice.cutoff.update();
        EXPECT_EQ (voice.cutoff.rawValue, leftToRight);
    }

    // Guards the test data: if both groupings gave the same float, the loop above could not detect
    // a changed order.
    EXPECT_NE ((0.1f + 0.3f) + 0.4f, 0.1f + (0.3f + 0.4f)) << "the second case must tell the orders apart";
}

TEST (ModulationEngine, FixedRoutesNeedANonzeroRange)
{
    ModulationTestVoice voice;
    voice.sourceValues[Engine::levelAbsolute] = 0.5f;

    // Entries 4 to 6 keep their defaults and, like entry 1 with its empty range, produce no route.
    // The target list below therefore has three members.
    std::vector<murl::ModulationRoute> fixed (7);
    // Half of the way from -12 to 0 dB is -6 dB, the value checked through the gain below.
    fixed[0] = { Engine::levelAbsolute, Engine::gain, -12.0f, 0.0f };
    fixed[1] = { Engine::randomPerEvent, Engine::pitch, 0.0f, 0.0f }; // no range: no route
    fixed[2] = { Engine::modulationEnvelope, Engine::pitch, 0.0f, 12.0f };
    fixed[3] = { Engine::filterEnvelope, Engine::filterCutoff, 0.0f, -2.0f };
    voice.startNote (twoStages, twoStages, twoStages, {}, fixed);

    EXPECT_EQ (routeTargets (voice.engine), (std::vector<int> { Engine::gain, Engine::pitch, Engine::filterCutoff }));
    EXPECT_NEAR (voice.gain.value, murl::fastDbToGain (-6.0f), 1e-7f);
    // Routes fed by an envelope are also entered in the list for that source, so a push can reach
    // them without a search through all routes.
    ASSERT_EQ (voice.modEnvRoutes.routes.size(), 1);
    ASSERT_EQ (voice.filterEnvRoutes.routes.size(), 1);
    EXPECT_EQ (voice.modEnvRoutes.routes[0].target, Engine::pitch);

    // The kernels' push of the envelope sources goes through the lists.
    voice.modEnvRoutes.push (0.5f);
    // Half of 12 semitones is 6, and 2^(6 / 12) is the square root of 2.
    EXPECT_NEAR (voice.pitch.value, std::sqrt (2.0f), 1e-6f);
    voice.filterEnvRoutes.push (1.0f);
    EXPECT_EQ (voice.cutoff.value, -2.0f);
}

TEST (ModulationEngine, ALevelRouteOfALiveInputSoundIsRouted)
{
    ModulationTestVoice voice;
    voice.sourceValues[Engine::levelAbsolute] = 1.0f;
    const murl::ModulationRoute levelRoute { Engine::levelAbsolute, Engine::gain, -20.0f, 6.0206f };

    Engine::NoteConfiguration configuration;
    configuration.levelRoute = &levelRoute;
    // The route comes from levelRoute alone: no rules are set and the three runners are null,
    // which routeNote has to accept. A source value of 1 selects the max, and 6.0206 dB is a gain
    // of 2.
    voice.engine.routeNote (configuration, voice.sourceValues.data(), voice.random, { nullptr, nullptr, nullptr });

    EXPECT_NEAR (voice.gain.value, 2.0f, 1e-5f);
}

TEST (ModulationEngine, RepeatedPushesStopAtTheFirstRouteThatHoldsTheValue)
{
    ModulationTestVoice voice;
    const auto cc7 = Engine::midiControllerBase + 7;
    const std::vector rules { makeRule (cc7, Engine::pan, 0.0f, 100.0f), makeRule (cc7, Engine::filterGain, 0.0f, 6.0f) };
    voice.startNote (twoStages, twoStages, twoStages, rules);
    EXPECT_EQ (voice.pan.value, 0.0f);

    // One push serves both routes of this controller: pan gets 25 / 100 = 0.25 and the filter gain
    // 0.25 * 6 = 1.5.
    voice.engine.setSourceValue (cc7, 0.25f);
    EXPECT_EQ (voice.pan.value, 0.25f) << "a controller change reaches a sounding voice at once";
    EXPECT_EQ (voice.filterGain.value, 1.5f);

    // An update would re-sum and restore these; a stopped push leaves them.
    voice.pan.rawValue = voice.filterGain.rawValue = 99.0f;
    voice.engine.setSourceValue (cc7, 0.25f);
    EXPECT_EQ (voice.pan.rawValue, 99.0f);
    EXPECT_EQ (voice.filterGain.rawValue, 99.0f);

    voice.engine.setSourceValue (cc7, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (voice.pan.rawValue, 99.0f) << "a NaN push changes nothing";

    // A new value passes the stop, and both sums are built again from the route outputs, so the
    // planted 99 is gone.
    voice.engine.setSourceValue (cc7, 1.0f);
    EXPECT_EQ (voice.pan.value, 1.0f);
    EXPECT_EQ (voice.filterGain.value, 6.0f);
}

TEST (ModulationEngine, RandomSources)
{
    ModulationTestVoice voice;
    const std::vector rules { makeRule (Engine::randomPerRoute, Engine::pitch, 0.0f, 1.0f),
                              makeRule (Engine::randomPerRoute, Engine::pitch, 0.0f, 10.0f),
                              makeRule (Engine::randomPerLayer, Engine::pan, 0.0f, 100.0f) };
    voice.startNote (twoStages, twoStages, twoStages, rules);

    // The same draws as the engine: one per source-12 route in order, then the layer's.
    murl::SharedRandom expected { 1234 };
    // The declarators are initialised from left to right, so r1, r2 and r3 are the first, second
    // and third draw.
    const auto r1 = expected.nextFloat(), r2 = expected.nextFloat(), r3 = expected.nextFloat();
    const auto& routes = voice.engine.routes;
    ASSERT_EQ (routes.size(), 3u);
    EXPECT_EQ (routes[0].randomValue, r1);
    EXPECT_EQ (routes[1].randomValue, r2);
    EXPECT_NE (r1, r2);
    EXPECT_EQ (voice.pitch.rawValue, r1 + 10.0f * r2);
    // The conversion is written out because scaling by 100 and then by 0.01 can round to a float
    // slightly different from r3.
    EXPECT_EQ (voice.pan.value, r3 * 100.0f * 0.01f);

    voice.engine.setSourceValue (Engine::randomPerRoute, 0.5f);
    EXPECT_EQ (routes[0].sourceValue, r1) << "routes of source 12 keep their own value";
    EXPECT_EQ (voice.pitch.rawValue, r1 + 10.0f * r2);
}

TEST (ModulationEngine, NotesReadTheSourceTableWhenTheyStart)
{
    ModulationTestVoice voice;
    const std::vector rules { makeRule (Engine::midiPitch, Engine::pitch, 0.0f, 12.0f) };
    voice.sourceValues[Engine::midiPitch] = 0.5f;
    voice.startNote (twoStages, twoStages, twoStages, rules);
    const auto first = voice.pitch.value;
    EXPECT_NEAR (first, std::sqrt (2.0f), 1e-6f);

    voice.sourceValues[Engine::midiPitch] = 1.0f; // stored only: the sounding note keeps its value
    EXPECT_EQ (voice.pitch.value, first);

    // The new note reads the table again and finds 1, which is 12 semitones and so the factor 2.
    voice.startNote (twoStages, twoStages, twoStages, rules);
    EXPECT_NEAR (voice.pitch.value, 2.0f, 1e-6f);
}

TEST (ModulationEngine, LevelBasesFollowEachNotesEnvelopes)
{
    ModulationTestVoice voice;
    const auto three = makeEnvelope ({ { 0, 0.1 }, { 10, 0.9 }, { 10, 0.3 } });
    voice.startNote (three, twoStages, twoStages, {});
    EXPECT_FLOAT_EQ (voice.volEnv.levelDests[2].value, 0.3f);

    // Two stages follow three: bases 0 and 1 are overwritten, while index 2 still holds the 0.3 of
    // the first note.
    voice.startNote (makeEnvelope ({ { 0, 0.5 }, { 10, 0.6 } }), twoStages, twoStages, {});
    EXPECT_FLOAT_EQ (voice.volEnv.levelDests[0].value, 0.5f);
    EXPECT_FLOAT_EQ (voice.volEnv.levelDests[1].value, 0.6f);
    EXPECT_FLOAT_EQ (voice.volEnv.levelDests[2].value, 0.3f) << "beyond the stage count the base is kept";
}

//==============================================================================
TEST (ModulationEngine, RoutingAndPushingLongEnvelopesAllocateNothingOnceRoomIsMade)
{
    ModulationTestVoice voice;
    murl::MultiStageBezEnv longEnvelope;
    longEnvelope.setNumStages (40);
    // Even stages aim at 0.25 and odd ones at 0.75, which is why level destination 39 reads 0.75
    // below.
    for (int i = 0; i < 40; ++i)
        longEnvelope.setStage (i, i == 0 ? 0.0 : 5.0, (i % 2) * 0.5 + 0.25, 0.25, 0.4, 0.75, 0.75);

    const std::vector rules { makeRule (Engine::levelAbsolute, Engine::volumeSpeed, 0.5f, 2.0f),
                              makeRule (Engine::randomPerRoute, Engine::filterLevel, -10.0f, 10.0f),
                              makeRule (Engine::modulationEnvelope, Engine::volumeLevel, 0.0f, 20.0f, "1,3-7,39"),
                              makeRule (Engine::midiControllerBase + 1, Engine::pitch, -1.0f, 1.0f) };
    std::vector<murl::ModulationRoute> fixed (7);
    fixed[5] = { Engine::filterEnvelope, Engine::filterCutoff, 0.0f, 3.0f };
    fixed[6] = { Engine::modulationEnvelope, Engine::pitch, 0.0f, 12.0f };

    voice.makeRoom (40, rules); // the message thread, when the sound is published

    EXPECT_NO_ALLOCATION (voice.startNote (longEnvelope, longEnvelope, longEnvelope, rules, fixed));
    ASSERT_EQ (voice.volEnv.env.getNumStages(), 40);
    // The parts are 40 volume speeds, 41 filter levels (one more than there are stages), the 7
    // indices of "1,3-7,39", the pitch rule and the two fixed routes, 91 in all.
    EXPECT_EQ (voice.engine.routes.size(), 40u + 41u + 7u + 1u + 2u);
    EXPECT_FLOAT_EQ (voice.volEnv.levelDests[39].value, 0.75f);

    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 2000; ++i)
        {
            // One pass follows the order of a control step: advance the envelope at the current
            // rate, push its value to the routes, and only then read the stage speed as the rate
            // of the next pass.
            const auto shape = voice.modEnv.step (voice.modEnv.env.rate);
            voice.modEnvRoutes.push (voice.modEnv.value (shape));
            voice.modEnv.env.rate = voice.modEnv.stageSpeed();
            // The value differs from one pass to the next, so from the second pass on the push is
            // not cut short by a route that already holds it.
            voice.engine.setSourceValue (Engine::midiControllerBase + 1, (float) (i % 7) / 7.0f);
        }
    });
    EXPECT_NE (voice.pitch.value, 1.0f);

    // A second note on the same room allocates nothing either.
    EXPECT_NO_ALLOCATION (voice.startNote (longEnvelope, longEnvelope, longEnvelope, rules, fixed));
    voice.engine.collectGarbage();
}

TEST (ModulationEngine, WithoutRoomLongEnvelopesAreCutInsteadOfAllocating)
{
    ModulationTestVoice voice;
    murl::MultiStageBezEnv longEnvelope;
    longEnvelope.setNumStages (40);
    // There are more rules than the voice has room for, and makeRoom is left out on purpose for
    // this case.
    std::vector<murl::ModulationRule> rules (80, makeRule (Engine::constant, Engine::pan, 1.0f, 1.0f));

    EXPECT_NO_ALLOCATION (voice.startNote (longEnvelope, longEnvelope, longEnvelope, rules));
    EXPECT_EQ (voice.volEnv.env.getNumStages(), 3) << "four level destinations cover three stages";
    // Routing ends when the reserved storage is full; the remaining rules are dropped and the
    // vector does not grow.
    EXPECT_EQ (voice.engine.routes.size(), voice.engine.routes.capacity());
    EXPECT_LT (voice.engine.routes.size(), rules.size());
}

TEST (ModulationEngine, RoutesNeededCoversEveryExpansion)
{
    const std::vector rules { makeRule (1, Engine::volumeSpeed, 1.0f, 2.0f),
                              makeRule (1, Engine::filterLevel, 1.0f, 2.0f, "1,2"),
                              makeRule (1, Engine::pitch, 1.0f, 2.0f) };
    // The pitch rule counts 1 and the rule with two indices counts 2. The rule without indices
    // counts one more than the slots, 11 for 10, which also covers level targets. The other 8 come
    // from none of the three rules.
    EXPECT_EQ (Engine::routesNeeded (rules, 10), 8 + 11 + 2 + 1);
}

TEST (ModulationEngine, RoomGrowsWhileNotesStartOnAnotherThread)
{
    ModulationTestVoice voice;
    // Envelopes and rules are complete before the thread starts and are only read while it runs,
    // so they need no lock.
    std::vector<murl::MultiStageBezEnv> envelopes;
    for (int n = 1; n <= 48; ++n)
        envelopes.push_back (makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 } }));
    // Entry n has n + 1 stages, so the note starts on the other thread run through all lengths
    // from 1 to 48, whether or not there is room for them yet.
    for (int n = 0; n < 48; ++n)
        envelopes[(std::size_t) n].setNumStages (n + 1);

    const std::vector rules { makeRule (Engine::constant, Engine::volumeLevel, 1.0f, 1.0f),
                              makeRule (Engine::constant, Engine::modulationSpeed, 2.0f, 2.0f) };
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! done.load (std::memory_order_acquire); ++i)
        {
            const auto& env = envelopes[(std::size_t) (i % 48)];
            voice.startNote (env, env, env, rules);
            const auto shape = voice.volEnv.step (voice.volEnv.stageSpeed());
            voice.volEnv.value (shape);
        }
    });

    // Begins at 4 because the voice's initial four level destinations already cover three stages.
    for (int n = 4; n <= 48; ++n)
    {
        voice.makeRoom (n, rules);
        std::this_thread::yield();
    }

    done.store (true, std::memory_order_release);
    // The join has to come before the code below, which collects garbage and starts a note from
    // this thread; both would otherwise overlap with note starts on the other one.
    audio.join();

    voice.engine.collectGarbage();
    for (auto* runner : { &voice.volEnv, &voice.modEnv, &voice.filterEnv })
        runner->collectGarbage();

    voice.startNote (envelopes.back(), envelopes.back(), envelopes.back(), rules);
    EXPECT_EQ (voice.volEnv.env.getNumStages(), 48);
    // With full room nothing is cut: 49 level routes for 48 stages, plus 48 speed routes.
    EXPECT_EQ (voice.engine.routes.size(), 49u + 48u);
    // A constant source adds the route's min, here log2 (2) = 1, and the last stage turns it back
    // into the factor 2.
    EXPECT_NEAR (voice.modEnv.timeDests[47].value, 2.0f, 1e-6f);
}
