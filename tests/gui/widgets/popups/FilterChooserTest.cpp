/*
 * Checks the panel on which a user picks a filter kind: its size and row layout, the small
 * response curves, and how it follows the mouse and reports a choice. The fixture supplies the
 * detector factory and a recording listener, and each test builds its own chooser from them.
 * Entries are stored in registration order but shown in another row order, so the index of an
 * entry, its row and the prototype index it reports are three different numbers. The expectations
 * below keep these apart.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "gui/widgets/popups/FilterChooser.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace drumvex3::test;

// Keeps every reported index in order, so a test can tell no report, one report and repeated
// reports apart.
struct ChoiceListener : murl::FilterChooserListener
{
    void filterChosen (const int& index) override   { chosen.push_back (index); }
    std::vector<int> chosen;
};

/** Sub-paths of a path. */
int countSubPaths (const juce::Path& path)
{
    int count = 0;
    // The iterator starts before the first element, so next() has to run before elementType is
    // read.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++count;
    return count;
}

class FilterChooserTest : public ComponentsInEditorTest<>
{
protected:
    murl::DetectorFilterFactory factory;
    // A fixture member outlives a chooser that is local to a test body and holds a pointer to it.
    ChoiceListener listener;
};

TEST_F (FilterChooserTest, DetectorKindsFillSixRows)
{
    murl::FilterChooser chooser (factory, &listener);
    // Six rows of 24 px below an 18 px top strip, plus 3 px at the bottom: 18 + 144 + 3 = 165.
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 140, 165));
    ASSERT_EQ (chooser.entries.size(), 6);

    // Registration order, each in its row: high pass row 2, low pass 3, peak 0, band stop 1, band pass 4, tilt 5.
    const int expectedRows[] = { 2, 3, 0, 1, 4, 5 };
    const char* expectedNames[] = { "High pass", "Low pass", "Peak", "Band stop", "Band pass", "Spectral Tilt" };
    for (int i = 0; i < 6; ++i)
    {
        const auto& entry = *chooser.entries[i];
        // The high pass (i = 0) belongs in row 2, so its top is 18 + 48 = 66.
        EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (3, 18 + 24 * expectedRows[i], 134, 24)) << i;
        // Prototype indices start at 1 and follow registration order, not the rows.
        EXPECT_EQ (entry.prototypeIndex, i + 1);
        EXPECT_EQ (entry.name, expectedNames[i]);
        EXPECT_EQ (entry.magnitudes.size(), 100u);
        EXPECT_TRUE (entry.phases.empty()) << "no detector kind shows its phase";
    }

    // The third row from the top is the high pass: prototype 1, not 2.
    EXPECT_EQ (chooser.entries[chooser.getEntryIndexAt ({ 70, 18 + 2 * 24 + 12 })]->prototypeIndex, 1);
    // y = 10 lies above the first row, which starts at 18, and x = 1 in the next check lies left
    // of the rows, which start at 3. Both give -1.
    EXPECT_EQ (chooser.getEntryIndexAt ({ 70, 10 }), -1);
    EXPECT_EQ (chooser.getEntryIndexAt ({ 1, 30 }), -1);
}

TEST_F (FilterChooserTest, AFactoryWithoutKindsGivesAnEmptyPanel)
{
    struct EmptyFactory : murl::FilterFactory {} empty;
    murl::FilterChooser chooser (empty, &listener);
    // Without kinds the 18 px top strip is gone too, and just the 3 px margin remains.
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 140, 3));
    EXPECT_TRUE (chooser.entries.isEmpty());
    // A release on the empty panel finds no entry and must not reach the listener.
    chooser.mouseUp (makeMouseEvent (chooser, { 1.0f, 1.0f }));
    EXPECT_TRUE (listener.chosen.empty());
}

TEST_F (FilterChooserTest, PicturesHoldTheDefaultResponses)
{
    murl::FilterChooser chooser (factory, nullptr);
    const auto& peak = *chooser.entries[2];
    ASSERT_EQ (peak.name, "Peak");

    // 100 Hz up in 1/100 decades: point 50 is 1000 Hz, the default centre.
    EXPECT_NEAR (peak.magnitudes[50], 6.0206f, 0.05f);
    // Magnitudes are in dB: the peak's 6.0206 is a gain of 2, which has nearly faded at the lowest
    // point.
    EXPECT_LT (peak.magnitudes[0], 1.0f);

    const auto& highPass = *chooser.entries[0];
    EXPECT_LT (highPass.magnitudes[0], -20.0f);
    EXPECT_NEAR (highPass.magnitudes[99], 0.0f, 0.5f);
}

TEST_F (FilterChooserTest, PhaseCurveSplitsWhereThePhaseCrossesZero)
{
    murl::FilterChooser chooser (factory, nullptr);
    auto& entry = *chooser.entries[2];
    entry.setSize (134, 24);

    // Detector entries come without phases, so the test fills in 100 values, one for each
    // magnitude.
    entry.phases.assign (100, 3.0f);
    EXPECT_EQ (countSubPaths (entry.createPhasePath (28.0f)), 1);

    // Points 0 to 59 stay at 3.0 and 60 to 99 become -3.1, so the sign changes once and the curve
    // falls into two pieces.
    for (size_t i = 60; i < 100; ++i)
        entry.phases[i] = -3.1f;   // a jump from +pi to -pi
    const auto split = entry.createPhasePath (28.0f);
    EXPECT_EQ (countSubPaths (split), 2);

    // No segment of the curve spans the jump.
    const auto top = entry.phaseAxis.valueToPixel (3.0), bottom = entry.phaseAxis.valueToPixel (-3.1);
    float lastY = 0.0f;
    for (juce::Path::Iterator it (split); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::lineTo)
        {
            EXPECT_LT (std::abs (it.y1 - lastY), std::abs (bottom - top) / 2.0f);
        }
        // Updated for sub-path starts as well, so the first line of the second piece is measured
        // from its own start and not from the end of the first piece.
        lastY = it.y1;
    }
}

TEST_F (FilterChooserTest, PictureBoxAndLabelLayout)
{
    auto& chooser = add (std::make_unique<murl::FilterChooser> (factory, nullptr), { 0, 0, 140, 165 });
    auto& entry = *chooser.entries[2];

    const auto curve = entry.createMagnitudePath (28.0f);
    EXPECT_FLOAT_EQ (curve.getBounds().getX(), 1.0f);
    EXPECT_FLOAT_EQ (curve.getBounds().getRight(), 31.0f);

    const auto image = snapshot (entry);
    EXPECT_TRUE (paintedArea (image.getClippedImage ({ 0, 0, 32, 24 })).getWidth() >= 28) << "the picture box is 28 px wide";
    // This cut-out begins at x = 32 of the entry, so a left edge of 4 here is 36 there. Up to 2 px
    // more are allowed before the first glyph's ink.
    const auto label = paintedArea (image.getClippedImage ({ 32, 0, 102, 24 }));
    EXPECT_GE (label.getX(), 4) << "the label starts at x = 36";
    EXPECT_LE (label.getX(), 6);
}

TEST_F (FilterChooserTest, HighlightFollowsThePointerAndReleaseReports)
{
    // The chooser lies in a window beside other components and hears every
    // mouse event of the desktop, wherever the pointer is.
    auto& chooser = add (std::make_unique<murl::FilterChooser> (factory, &listener), { 0, 0, 140, 165 });
    editor->addToDesktop (0);
    editor->setVisible (true);
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    const auto at = [&] (float x, float y) { return mouse.at (chooser, { x, y }); };

    // Returns indices into entries, not row numbers: the top row appears as 2.
    const auto highlighted = [&]
    {
        std::vector<int> result;
        for (int i = 0; i < chooser.entries.size(); ++i)
            if (chooser.entries[i]->highlighted)
                result.push_back (i);
        return result;
    };

    mouse.move (at (70, 30));    // top row: peak
    EXPECT_EQ (highlighted(), std::vector<int> { 2 });
    mouse.press (at (70, 30));
    mouse.move (at (70, 54));    // dragged to the second row: band stop
    EXPECT_EQ (highlighted(), std::vector<int> { 3 });
    mouse.move (at (300, 54));   // off the panel, over the editor
    EXPECT_TRUE (highlighted().empty());

    // The press began on a row, but the place of the release decides, so nothing is reported.
    mouse.release (at (300, 54));
    EXPECT_TRUE (listener.chosen.empty());
    // The reverse case: a press off the panel still leads to a choice when the button is released
    // over a row.
    mouse.press (at (300, 78));
    mouse.move (at (70, 78));
    mouse.release (at (70, 78));   // released over the third row: high pass
    // The listener gets the prototype index 1; the entry's own index would be 0.
    EXPECT_EQ (listener.chosen, std::vector<int> { 1 });
    EXPECT_EQ (highlighted().size(), 1u) << "a release leaves the highlight of the last move";
}
} // namespace
