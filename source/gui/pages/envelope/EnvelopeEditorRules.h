#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace murl
{
class DisplayAxis;
class MultiStageBezEnvVT;
} // namespace murl

/** The plain rules of the envelope editor (`EnvelopeEditor`): its grids, its
    curve, how a point drag rewrites the stage durations, how the selection
    frame scales, how loop levels are kept equal, its presets and its menu.
    They hold no state and touch no component, so each is checked on its own.
    Message thread (they are cheap enough for any thread, but only the editor
    calls them). */

//============================================================================== grids
/** One tick of a grid: where (level 0..1 or time in ms), how long in px, and
    its label (empty for none). */
struct EnvelopeGridTick
{
    double position;
    float length;
    juce::String label;
};

/** The right-edge level ticks of an envelope: the fixed "24", "12", "6", "0"
    of a volume envelope; else multiples of a step over the labelled span 0..m
    ("pol" 0 or 1) or -m..m ("pol" 2), m = |modulation amount|, labelled with
    the level they stand for (negative below 0: the lower half of a bipolar
    envelope, every level of a downward "pol" 1) and placed at their fraction
    of the span; none for another polarity or a zero span. */
std::vector<EnvelopeGridTick> envelopeLevelTicks (bool isVolumeEnvelope, float modFactor, int polarity);

/** The level grid's step for a labelled span: the first of 50, 20, 10, 5, 2,
    1, 0.5, 0.2, 0.1, 0.05, 0.02 that divides it at least four times, else 0.01. */
double envelopeLevelGridStep (double span);

/** Minor, medium and label steps of the time grid, in ms. */
struct EnvelopeTimeGridSteps
{
    double minor, medium, label;
};

/** The time grid's steps at a density of `pixelsPerSecond`. */
EnvelopeTimeGridSteps envelopeTimeGridSteps (double pixelsPerSecond);

/** The bottom-edge time ticks over [visibleMin, visibleMax) ms: 12 px and
    labelled on label steps, 6 px on medium steps, 3 px otherwise. */
std::vector<EnvelopeGridTick> envelopeTimeTicks (double visibleMin, double visibleMax, double pixelsPerSecond);

/** Opacity of `count` overlaid curves, falling as more are shown. */
float envelopeOverlayAlpha (int count);

/** Opacity of the reference drawn behind `count` envelopes (at most 16 count),
    never below 1/255. */
float envelopeReferenceAlpha (int count);

/** Most layers drawn as a reference behind the envelope. */
inline constexpr int maxReferenceLayers = 16;

//============================================================================== curve
/** What the curve of one envelope is drawn against. */
struct EnvelopePathFrame
{
    const murl::DisplayAxis& timeAxis;
    const murl::DisplayAxis& levelAxis;
    float width, height;
    bool zeroEndLevels;   ///< an open curve ends at its last point
};

/** The curve of the envelope bound to `envelope`: cubic segments from point
    to point; an open curve then runs flat to the right edge (unless the frame
    keeps zero end levels), a closed one is closed along the bottom left. No
    stages give an empty path. Stages after the first that leaves the right
    edge are left out. */
void buildEnvelopePath (juce::Path& path, const murl::MultiStageBezEnvVT& envelope, bool closed,
                        const EnvelopePathFrame& frame);

/** Where point number labels go: 6 px around a spot 10 px above the point,
    or below it within 30 px of the top. */
juce::Rectangle<float> envelopePointNumberArea (juce::Point<float> pointCentre);

//============================================================================== dragging
/** Every stage's duration after a drag moved the points to `points` (time
    ms, level). Forward (a drag to the right or none): each point keeps its
    time unless a point before it passed it, then it lies 0.1 ms after that
    one. Backward: the last point keeps its time and the points before it are
    pushed left. Durations lie within 0.1 .. 100000 ms; stage 0 keeps 0. */
std::vector<double> stageDurationsAfterDrag (const std::vector<juce::Point<double>>& points, bool forward);

/** Anchor `anchor` of a frame: 0 top-left, 1 top-centre, 2 top-right,
    3 right-centre, 4 bottom-right, 5 bottom-centre, 6 bottom-left,
    7 left-centre. */
juce::Point<float> getFramePoint (juce::Rectangle<float> frame, int anchor);

/** The pixel transform of a frame-anchor drag: anchor `anchor` of
    `startFrame` moves towards `draggedTo` (a side anchor only across its
    side), the opposite corner stays. A frame without width keeps the times;
    one without height scales levels from 10 px above its edge. */
juce::AffineTransform frameScaling (juce::Rectangle<float> startFrame, int anchor, juce::Point<float> draggedTo);

/** The level both loop points take when theirs differ: the dragged one's
    when a loop point is dragged, else their mean; 0 when zero end levels
    hold and the loop touches the first or last stage. Nothing when they are
    equal. */
std::optional<double> levelledLoopLevel (double startLevel, double endLevel, int loopStart, int loopEnd,
                                         int draggedPoint, bool zeroEndLevels, int numStages);

//============================================================================== presets
/** One fixed envelope shape of the "presets" menu. */
struct EnvelopePreset
{
    struct Stage
    {
        double target, durationMs;
        std::optional<std::pair<juce::Point<double>, juce::Point<double>>> curve {};   ///< none: straight
    };

    juce::String name;
    bool periodic;            ///< "lfo" section (not for volume envelopes), else "classic"
    double startLevel;
    std::vector<Stage> stages;
    bool clearsLoop;          ///< the loop is cleared before the stages are written
    std::optional<std::pair<int, int>> loop;   ///< written after the stages
    int polarity;
};

/** The seven presets in menu order: "ar", "ahr", "adsr", "ahdsr", "sine",
    "triangle", "square". */
const std::vector<EnvelopePreset>& envelopePresets();

/** The preset of that name; null for an unknown one. */
const EnvelopePreset* findEnvelopePreset (const juce::String& name);

//============================================================================== menu
/** The actions of the envelope editor's menu. */
enum class EnvelopeMenuAction
{
    separator,
    addPointLeft,
    addPointRight,
    deletePoints,
    straightenLeftHandle,
    straightenRightHandle,
    addPoints,
    selectAll,
    deselect,
    straightenSections,
    makeTangentsHorizontal,
    reset,
    presets,
    markLoopStart,
    markLoopEnd,
    setLoopToSelection,
    clearLoop
};

struct EnvelopeMenuEntry
{
    EnvelopeMenuAction action;
    juce::String text;       ///< empty for a separator
    bool enabled = true;
};

/** The entries of the main menu, in order, for the selected point indices
    (ascending) of an envelope of `numStages` stages shown with
    `numEnvelopes - 1` others. */
std::vector<EnvelopeMenuEntry> envelopeMenuEntries (bool singleEnvelopeMode, const std::vector<int>& selectedPoints,
                                                    int numStages, int numEnvelopes, bool hasValidLoop);

/** The rubber band's hit rule: a point (time, level) lies inside the band
    spanned by two corners when it is at or past the smaller end and before
    the larger one, on both axes; a band of time only spans every level. */
bool rubberBandContains (const std::array<double, 4>& corners, bool timeOnly, juce::Point<double> point);

/** Whether `path` passes within `distance` pixels (exclusive) of `point`
    (the path flattened with a tolerance of 0.6 px). */
bool pathPassesNear (const juce::Path& path, juce::Point<float> point, float distance);
