/*
 * Checks the ruler beside a graph: which ticks it draws for an axis, where their labels go, which
 * marks give way when space is short, and the colours it paints with. The ruler gets its axis as a
 * pointer and works out the ticks from the axis's value range and pixel range. forEachTick()
 * reports all of them, and visibleMarks() thins them out by label width and by areas kept free.
 * Most tests need no window and read these results directly. The last one paints in an editor,
 * where the scheme colours come from.
 */
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/graphs/AxisRulerSlider.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;

// Holds one call of forEachTick() so that whole lists can be compared. The y position is computed
// and gets a small tolerance, while the length is one of a few fixed numbers and is compared
// exactly.
struct Tick
{
    float y, length;
    juce::String label;
    bool operator== (const Tick& other) const   { return std::abs (y - other.y) < 1e-3f && length == other.length && label == other.label; }
};

// Lets the test framework print a tick in readable form when a comparison fails.
std::ostream& operator<< (std::ostream& out, const Tick& t)   { return out << "(" << t.y << ", " << t.length << ", \"" << t.label << "\")"; }

// Keeps the order of the calls, which runs from the axis minimum upwards, so the first tick has
// the largest y.
std::vector<Tick> ticksOf (const murl::AxisRulerSlider& ruler)
{
    std::vector<Tick> ticks;
    ruler.forEachTick ([&] (float y, float length, const juce::String& label) { ticks.push_back ({ y, length, label }); });
    return ticks;
}

murl::DisplayAxisLinear verticalAxis (double minimum, double maximum, float height)
{
    murl::DisplayAxisLinear axis;
    axis.setRange (minimum, maximum);
    // The pixel range is reversed, because y grows downwards: the minimum lies at the bottom, at y
    // = height, and the maximum at 0.
    axis.setPixelRange (height, 0.0f);
    return axis;
}

TEST (AxisRulerSliderTest, StepsFollowThePixelsPerValue)
{
    struct Case { float height; const char* labels; int minorTicks; };
    // Major steps are at least 22 px apart. On 300 px that is 0.073 units, so the next round step
    // is 0.1. On 100 px it is 0.22, which gives 0.5. Minor steps of 0.1 make 11 ticks there, and
    // without the 3 major ones 8 remain.
    const Case cases[] = {
        { 300.0f, "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1", 10 },  // major 0.1, minor 0.05
        { 100.0f, "0 0.5 1", 8 },                                    // major 0.5, minor 0.1
    };

    for (const auto& c : cases)
    {
        auto axis = verticalAxis (0.0, 1.0, c.height);
        murl::AxisRulerSlider ruler;
        ruler.axis = &axis;

        juce::StringArray labels;
        int minor = 0;
        for (const auto& tick : ticksOf (ruler))
        {
            // Length 10 marks a major tick, the only kind that has a label here.
            if (tick.length == 10.0f)
                labels.add (tick.label);
            else
            {
                EXPECT_EQ (tick.length, 3.0f) << "no half-step tick with 2 or 5 minor steps per major";
                EXPECT_TRUE (tick.label.isEmpty());
                ++minor;
            }
        }
        EXPECT_EQ (labels.joinIntoString (" "), c.labels) << c.height;
        EXPECT_EQ (minor, c.minorTicks) << c.height;
    }
}

TEST (AxisRulerSliderTest, SymmetricAxisSignsTheValuesBelowZeroAndReachesBothEnds)
{
    auto axis = verticalAxis (-1.0, 1.0, 60.0f);
    murl::AxisRulerSlider ruler;
    ruler.axis = &axis;

    // One unit is 30 px. Major steps are 1 and minor ones 0.5, so -0.5 lies at y = 45 and 0.5 at y
    // = 15.
    const std::vector<Tick> expected { { 60, 10, "-1" }, { 45, 3, {} }, { 30, 10, "0" }, { 15, 3, {} }, { 0, 10, "1" } };
    EXPECT_EQ (ticksOf (ruler), expected);
}

TEST (AxisRulerSliderTest, HalfStepTickWithFourMinorStepsPerMajor)
{
    // 0..1 on 150 px: 0.147 units on 22 px, major 0.2 and minor 0.05.
    auto axis = verticalAxis (0.0, 1.0, 150.0f);
    murl::AxisRulerSlider ruler;
    ruler.axis = &axis;

    const auto ticks = ticksOf (ruler);
    ASSERT_GE (ticks.size(), 5u);
    // A minor step of 0.05 is 7.5 px, so the ticks lie at 150, 142.5, 135, 127.5 and 120. The
    // third is halfway between two major ones and gets the middle length of 6.
    EXPECT_EQ (ticks[0], (Tick { 150, 10, "0" }));
    EXPECT_EQ (ticks[1].length, 3.0f);
    EXPECT_EQ (ticks[2].length, 6.0f);
    EXPECT_EQ (ticks[3].length, 3.0f);
    EXPECT_EQ (ticks[4], (Tick { 120, 10, "0.2" }));
}

TEST (AxisRulerSliderTest, ReferenceComponentShiftsTheTicks)
{
    auto axis = verticalAxis (-1.0, 1.0, 60.0f);
    juce::Component parent, display;
    murl::AxisRulerSlider ruler;
    parent.setSize (300, 300);
    parent.addAndMakeVisible (display);
    parent.addAndMakeVisible (ruler);
    display.setBounds (40, 20, 200, 60);
    ruler.setBounds (0, 50, 40, 60);
    ruler.axis = &axis;
    // The axis's pixels now count from the display's top at 20, while the ruler starts at 50. Each
    // tick therefore moves up by 30: 60 becomes 30, and 0 becomes -30, which is reported although
    // it lies above the ruler.
    ruler.referenceComponent = &display;

    const auto ticks = ticksOf (ruler);
    ASSERT_EQ (ticks.size(), 5u);
    EXPECT_FLOAT_EQ (ticks.front().y, 30.0f);
    EXPECT_FLOAT_EQ (ticks.back().y, -30.0f);
}

TEST (AxisRulerSliderTest, ATickLabelGoesAboveItsTickWhereBelowWouldBeCutOff)
{
    murl::AxisRulerSlider ruler;
    ruler.setSize (40, 200); // the caption, while it shows, from 184

    struct Case
    {
        bool caption;
        float tickY, labelTop;
    };
    // A label is 12 px high and has to end by 200, or by 184 while the caption shows. From 188 it
    // ends exactly at 200 and stays below the tick. From 189 it would end at 201, so it moves up
    // to 177.
    const Case cases[] = {
        { false, 0.0f, 0.0f },      // the top tick: below it
        { false, 188.0f, 188.0f },  // just room below
        { false, 189.0f, 177.0f },  // not quite: above
        { false, 200.0f, 188.0f },  // the bottom tick
        { true, 172.0f, 172.0f },   // room below, above the caption
        { true, 180.0f, 168.0f },   // below would reach into the caption
    };
    for (const auto& c : cases)
    {
        ruler.label.setVisible (c.caption);
        EXPECT_EQ (ruler.tickLabelArea (c.tickY), (juce::Rectangle<float> (0.5f, c.labelTop, 39.0f, 12.0f)))
            << "tick at " << c.tickY << (c.caption ? " with" : " without") << " caption";
    }
}

TEST (AxisRulerSliderTest, ShortTicksKeepClearOfLabelsAndLabelsOfFreeAreas)
{
    // The Waveform page's ruler beside a mono sample: 16 px wide, half steps
    // labelled. Texts measure 4 px a character here, so "-0.5" reaches into
    // the short ticks at the right edge and "1" does not.
    auto axis = verticalAxis (-1.0, 1.0, 180.0f);
    murl::AxisRulerSlider ruler;
    ruler.setSize (16, 180);
    ruler.axis = &axis;
    // Stands in for measuring a font, so the result does not depend on the fonts installed.
    const auto width = [] (const juce::String& text) { return 4.0f * (float) text.length(); };

    const auto labels = [] (const std::vector<murl::AxisRulerSlider::Mark>& marks)
    {
        juce::StringArray texts;
        for (const auto& mark : marks)
            texts.add (mark.label);
        texts.removeEmptyStrings();
        return texts;
    };
    // Called on the spot, so labelledTicks is the list of texts itself, taken before any mark is
    // left out.
    const auto labelledTicks = [&]
    {
        juce::StringArray texts;
        for (const auto& tick : ticksOf (ruler))
            texts.add (tick.label);
        texts.removeEmptyStrings();
        return texts;
    }();
    // The checks below need both a long and a short label on this axis, and without them they
    // would pass without testing anything.
    ASSERT_TRUE (labelledTicks.contains ("-0.5") && labelledTicks.contains ("1")) << labelledTicks.joinIntoString (" ");

    const auto marks = ruler.visibleMarks (width);
    EXPECT_EQ (labels (marks), labelledTicks) << "every label stays";
    auto besideShortLabels = 0;
    for (const auto& tick : marks)
    {
        if (tick.label.isNotEmpty())
            continue;
        // A tick runs from the right edge at 16 to the left by its length. Its rectangle has no
        // height, and the expansion gives it an area that can intersect a text box.
        const auto line = juce::Rectangle<float> (16.0f - tick.length, tick.y, tick.length, 0.0f).expanded (murl::AxisRulerSlider::labelClearance);
        for (const auto& labelled : marks)
        {
            EXPECT_FALSE (labelled.textBox.intersects (line)) << "tick at " << tick.y << " beside \"" << labelled.label << "\"";
            // Counts short ticks that lie at the height of a one-character label. They must
            // survive, because such a label ends before it reaches them.
            if (labelled.label.length() == 1 && tick.y > labelled.textBox.getY() && tick.y < labelled.textBox.getBottom())
                ++besideShortLabels;
        }
    }
    EXPECT_GT (besideShortLabels, 0) << "short labels leave their neighbouring ticks alone";
    // Some ticks did have to go, namely those beside the wide labels.
    EXPECT_LT (marks.size(), ticksOf (ruler).size());

    // A marker's flag over the top of the ruler: the label under it goes, its tick stays.
    ruler.setLabelFreeAreas ({ { 4.0f, 0.0f, 12.0f, 12.0f } });
    // The free area covers x 4 to 16 and y 0 to 12, which is where the label of the top tick lies.
    const auto flagged = ruler.visibleMarks (width);
    auto expected = labelledTicks;
    expected.removeString ("1");
    EXPECT_EQ (labels (flagged), expected);
    // Marks run from the bottom up, so the last one is the tick at the top, still at its full
    // length.
    EXPECT_NEAR (flagged.back().y, 0.0f, 1.0e-3f);
    EXPECT_EQ (flagged.back().length, 10.0f);
}

TEST (AxisRulerSliderTest, ZonesAreLaidOutBeforeTheFirstPaint)
{
    murl::AxisRulerSlider ruler;
    ruler.setSize (40, 200);
    // The zones are 20, 160 and 20 px high and fill the 200 px. They are right after setSize()
    // alone, with nothing painted yet.
    EXPECT_EQ (ruler.topZone, (juce::Rectangle<float> (0, 0, 40, 20)));
    EXPECT_EQ (ruler.middleZone, (juce::Rectangle<float> (0, 20, 40, 160)));
    EXPECT_EQ (ruler.bottomZone, (juce::Rectangle<float> (0, 180, 40, 20)));
    EXPECT_EQ (ruler.label.getBounds(), (juce::Rectangle<int> (0, 184, 40, 16)));
    EXPECT_FALSE (ruler.label.isVisible());
    // Both start as true and are filled in by reference, so the false results must come from the
    // label.
    bool forItself = true, forChildren = true;
    ruler.label.getInterceptsMouseClicks (forItself, forChildren);
    EXPECT_FALSE (forItself);
    EXPECT_FALSE (forChildren);

    // 10 px are less than the caption's height of 16, so the caption shrinks to the ruler's height
    // and starts at 0 instead of at -6.
    ruler.setSize (40, 10);
    EXPECT_EQ (ruler.label.getBounds(), (juce::Rectangle<int> (0, 0, 40, 10)));
}

TEST (AxisRulerSliderTest, NoTicksWithoutAxisOrForAnAbsurdRange)
{
    murl::AxisRulerSlider ruler;
    // No axis has been set, and the ruler has to cope with that by reporting nothing.
    EXPECT_TRUE (ticksOf (ruler).empty());

    auto huge = verticalAxis (0.0, 1.0e12, 100.0f);
    ruler.axis = &huge;
    EXPECT_TRUE (ticksOf (ruler).empty()) << "more ticks than any screen holds";
}

TEST_F (EditorTest, RulerPaintsInSchemeColours)
{
    auto editor = openEditor();
    auto axis = verticalAxis (0.0, 1.0, 200.0f);
    murl::AxisRulerSlider ruler;
    editor->addAndMakeVisible (ruler);
    ruler.setBounds (0, 0, 40, 200);

    const auto background = editor->getSchemeColour (ids::dispbackground);
    const auto rulerColour = editor->getSchemeColour (ids::dispruler);

    auto image = snapshot (ruler);
    // Without an axis even the line along the right edge is missing, so both pixels are plain
    // background.
    EXPECT_EQ (image.getPixelAt (20, 100), background) << "no axis: background only";
    EXPECT_EQ (image.getPixelAt (39, 100), background);

    ruler.axis = &axis;
    ruler.label.setText ("dB", juce::dontSendNotification);
    ruler.label.setVisible (true);
    // A snapshot is a fixed picture, so it has to be taken again after the axis and the caption
    // were set.
    image = snapshot (ruler);
    EXPECT_EQ (ruler.label.findColour (juce::Label::textColourId), editor->getSchemeColour (ids::textmain));
    EXPECT_EQ (image.getPixelAt (20, 100), background);
    // On 200 px the value 0.1 lies 20 px above the bottom, and x = 38 is within reach of even the
    // shortest tick.
    EXPECT_NE (image.getPixelAt (38, 180), background) << "the 0.1 tick at y = 180";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 185), editor->getSchemeColour (ids::backgroundtop)))
        << "the caption's background";
    // The edge line is centred on the ruler's right border, so the last pixel column gets the
    // ruler colour at half strength. Ticks are 10 px apart here, and y = 105 lies between two of
    // them.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (39, 105), background.overlaidWith (rulerColour.withMultipliedAlpha (0.5f)), 3))
        << "half of the right edge line lies inside";
}
} // namespace
