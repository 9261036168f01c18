#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

/**
    The arithmetic of the trigger view, apart from any component: the two
    thresholds and how an edit of one pushes the other, the level zones in
    which the layers play, how dragging a zone boundary moves weight between
    layers, and the dB range that shows the whole trigger span. The trigger
    display and pane only ask these and write what they answer.
*/
namespace triggerlevels
{
/** "thresholdmin" (lo) and "thresholdmax" (hi), dB. */
struct Thresholds
{
    float lo = 0.0f, hi = 0.0f;
};

/** The closest the maximum may come to the minimum, dB. */
inline constexpr float thresholdGap = 1.0f;

/** A new minimum `v` against the current pair: `v` is limited so that both
    still fit the threshold range with the gap (-100 .. 19 dB), and the
    maximum is pushed up only where it would come closer than the gap. Nothing
    for a value that is not finite. */
std::optional<Thresholds> withNewMinimum (Thresholds current, double v);

/** A new maximum `v`: limited to -99 .. 20 dB; the minimum is pushed down only
    where it would come closer than the gap. Nothing for a value that is not finite. */
std::optional<Thresholds> withNewMaximum (Thresholds current, double v);

/** The number a typed threshold text means: its leading number ("," as the
    decimal point; text without a number reads 0). "inf" and "nan" read as
    such, so that the rules above refuse them. */
double readTypedThreshold (const juce::String& text);

//==============================================================================
/** One top-level entry of the layer list and the levels it plays at (dB). */
struct LevelZone
{
    juce::ValueTree node;
    float weight = 1.0f;
    float centre = 0.0f;    ///< the middle before narrowing
    float top = 0.0f;       ///< upper edge of the solid part
    float bottom = 0.0f;    ///< lower edge of the solid part
    float boundary = 0.0f;  ///< lower edge before narrowing, the edge to the next zone
};

/** The zones of a layer list ("slist"): one per layer and per group that holds
    something, in list order, with weight "triggerWeight" (1 when missing) and
    no levels yet. */
std::vector<LevelZone> zonesOfLayerList (const juce::ValueTree& layerList);

/** Splits hi .. lo among the zones by weight, the first entry loudest, and
    with two or more zones narrows the solid parts by the crossfade `xfade`
    (percent); returns the total weight. A total that is not finite or not
    above 0 (all weights 0, or a damaged preset) gives no zones at all and 0. */
float layOutLevelZones (std::vector<LevelZone>& zones, Thresholds thresholds, float xfade);

/** The weights after the boundary below zone `boundary` was dragged by `d` dB
    (up is positive): the zones on the side that shrinks give, nearest first,
    none below 0.1, and the zone beside the boundary on the other side
    receives it all; with `equalShares` every zone on either side gives or
    receives the same share. Empty when nothing may be written: thresholds
    that do not rise from lo to hi, a total that is not finite, or a drag that
    is not finite. */
std::vector<float> transferWeight (const std::vector<float>& weights, int boundary, double d, float totalWeight,
                                   Thresholds thresholds, bool equalShares);

//==============================================================================
/** A visible dB range: "min" and "max" of "dispvaluerange". */
struct ViewRange
{
    float min = 0.0f, max = 0.0f;
};

/** The visible dB range that shows hi down to lo - hysteresis with a 9 %
    margin on either side, limited to the threshold range. Nothing when it
    would not be finite. */
std::optional<ViewRange> matchedViewRange (Thresholds thresholds, float hysteresis);
} // namespace triggerlevels
