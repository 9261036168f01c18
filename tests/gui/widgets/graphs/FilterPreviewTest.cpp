/*
 * Checks the small filter graph in two stages: first the static rules that turn filter nodes into
 * distinct settings, opacities and responses, then a live component inside an editor. The
 * component tests pass a list of value trees to setFilters() and read back the curves, the queued
 * grid lines, a snapshot or the number of repaints. The nodes are shared handles, so an edit made
 * to one after setFilters() still concerns the preview, which the repaint test relies on.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/graphs/FilterPreview.h"
#include "state/Identifiers.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace drumvex3::test;
namespace ids = murl::ids;
using Setting = murl::FilterPreview::Setting;

namespace
{
/** A layer's "filter" node. */
juce::ValueTree previewFilterNode (int type, double freq, double gain = 0.0, double poles = 4.0, double bw = 1.0)
{
    // Note the argument order, poles before bw. Poles is stored as a double here, although a
    // Setting holds it as a whole number.
    return juce::ValueTree (ids::filter, { { ids::type, type }, { ids::freq, freq }, { ids::gain, gain },
                                           { ids::poles, poles }, { ids::bw, bw } });
}

murl::MultiValueTree previewListOf (const std::vector<juce::ValueTree>& nodes)
{
    // Invalid trees are added like any other node, so a layer without a filter still counts as one
    // entry. An empty vector gives an empty list, which stands for no selection at all.
    murl::MultiValueTree list;
    for (const auto& node : nodes)
        list.addTree (node);
    return list;
}

/** Counts how often it is painted; laid over the preview it shows its repaints. */
struct PreviewPaintProbe final : juce::Component
{
    // It must let clicks through and stay non-opaque: an opaque child would hide the preview
    // beneath it, and the preview might then not be painted at all.
    PreviewPaintProbe()                     { setInterceptsMouseClicks (false, false); setOpaque (false); }
    void paint (juce::Graphics&) override   { ++paints; }
    int paints = 0;
};

/** The preview at the Filter page's size inside an editor. */
class FilterPreviewTest : public ComponentsInEditorTest<>
{
protected:
    // The initialiser dereferences editor, which works because the base fixture is constructed
    // before this member.
    murl::FilterPreview& preview = add (std::make_unique<murl::FilterPreview> (*editor), { 20, 20, 151, 56 });

    /** The level (dB, a multiple of 10) a horizontal line stands for: lines
        sit up to a pixel above their level's exact row (7 px per 10 dB here). */
    float levelOf (const murl::GraphDisplay::GridLineRect& line)
    {
        // One pixel is about 1.4 dB at this height, so rounding to tens absorbs the offset: a line
        // one pixel above the -20 dB row reads about -18.6 and still gives -20.
        return 10.0f * std::round ((float) preview.gainAxis.pixelToValue (line.area.getY()) / 10.0f);
    }

    /** The levels of the horizontal background lines, in the order queued. */
    std::vector<float> horizontalLineLevels()
    {
        // The image only supplies a graphics context; the result is read from the queue. Both
        // queues are emptied first so that the levels come from this call alone. Lines at least
        // one pixel high are the vertical ones and are skipped. The queue stays filled afterwards
        // for the caller to inspect.
        juce::Image image (juce::Image::ARGB, preview.getWidth(), preview.getHeight(), true);
        juce::Graphics g (image);
        preview.gridLines.clear();
        preview.gridLabels.clear();
        preview.paintBackground (g);

        std::vector<float> levels;
        for (const auto& line : preview.gridLines)
            if (line.area.getHeight() < 1.0f)
                levels.push_back (levelOf (line));
        return levels;
    }
};
} // namespace

//============================================================================== plain rules
TEST (FilterPreviewRules, CurvesGetFainterTheMoreDistinctSettingsThereAre)
{
    // Opacity drops more slowly than 1/count: two curves get 0.65 each, not 0.5. A count of zero
    // must give 0.
    const std::pair<int, float> cases[] = { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.65f }, { 3, 0.4444f }, { 4, 0.3304f }, { 5, 0.26f } };
    for (const auto& [count, opacity] : cases)
        EXPECT_NEAR (murl::FilterPreview::curveOpacity (count), opacity, 1.0e-4f) << count << " settings";
}

TEST (FilterPreviewRules, EqualSettingsCountOnceAndSortByTypeFirst)
{
    struct Case
    {
        const char* name;
        std::vector<juce::ValueTree> nodes;
        std::vector<Setting> expected;
    };
    // Expected lists are in sorted order, whatever the input order: bw 2.0 before 0.5 comes out as
    // 0.5, 2.0. The last two cases differ on purpose: an invalid tree is one setting of zeros,
    // while an empty list has no setting.
    const Case cases[] = {
        { "one low pass", { previewFilterNode (1, 1000.0) }, { { 1, 1000.0f, 0.0f, 4, 1.0f } } },
        { "two identical filters", { previewFilterNode (1, 1000.0), previewFilterNode (1, 1000.0) }, { { 1, 1000.0f, 0.0f, 4, 1.0f } } },
        { "differing only in bw",
          { previewFilterNode (5, 500.0, 6.0, 2.0, 2.0), previewFilterNode (5, 500.0, 6.0, 2.0, 0.5) },
          { { 5, 500.0f, 6.0f, 2, 0.5f }, { 5, 500.0f, 6.0f, 2, 2.0f } } },
        { "type before frequency", { previewFilterNode (5, 100.0), previewFilterNode (1, 5000.0) },
          { { 1, 5000.0f, 0.0f, 4, 1.0f }, { 5, 100.0f, 0.0f, 4, 1.0f } } },
        { "a layer without filter reads as zeros", { juce::ValueTree() }, { Setting {} } },
        { "nothing selected", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (murl::FilterPreview::distinctSettings (previewListOf (c.nodes)), c.expected);
    }
}

TEST (FilterPreviewRules, ResponseIsTheFilterKindsOrFlatWithoutFilter)
{
    const std::vector<float> frequencies { 50.0f, 1000.0f, 10000.0f };

    // The result holds one level in dB for each frequency, in the same order. 10 kHz is a decade
    // above the cutoff, where a pole takes off roughly 20 dB, so four poles clear the -40 dB limit
    // by a wide margin.
    const auto lowPass = murl::FilterPreview::responseOf ({ 1, 1000.0f, 0.0f, 4, 1.0f }, frequencies);
    ASSERT_EQ (lowPass.size(), 3u);
    EXPECT_NEAR (lowPass[0], 0.0f, 0.5f) << "pass band";
    EXPECT_LT (lowPass[2], -40.0f) << "four poles: far below at three octaves above the cutoff";

    const auto steeper = murl::FilterPreview::responseOf ({ 1, 1000.0f, 0.0f, 8, 1.0f }, frequencies);
    EXPECT_LT (steeper[2], lowPass[2] - 20.0f) << "the pole count reaches the filter";

    // Off, too large and negative types must all give exactly 0 dB. The gain of 12 is there to
    // show that it has no effect without a filter.
    for (const int type : { 0, 9, -1 })
        EXPECT_EQ (murl::FilterPreview::responseOf ({ type, 1000.0f, 12.0f, 4, 1.0f }, frequencies),
                   std::vector<float> (3, 0.0f))
            << "type " << type;
}

//============================================================================== the graph
TEST_F (FilterPreviewTest, OneCurvePerDistinctSettingWithOpacityByCount)
{
    struct Case
    {
        const char* name;
        std::vector<juce::ValueTree> nodes;
        size_t curves;
        juce::uint8 strokeAlpha, fillAlpha;
    };
    // Alphas follow curveOpacity(): two settings give 0.65 * 255 = 165.75, so 166 for the stroke,
    // and the fill gets a fifth of the stroke's opacity, 51 of 255 or 33 of 166.
    const Case cases[] = {
        { "one low pass", { previewFilterNode (1, 1000.0) }, 1, 255, 51 },
        { "two identical filters", { previewFilterNode (5, 800.0, 6.0), previewFilterNode (5, 800.0, 6.0) }, 1, 255, 51 },
        { "two differing in bw", { previewFilterNode (5, 800.0, 6.0, 2.0, 1.0), previewFilterNode (5, 800.0, 6.0, 2.0, 3.0) }, 2, 166, 33 },
        { "nothing selected", {}, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        preview.setFilters (previewListOf (c.nodes));
        const auto curves = preview.makeCurves();
        ASSERT_EQ (curves.size(), c.curves);
        for (const auto& curve : curves)
        {
            EXPECT_EQ (curve.stroke.getAlpha(), c.strokeAlpha);
            EXPECT_EQ (curve.fill.getAlpha(), c.fillAlpha);
            EXPECT_EQ (curve.stroke.withAlpha ((juce::uint8) 255), scheme (ids::dispsignal));
        }
    }
}

TEST_F (FilterPreviewTest, LayerWithoutFilterOrTypeOffDrawsAFlatLineAtZeroDecibels)
{
    const auto zeroRow = preview.gainAxis.valueToPixel (0.0);
    EXPECT_FLOAT_EQ (zeroRow, 28.5f) << "-40 dB at 56.5, +40 dB at 0.5";

    // The second node has type 0 with a gain of 20 dB, so a curve that still used the gain would
    // leave the zero row.
    for (const auto& node : { juce::ValueTree(), previewFilterNode (0, 1000.0, 20.0) })
    {
        preview.setFilters (previewListOf ({ node }));
        const auto curves = preview.makeCurves();
        ASSERT_EQ (curves.size(), 1u);
        // The outline starts one pixel left of the component and reaches at least its last pixel
        // column, so the flat line has no visible end.
        const auto bounds = curves[0].outline.getBounds();
        EXPECT_FLOAT_EQ (bounds.getY(), zeroRow);
        EXPECT_FLOAT_EQ (bounds.getHeight(), 0.0f);
        EXPECT_FLOAT_EQ (bounds.getX(), -1.0f);
        EXPECT_GE (bounds.getRight(), (float) preview.getWidth() - 1.0f);
    }
}

TEST_F (FilterPreviewTest, AtFiftySixPixelsTheBackgroundDropsOnlyTheMinusThirtyTick)
{
    // Levels are queued in pairs from the outside in, with zero last. At 0.7 px per dB the -30 dB
    // row is only 7 px above the bottom edge; at 120 px height it is 15 px above it.
    EXPECT_EQ (horizontalLineLevels(), (std::vector<float> { 30.0f, 20.0f, -20.0f, 10.0f, -10.0f, 0.0f }));

    // The zero line runs across the whole width; the ticks end at the right border.
    for (const auto& line : preview.gridLines)
    {
        if (line.area.getHeight() >= 1.0f)
            continue;
        EXPECT_NEAR (line.area.getRight(), (float) preview.getWidth(), 1.0f);
        EXPECT_EQ (line.area.getWidth() > 10.0f, levelOf (line) == 0.0f);
    }

    // Resizing has to come after the loop above, because levelOf() converts with the current axis
    // while the queued lines belong to the old height.
    preview.setSize (151, 120);
    EXPECT_EQ (horizontalLineLevels(), (std::vector<float> { 30.0f, -30.0f, 20.0f, -20.0f, 10.0f, -10.0f, 0.0f }))
        << "a taller preview keeps the -30 dB tick";
}

TEST_F (FilterPreviewTest, LowPassFillsBelowItsCurveOnlyWhereItPasses)
{
    preview.setFilters (previewListOf ({ previewFilterNode (1, 1000.0) }));
    const auto image = snapshot (preview);
    const auto background = scheme (ids::dispbackground);
    // The expected fill is the signal colour at alpha 51 blended over the display background, as
    // the snapshot holds the finished mix and not the translucent colour.
    const auto fill = background.overlaidWith (scheme (ids::dispsignal).withAlpha ((juce::uint8) 51));

    const auto bottom = image.getHeight() - 2;
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, bottom), fill, 2)) << "pass band, below the curve";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 10), background, 2)) << "pass band, above the curve";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (image.getWidth() - 4, bottom), background, 2)) << "stop band, below -40 dB";
}

TEST_F (FilterPreviewTest, EveryFilterEditRepaintsAlsoOfValuesThatStayMixed)
{
    // The editor needs a visible window here, since components without one receive no paint calls
    // from the message loop.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto first = previewFilterNode (5, 800.0, -6.0), second = previewFilterNode (5, 800.0, 6.0);
    preview.setFilters (previewListOf ({ first, second }));
    PreviewPaintProbe probe;
    preview.addAndMakeVisible (probe);
    probe.setBounds (preview.getLocalBounds());

    const auto paintsAfter = [&] (auto&& edit)
    {
        // The first loop run lets repaints still pending from earlier steps happen before the
        // counter is cleared; the second gives the edit's own repaint time to arrive. Without the
        // first, leftovers would be counted as caused by the edit.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        probe.paints = 0;
        edit();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return probe.paints;
    };

    // The first change tells the list that the gains differ; the second leaves them differing.
    EXPECT_GT (paintsAfter ([&] { first.setProperty (ids::gain, -3.0, nullptr); }), 0);
    EXPECT_GT (paintsAfter ([&] { first.setProperty (ids::gain, -2.0, nullptr); }), 0) << "gains stay mixed";
    EXPECT_GT (paintsAfter ([&] { second.setProperty (ids::freq, 400.0, nullptr); }), 0);
    // This control case shows that the counts above come from the edits and not from painting that
    // goes on by itself.
    EXPECT_EQ (paintsAfter ([] {}), 0) << "nothing changed, nothing painted";

    preview.removeChildComponent (&probe);
    editor->removeFromDesktop();
}
