/*
 * Checks the icon factories and the gear outline by examining their paths. One table lists the
 * icons with the winding rule expected of each, and the tests that apply to all of them loop over
 * it; the rest probe single shapes with points known to be inside or outside. Undo and redo are
 * also filled into images and compared pixel by pixel, because equal bounds alone would not prove
 * that one is the mirror image of the other.
 */
#include "gui/foundation/drawing/Icons.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Factory = std::function<std::unique_ptr<juce::DrawablePath> (const juce::Colour&)>;

// evenOdd is the expected winding rule. Under even-odd an outline inside another cuts a hole
// whatever its direction, while under non-zero winding overlapping parts that run the same way
// merge into one filled area.
struct IconCase { const char* name; Factory make; bool evenOdd; };

const IconCase icons[] = {
    { "menu", murl::createMenuIcon, true },
    { "lock", murl::createLockIcon, false },
    { "close", murl::createCloseIcon, false },
    { "minus", murl::createMinusIcon, false },
    { "plus-minus", murl::createPlusMinusIcon, false },
    { "add to list", murl::createAddToListIcon, false },
    { "triangle up", murl::createTriangleUpIcon, false },
    { "triangle down", murl::createTriangleDownIcon, false },
    { "power", murl::createPowerIcon, true },
    { "speaker", murl::createSpeakerIcon, true },
    { "undo", [] (const juce::Colour& c) { return murl::createUndoIcon (false, c); }, false },
    { "redo", [] (const juce::Colour& c) { return murl::createUndoIcon (true, c); }, false },
    { "sequence", murl::createSequenceIcon, false },
    { "random no repeat", murl::createRandomNoRepeatIcon, false },
    { "stack", murl::createStackIcon, false },
    { "random", murl::createRandomIcon, false },
};

/** The path of `path` filled into an image of its design area, `scale` pixels per unit. */
juce::Image rasterise (const juce::Path& path, juce::Rectangle<float> area, float scale)
{
    juce::Image image (juce::Image::ARGB, (int) (area.getWidth() * scale), (int) (area.getHeight() * scale), true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    // The order matters: the area's corner is moved to the origin first and the result is then
    // enlarged. With the corner at -10 and a scale of 8, the path point (0, 0) moves to (10, 10)
    // and lands on pixel (80, 80).
    g.fillPath (path, juce::AffineTransform::translation (-area.getPosition()).scaled (scale));
    return image;
}

TEST (Icons, EveryIconIsAFilledPathInTheColourWithoutStroke)
{
    const juce::Colour colour (0xff336699);

    for (const auto& icon : icons)
    {
        const auto drawable = icon.make (colour);
        ASSERT_NE (drawable, nullptr) << icon.name;
        EXPECT_FALSE (drawable->getPath().isEmpty()) << icon.name;
        EXPECT_EQ (drawable->getFill().colour, colour) << icon.name;
        EXPECT_TRUE (drawable->getFill().isColour()) << icon.name;
        EXPECT_EQ (drawable->getStrokeType().getStrokeThickness(), 0.0f) << icon.name;
        EXPECT_EQ (drawable->getPath().isUsingNonZeroWinding(), ! icon.evenOdd) << icon.name;
    }
}

TEST (Icons, EachCallMakesAnIndependentDrawable)
{
    for (const auto& icon : icons)
    {
        auto first = icon.make (juce::Colours::red);
        auto second = icon.make (juce::Colours::red);
        EXPECT_NE (first.get(), second.get()) << icon.name;

        // The bounds are noted while both drawables exist and compared after the first is gone, so
        // a path shared with the first would be noticed.
        const auto bounds = second->getPath().getBounds();
        first.reset();
        EXPECT_EQ (second->getPath().getBounds(), bounds) << icon.name;
    }
}

TEST (Icons, OverlappingPartsUnite)
{
    // The crossing bars of the X and the plus are filled where they cross.
    EXPECT_TRUE (murl::createCloseIcon (juce::Colours::black)->getPath().contains (10.0f, 10.0f));
    EXPECT_TRUE (murl::createPlusMinusIcon (juce::Colours::black)->getPath().contains (10.0f, 10.0f));
    EXPECT_TRUE (murl::createLockIcon (juce::Colours::black)->getPath().contains (10.0f, 25.0f)) << "shackle meets body";

    const auto close = murl::createCloseIcon (juce::Colours::black)->getPath().getBounds();
    // The X reaches sqrt (2) = 1.414 beyond the square from 0 to 20. A flat-ended diagonal bar of
    // half width 2 that ends in the corner does just that, as 2 / sqrt (2) = 1.414.
    EXPECT_NEAR (close.getX(), -1.414f, 0.05f);
    EXPECT_NEAR (close.getRight(), 21.414f, 0.05f);
}

TEST (Icons, RedoMirrorsUndoAboutXEquals20)
{
    // auto copies the path. The drawable is destroyed at the end of the statement, so a reference
    // into it would dangle.
    const auto undo = murl::createUndoIcon (false, juce::Colours::black)->getPath();
    const auto redo = murl::createUndoIcon (true, juce::Colours::black)->getPath();

    const auto undoBounds = undo.getBounds(), redoBounds = redo.getBounds();
    // Mirroring sends x to 40 - x, which turns the right edge into the left one and leaves the
    // vertical extent alone.
    EXPECT_NEAR (redoBounds.getX(), 40.0f - undoBounds.getRight(), 0.01f);
    EXPECT_NEAR (redoBounds.getRight(), 40.0f - undoBounds.getX(), 0.01f);
    EXPECT_NEAR (redoBounds.getY(), undoBounds.getY(), 0.01f);
    EXPECT_NEAR (redoBounds.getHeight(), undoBounds.getHeight(), 0.01f);
    // If undo were symmetric about x = 20, a factory that ignored its flag would pass the bounds
    // checks above.
    EXPECT_GT (std::abs (undoBounds.getCentreX() - 20.0f), 1.0f) << "not symmetric by itself";

    // Pixel by pixel, the redo picture is the undo picture flipped.
    constexpr float scale = 8.0f;
    // The area runs from -10 to 50, so its middle is x = 20. Only then does flipping the whole
    // image, pixel x against 479 - x, equal mirroring about that axis.
    const juce::Rectangle<float> area (-10.0f, -10.0f, 60.0f, 60.0f);
    const auto undoImage = rasterise (undo, area, scale);
    const auto redoImage = rasterise (redo, area, scale);
    int filled = 0, different = 0;
    for (int y = 0; y < undoImage.getHeight(); ++y)
        for (int x = 0; x < undoImage.getWidth(); ++x)
        {
            const auto a = undoImage.getPixelAt (x, y).getAlpha();
            const auto b = redoImage.getPixelAt (undoImage.getWidth() - 1 - x, y).getAlpha();
            filled += a > 127 ? 1 : 0;
            // A pixel counts as different only when the alphas are more than half the range apart,
            // so small differences along soft edges are ignored.
            different += std::abs ((int) a - (int) b) > 128 ? 1 : 0;
        }
    // Two empty images would also mirror each other, so there has to be a real picture first.
    // After that, fewer than one pixel per 200 filled ones may differ.
    EXPECT_GT (filled, 1000);
    EXPECT_LT (different, filled / 200);

    // The arrowhead sits at the end of the top line: undo points left and up, redo right and up.
    EXPECT_LT (undoBounds.getX(), 10.0f);
    EXPECT_GT (redoBounds.getRight(), 30.0f);
}

TEST (Icons, GroupModeIconsShareTheirBounds)
{
    for (const auto& make : { Factory (murl::createSequenceIcon), Factory (murl::createRandomNoRepeatIcon),
                              Factory (murl::createStackIcon), Factory (murl::createRandomIcon) })
    {
        const auto bounds = make (juce::Colours::black)->getPath().getBounds();
        // The shared box runs from 0 to 18 and 0 to 12, widened by 0.75 on every side. Equal
        // bounds keep the four icons at the same size and position when each is fitted into the
        // same space.
        EXPECT_NEAR (bounds.getX(), -0.75f, 0.002f);
        EXPECT_NEAR (bounds.getY(), -0.75f, 0.002f);
        EXPECT_NEAR (bounds.getRight(), 18.75f, 0.002f);
        EXPECT_NEAR (bounds.getBottom(), 12.75f, 0.002f);
    }

    // The die is an outline with five filled pips inside.
    const auto die = murl::createRandomIcon (juce::Colours::black)->getPath();
    EXPECT_TRUE (die.contains (9.0f, 6.0f)) << "centre pip";
    // The die uses non-zero winding, so this empty spot shows that its frame is a real ring and
    // not a filled rectangle.
    EXPECT_FALSE (die.contains (9.0f, 3.5f)) << "between pips";
}

TEST (Icons, GearHasSevenTeethAndAnUnfilledHole)
{
    const auto gear = murl::createGearPath();
    EXPECT_FALSE (gear.isUsingNonZeroWinding());
    // The top of a tooth is a straight edge between two corners at radius 10, each 0.1633 radians
    // from the vertical. Its height is therefore 10 * cos (0.1633) = 9.87 and not the full 10.
    EXPECT_NEAR (gear.getBounds().getY(), -10.0f * std::cos (0.16331296f), 0.05f) << "a tooth points straight up";

    EXPECT_FALSE (gear.contains (0.0f, 0.0f)) << "the hole";
    // Together with the next probe this places the edge of the hole between 3.5 and 5.5 from the
    // centre.
    EXPECT_FALSE (gear.contains (0.0f, 3.5f));
    EXPECT_TRUE (gear.contains (0.0f, -5.5f)) << "the ring";

    // At radius 9 every tooth is filled and every gap between two is empty.
    for (int i = 0; i < 7; ++i)
    {
        // 0.8975979 is 2 * pi / 7, the angle from one tooth to the next, counted clockwise from
        // the top; half a step further is the middle of a gap. For i = 0 the tooth probe is (0,
        // -9).
        const auto tooth = 0.8975979f * (float) i, gap = tooth + 0.8975979f / 2.0f;
        EXPECT_TRUE (gear.contains (9.0f * std::sin (tooth), -9.0f * std::cos (tooth))) << i;
        EXPECT_FALSE (gear.contains (9.0f * std::sin (gap), -9.0f * std::cos (gap))) << i;
    }
}

TEST (Icons, TrianglesAreCentredOnTheOrigin)
{
    const auto up = murl::createTriangleUpIcon (juce::Colours::black)->getPath();
    const auto down = murl::createTriangleDownIcon (juce::Colours::black)->getPath();
    EXPECT_NEAR (up.getBounds().getCentreX(), 0.0f, 0.01f);
    EXPECT_TRUE (up.contains (0.0f, -3.0f));
    EXPECT_FALSE (up.contains (0.0f, 4.4f));
    // These are the probes of the upward triangle with the sign of y reversed, so the two icons
    // are checked as vertical mirror images.
    EXPECT_TRUE (down.contains (0.0f, 3.0f));
    EXPECT_FALSE (down.contains (0.0f, -4.4f));
}
} // namespace
