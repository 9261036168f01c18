/*
 * Defines the product's shared parameter ranges as constants that are built during static
 * initialisation. Plain ranges and text lists are constructed directly, while those that need a
 * grid, fixed texts or a default go through finishRange, which fills a temporary and returns it to
 * initialise the constant. Objects in this unit are initialised from top to bottom, so whatever a
 * range uses while being built must be defined above it.
 */
#include "state/ranges/ProductParameterRanges.h"

#include "state/ranges/ParameterRangeSetup.h"

using murl::finishRange;
using murl::ParameterRange;
using murl::ParameterRangeLog;
using murl::ParameterRangePan;
using murl::ParameterRangePower;
using murl::ParameterRangePowerSym;
using murl::ParameterRangeStrings;

namespace
{
// Must stay above the ranges that use it as a fixed text: further down, it would still be
// unconstructed when they copy it.
const juce::String off ("off");

/** The whole numbers from `first` to `last` (either direction), as grid values. */
std::vector<float> steps (int first, int last)
{
    std::vector<float> values;
    // The end test follows the push, so `last` is included and equal arguments give one value:
    // steps (-1, -3) gives -1, -2, -3.
    for (int v = first;; v += (last >= first ? 1 : -1))
    {
        values.push_back ((float) v);
        if (v == last)
            break;
    }
    return values;
}

std::vector<float> concatenated (std::vector<float> a, const std::vector<float>& b)
{
    // `a` is taken by value, so the caller's vector stays as it was and a temporary can be moved
    // in without a copy.
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// The header's extern declarations give these constants external linkage; a namespace-scope const
// without one would be private to this unit. The order of the texts fixes the values (here "frz"
// is 0 and "fast" is 3), so inserting or reordering entries changes what a stored number means.
const ParameterRangeStrings analyzerDecayRange ({ "frz", "slow", "med", "fast" });
// A typed "8" equals no entry and so selects the first one containing it, "8k", which is value 1.
const ParameterRangeStrings analyzerResolutionRange ({ "4k", "8k", "16k" });
const ParameterRangeStrings passFilterTypeRange ({ "Off", "LP", "BP", "HP" });
// With "off" at index 0, each group's value equals the number in its text.
const ParameterRangeStrings chokeGroupRange ({ "off", "1", "2", "3", "4", "5", "6", "7", "8" });

const ParameterRange thresholdRange (-100.0f, 20.0f, "dB");
const ParameterRange displayTimeRange (-10.0f, 0.0f, "sec");

// Exponent 3 spreads the short times: the middle position gives 0.5^3 * 499 + 1, about 63 ms,
// instead of 250 ms.
const ParameterRangePower holdTimeRange = finishRange (ParameterRangePower (1.0f, 500.0f, "ms", 3.0f),
                                                       { { 1.0f, 20.0f, 100.0f, 500.0f }, { 5.0f, 10.0f, 50.0f, 200.0f, 300.0f, 400.0f }, {} },
                                                       {}, 20.0f);

const ParameterRange semitone12Range (-12.0f, 12.0f, "st");

// Inverted: position 0 is 40 dB, which the trigger stage treats as off.
const ParameterRange retriggerLevelRange = finishRange (ParameterRange (40.0f, 1.0f, "dB"),
                                                        { { 40.0f, 1.0f }, { 10.0f, 20.0f, 30.0f }, {} },
                                                        { { 40.0f, off } }, 40.0f);

// The fixed text belongs to the value 0; the default of 3 dB leaves hysteresis switched on.
const ParameterRange hysteresisRange = finishRange (ParameterRange (0.0f, 24.0f, "dB"),
                                                    { { 0.0f, 24.0f }, { 6.0f, 12.0f, 18.0f }, { 3.0f, 9.0f, 15.0f, 21.0f } },
                                                    { { 0.0f, off } }, 3.0f);

// The travel is linear, so the default 0 dB sits at 60 / 96 = 0.625, not in the middle.
const ParameterRange layerGainRange = finishRange (ParameterRange (-60.0f, 36.0f, "dB"),
                                                   { { -60.0f, 0.0f, 36.0f },
                                                     { -36.0f, -48.0f, 12.0f, 24.0f, -12.0f, -24.0f },
                                                     { 6.0f, 18.0f, 30.0f, -6.0f, -18.0f, -30.0f } },
                                                   {}, 0.0f);

// The last grid field asks for mirroring, so only the values from 0 upwards are listed here.
const ParameterRange pitchRange = finishRange (ParameterRange (-12.0f, 12.0f, "st"),
                                               { { 0.0f, 12.0f }, {}, steps (1, 11), true },
                                               {}, 0.0f);

// The range has no positive side to mirror, so its grid is written out. The two runs leave out
// -12, which is already a major value.
const ParameterRange pitchDownRange = finishRange (ParameterRange (-24.0f, 0.0f, "st"),
                                                   { { 0.0f, -12.0f, -24.0f }, {}, concatenated (steps (-1, -11), steps (-13, -23)) },
                                                   {}, 0.0f);

const ParameterRangePan panRange = finishRange (ParameterRangePan (-100.0f, 100.0f, {}),
                                                { { 0.0f, 100.0f }, { 50.0f }, { 25.0f, 75.0f }, true },
                                                {}, 0.0f);

// Exponent 4 gives very short fades room: 1 ms sits at (1 / 500)^(1/4), about 0.21 of the travel.
const ParameterRangePower fadeTimeRange = finishRange (ParameterRangePower (0.0f, 500.0f, "ms", 4.0f),
                                                       { { 0.0f, 1.0f, 500.0f }, { 0.1f, 10.0f, 100.0f }, { 0.5f, 5.0f, 50.0f } },
                                                       { { 0.0f, off } }, 0.0f);

// An exponent below 1 favours the loud end: 0 dB is 0.8 of the span and sits at 0.8^2 = 0.64, so
// the top 20 dB take over a third of the travel.
const ParameterRangePower levelRange = finishRange (ParameterRangePower (-80.0f, 20.0f, "dB", 0.5f),
                                                    { { -80.0f, 0.0f, 20.0f }, { -60.0f, -50.0f, -40.0f, -30.0f, -20.0f, -10.0f, 10.0f }, {} },
                                                    { { -80.0f, off } }, 0.0f);

// The middle position gives 0.25 * 59 + 1 = 15.75 dB.
const ParameterRangePower envAmountGainRange = finishRange (ParameterRangePower (1.0f, 60.0f, "dB", 2.0f),
                                                            { { 1.0f, 10.0f, 30.0f, 60.0f }, { 5.0f, 20.0f, 40.0f }, { 2.0f, 50.0f } },
                                                            {}, 0.0f);

const ParameterRangePower envAmountPitchRange = finishRange (ParameterRangePower (0.1f, 48.0f, "st", 2.0f),
                                                             { { 1.0f, 12.0f, 24.0f, 48.0f }, { 2.0f, 7.0f, 36.0f }, {} },
                                                             {}, 0.0f);

const ParameterRangePower envAmountFilterRange = finishRange (ParameterRangePower (0.1f, 4.0f, "oct", 2.0f),
                                                              { { 0.0f, 1.0f, 2.0f, 4.0f }, { 0.5f, 3.0f }, {} },
                                                              {}, 0.0f);

const ParameterRange envAmountPanRange = finishRange (ParameterRange (10.0f, 100.0f, {}),
                                                      { { 10.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, {} },
                                                      {}, 0.0f);

// The logarithms of the ends are -3 and 3, so factor 1 sits exactly in the middle and each
// doubling takes a sixth of the travel.
const ParameterRangeLog envSpeedFactorRange = finishRange (ParameterRangeLog (0.125f, 8.0f, "x"),
                                                           { { 0.125f, 1.0f, 8.0f }, { 0.5f, 0.25f, 2.0f, 4.0f }, {} },
                                                           {}, 0.0f);

const ParameterRangePowerSym modRuleGainRange = finishRange (ParameterRangePowerSym (-60.0f, 60.0f, "dB", 0.0f, 2.0f),
                                                             { { 0.0f, 10.0f, 60.0f }, { 5.0f, 30.0f }, { 2.0f, 20.0f, 40.0f, 50.0f }, true },
                                                             {}, 0.0f);

// An octave up, 12 st, sits at 0.5 + 0.5 * sqrt (12 / 48) = 0.75.
const ParameterRangePowerSym modRulePitchRange = finishRange (ParameterRangePowerSym (-48.0f, 48.0f, "st", 0.0f, 2.0f),
                                                              { { 0.0f, 12.0f, 24.0f, 48.0f }, { 2.0f, 36.0f }, { 7.0f }, true },
                                                              {}, 0.0f);

// One octave also sits at 0.75 here, since 1 / 4 equals 12 / 48; the pitch and filter ranges
// therefore agree in travel per octave.
const ParameterRangePowerSym modRuleFilterRange = finishRange (ParameterRangePowerSym (-4.0f, 4.0f, "oct", 0.0f, 2.0f),
                                                               { { 0.0f, 1.0f, 4.0f }, { 0.5f, 2.0f }, { 3.0f }, true },
                                                               {}, 0.0f);

const ParameterRange modRulePanRange = finishRange (ParameterRange (-100.0f, 100.0f, {}),
                                                    { { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, {}, true },
                                                    {}, 0.0f);

// A typed "rand" selects "Random", the first entry containing it; "RandNR" needs at least "randn".
const ParameterRangeStrings sampleGroupModeRange ({ "Random", "RandNR", "Seq", "Stack" });
const ParameterRangeStrings defaultStorageRange ({ "internal/preset", "external/file" });

// Binding a reference to an object is a constant initialisation: the aliases
// are usable from any static initialiser, whatever the order of the units.
namespace murl::pr
{
// The aliases are references, not copies, so both names share one object with the same grid and
// default.
const ParameterRangePowerSym& semitonesSym48 = ::modRulePitchRange;
const ParameterRangePowerSym& octavesSym4 = ::modRuleFilterRange;
} // namespace murl::pr
