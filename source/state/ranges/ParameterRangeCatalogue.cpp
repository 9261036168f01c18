/*
 * Builds the shared ranges as namespace-level constants. Each range goes through finishRange as a
 * temporary, together with its grid, its fixed texts and its default value. The grid braces hold
 * the major, medium and minor marks in that order, and a closing true adds the negated marks. The
 * helpers come first because the ranges read them while they are being built. The extern
 * declarations in the included header give these const objects external linkage; without them each
 * would be private to this translation unit.
 */
#include "state/ranges/ParameterRangeCatalogue.h"

#include "state/ranges/ParameterRangeSetup.h"
#include "state/TextAndNumberHelpers.h"

#include <cmath>

// Defined in one translation unit, so that they are built in this order when
// the module loads.
namespace murl::pr
{
namespace
{
    /** k times the level step of a doubling of power, 10 log10(2) dB, as the nearest float. */
    float powerDoublings (double k)
    {
        // The product is formed in double and rounded to float once, so equal k gives the
        // identical float wherever it is used. For example, k = -2 gives about -6.02 and k = 16
        // about 48.16.
        return (float) (k * 10.0 * std::log10 (2.0));
    }

    // Must stay above the ranges that use it: objects in one translation unit are constructed from
    // top to bottom, and a range built earlier would read an unconstructed string.
    const juce::String off ("off");
    // The infinity sign is three UTF-8 bytes, so it goes through CharPointer_UTF8; the plain char
    // constructor of juce::String expects ASCII.
    const juce::String minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
} // namespace

// Has no grid, so a search for the nearest mark returns the value itself at level 2.
const ParameterRangeOnOff onOff = finishRange (ParameterRangeOnOff (0.0f, 1.0f, {}), {}, {}, 0.0f);

const ParameterRange zeroToOne = finishRange (ParameterRange (0.0f, 1.0f, {}),
                                              { { 0.0f, 0.5f, 1.0f }, { 0.25f, 0.75f }, { 0.125f, 0.375f, 0.625f, 0.875f } },
                                              {}, 0.0f);

// Only non-negative marks are listed. Mirroring appends -1, -0.5, -0.25 and -0.75 but not a second
// 0, as zero is never negated.
const ParameterRange minusOneToOne = finishRange (ParameterRange (-1.0f, 1.0f, {}),
                                                  { { 0.0f, 1.0f }, { 0.5f }, { 0.25f, 0.75f }, true },
                                                  {}, 0.0f);

// A lambda builds this range because the hook has to be set on a non-const object before the
// result becomes the constant.
const ParameterRange percent = []
{
    auto range = finishRange (ParameterRange (0.0f, 100.0f, "%"),
                              { { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, { 12.5f, 37.5f, 62.5f, 87.5f } },
                              {}, 0.0f);
    // Knobs show two digits; host and typed texts keep the standard three.
    range.setDisplayTextHook ([] (float value) { return juce::String (formatNumber (value, 2, true, false)); });
    return range;
}();

const ParameterRange percentBipolar = finishRange (ParameterRange (-100.0f, 100.0f, "%"),
                                                   { { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, { 12.5f, 37.5f, 62.5f, 87.5f }, true },
                                                   {}, 0.0f);

// Fixed texts match by position with a tolerance of 0.001, so values just above zero also show
// "off": 0.1 lies at position 0.0005.
const ParameterRange percent200 = finishRange (ParameterRange (0.0f, 200.0f, "%"),
                                               { { 0.0f, 100.0f, 200.0f }, { 25.0f, 50.0f, 75.0f, 125.0f, 150.0f, 175.0f }, {} },
                                               { { 0.0f, off } }, 0.0f);

// Zero sits at position 0.5 here, so "off" covers a small band on both sides: 0.3 and -0.3 are
// each 0.00075 away from it.
const ParameterRange percent200Bipolar = finishRange (ParameterRange (-200.0f, 200.0f, "%"),
                                                      { { 0.0f, 100.0f, 200.0f }, { 50.0f, 150.0f }, { 25.0f, 75.0f, 125.0f, 175.0f }, true },
                                                      { { 0.0f, off } }, 0.0f);

const ParameterRange gainDb40 = finishRange (ParameterRange (-40.0f, 40.0f, "dB"),
                                             { { 0.0f, 12.0f, 24.0f, 36.0f }, { 6.0f, 18.0f, 30.0f }, { 3.0f, 9.0f, 15.0f }, true },
                                             {}, 0.0f);

// The marks are written out because the two halves differ: the lower end has a mark and the upper
// end has none. Zero is both major and medium; the major entry comes first in the list and wins
// the search. The text at -40 changes only what is shown and typed, the stored value stays -40.
const ParameterRange gainDb40Silence = finishRange (ParameterRange (-40.0f, 40.0f, "dB"),
                                                    { { -40.0f, -24.0f, -12.0f, 0.0f, 12.0f, 24.0f, 36.0f },
                                                      { -30.0f, -18.0f, -6.0f, 0.0f, 6.0f, 18.0f, 30.0f },
                                                      { -9.0f, -3.0f, 3.0f, 9.0f } },
                                                    { { -40.0f, minusInfinity } }, 0.0f);

// The mark at 0.5 appears as medium and as minor; a search meets the medium entry first and
// reports level 1.
const ParameterRangePower bandwidthOct8 = finishRange (ParameterRangePower (0.01f, 8.0f, "oct", 2.0f),
                                                       { { 0.01f, 1.0f, 8.0f }, { 0.1f, 0.25f, 0.5f, 2.0f, 4.0f }, { 0.02f, 0.05f, 0.2f, 0.5f } },
                                                       {}, 1.0f);

// The ends and the outer marks come from the same calls, so they are equal as floats and the marks
// sit exactly at positions 0 and 1.
const ParameterRange gainDbDoublings = finishRange (ParameterRange (powerDoublings (-2), powerDoublings (16), "dB"),
                                                    { { powerDoublings (-2), 0.0f, powerDoublings (4), powerDoublings (8), powerDoublings (16) },
                                                      { powerDoublings (12) },
                                                      { powerDoublings (-1), powerDoublings (1), powerDoublings (2),
                                                        powerDoublings (6), powerDoublings (10), powerDoublings (14) } },
                                                    {}, 0.0f);

const ParameterRangeInt poles = finishRange (ParameterRangeInt (1, 16, {}),
                                             { { 2.0f, 4.0f, 8.0f, 16.0f }, { 6.0f, 10.0f, 12.0f, 14.0f }, {} },
                                             {}, 2.0f);

// The minimum is 1, yet position 0 yields 2, because the even mapping moves the odd result 1 up.
// The even maximum keeps that step inside the range: 15 becomes 16, never 17.
const ParameterRangeEvenInt polesEven = finishRange (ParameterRangeEvenInt (1, 16, {}),
                                                     { { 2.0f, 16.0f }, { 4.0f, 8.0f }, {} },
                                                     {}, 2.0f);

const ParameterRangeInt polesPlus = finishRange (ParameterRangeInt (1, 17, {}),
                                                 { { 2.0f, 16.0f }, { 4.0f, 8.0f }, {} },
                                                 { { 17.0f, "++" } }, 2.0f);

// Positions yield only even values, so a control reaches 18. The text at 17 covers a value that
// arrives without passing through the position mapping, which would otherwise be shown as 18.
const ParameterRangeEvenInt polesEvenPlus = finishRange (ParameterRangeEvenInt (2, 18, {}),
                                                         { { 2.0f, 16.0f }, { 4.0f, 8.0f }, {} },
                                                         { { 17.0f, "++" }, { 18.0f, "++" } }, 2.0f);

const ParameterRangePower power150 = finishRange (ParameterRangePower (0.1f, 150.0f, {}, 3.0f),
                                                  { { 1.0f, 2.0f, 4.0f, 8.0f, 32.0f, 150.0f }, { 0.25f, 0.5f, 3.0f, 16.0f }, {} },
                                                  {}, 2.0f);

const ParameterRange gainDbDoublingsBipolar = finishRange (ParameterRange (powerDoublings (-8), powerDoublings (8), "dB"),
                                                           { { 0.0f, powerDoublings (4), powerDoublings (8) },
                                                             { powerDoublings (12) },
                                                             { powerDoublings (1), powerDoublings (2), powerDoublings (3), powerDoublings (6) },
                                                             true },
                                                           {}, 0.0f);

const ParameterRangePower bandwidthOct4 = finishRange (ParameterRangePower (0.01f, 4.0f, "oct", 2.0f),
                                                       { { 0.01f, 1.0f, 4.0f }, { 0.1f, 0.25f, 0.5f, 2.0f }, {} },
                                                       {}, 1.0f);

// Same ends and marks as poles, but a reset goes to 8 instead of 2.
const ParameterRangeInt count16 = finishRange (ParameterRangeInt (1, 16, {}),
                                               { { 2.0f, 4.0f, 8.0f, 16.0f }, { 6.0f, 10.0f, 12.0f, 14.0f }, {} },
                                               {}, 8.0f);

const ParameterRange oneToHundred = finishRange (ParameterRange (1.0f, 100.0f, {}),
                                                 { { 0.1f, 1.0f, 10.0f, 100.0f }, { 0.2f, 0.5f, 2.0f, 5.0f, 20.0f, 50.0f }, {} },
                                                 {}, 0.0f);

// Without grid entries a snapping control gets its own value back, so nothing is pulled to a mark.
const ParameterRange displayGainDb = finishRange (ParameterRange (-120.0f, 30.0f, "dB"), {}, {}, 0.0f);

// Zero is an extra step before the 16 channels, which makes 17 steps. Typed text that holds
// neither a number nor a fixed text reads as 0 and therefore also means "all".
const ParameterRangeInt midiChannel = finishRange (ParameterRangeInt (0, 16, {}),
                                                   { { 0.0f, 16.0f }, {}, {} },
                                                   { { 0.0f, "all" } }, 0.0f);

const ParameterRange fineTuneCents = finishRange (ParameterRange (-50.0f, 50.0f, "cnt"),
                                                  { { 0.0f, 50.0f }, { 25.0f }, {}, true },
                                                  {}, 0.0f);

// Not mirrored, since the signs carry different weights: 2 is a major mark, -2 a medium one.
const ParameterRange factorBipolar = finishRange (ParameterRange (-4.0f, 4.0f, "x"),
                                                  { { 1.0f, 2.0f, 4.0f, 0.0f, -1.0f, -4.0f }, { 1.5f, 3.0f, 0.5f, -2.0f }, {} },
                                                  {}, 0.0f);

const ParameterRange zeroToTen = finishRange (ParameterRange (0.0f, 10.0f, {}),
                                              { { 0.0f, 5.0f, 10.0f }, { 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f, 9.0f }, {} },
                                              {}, 5.0f);

// The medium marks are the multiples of 12, one per octave. Note 0 is also listed as major, and
// that entry is found first.
const ParameterRangeMidiNote midiNote = finishRange (ParameterRangeMidiNote (0, 127, {}),
                                                     { { 0.0f, 127.0f },
                                                       { 0.0f, 12.0f, 24.0f, 36.0f, 48.0f, 60.0f, 72.0f, 84.0f, 96.0f, 108.0f, 120.0f },
                                                       {} },
                                                     {}, 0.0f);
} // namespace murl::pr
