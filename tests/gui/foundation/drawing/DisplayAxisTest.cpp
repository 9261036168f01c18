/*
 * Checks how the linear and logarithmic display axes convert between values and pixels. The tests
 * set a value range and, where positions matter, a pixel range, then convert through the scalar
 * calls or the double and float array calls and compare with positions worked out by hand. The
 * factors that the conversions use are derived from the bounds: setRange brings them up to date
 * itself, while code that assigns minimum or maximum directly has to call update() afterwards.
 * Edge cases are empty ranges, values far outside, NaN, overflow and counts below one.
 */
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/drawing/DisplayAxisLogarithmic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST (DisplayAxisTest, SetRangeKeepsAnEmptyOrReversedRangeOneHundredthWide)
{
    struct Case { double minimum, maximum, expectedMaximum; };
    // Only the maximum is corrected: 5 to 3 becomes 5 to 5.01 and 2 to 2 becomes 2 to 2.01, while
    // the valid range -1 to 4 passes through as given.
    const Case cases[] = { { 5.0, 3.0, 5.01 }, { 2.0, 2.0, 2.01 }, { -1.0, 4.0, 4.0 } };

    for (const auto& c : cases)
    {
        murl::DisplayAxisLinear axis;
        axis.setRange (c.minimum, c.maximum);
        EXPECT_EQ (axis.minimum, c.minimum);
        EXPECT_DOUBLE_EQ (axis.maximum, c.expectedMaximum) << c.minimum << " .. " << c.maximum;
        EXPECT_TRUE (std::isfinite (axis.pixelsPerUnit));
    }
}

TEST (DisplayAxisTest, LinearVerticalAxisMapsBothWays)
{
    murl::DisplayAxisLinear axis;
    axis.setRange (0.0, 1.0);
    // The pixel range runs downwards, with the minimum at the bottom. Value v lands on 200 - 200 *
    // v, so 0.5 gives 100 and 1.5 gives -100.
    axis.setPixelRange (200.0f, 0.0f);

    const double values[] = { 0.0, 1.0, 0.5, 1.5 };
    float pixels[4] {};
    axis.valuesToPixels (values, pixels, 4);
    EXPECT_FLOAT_EQ (pixels[0], 200.0f);
    EXPECT_FLOAT_EQ (pixels[1], 0.0f);
    EXPECT_FLOAT_EQ (pixels[2], 100.0f);
    EXPECT_FLOAT_EQ (pixels[3], -100.0f) << "a linear axis does not clamp";

    EXPECT_DOUBLE_EQ (axis.pixelToValue (50.0f), 0.75);

    float floatValue = 0.0f;
    const float pixel = 50.0f;
    axis.pixelsToFloatValues (&pixel, &floatValue, 1);
    EXPECT_FLOAT_EQ (floatValue, 0.75f);

    const float floatInput = 0.25f;
    float floatPixel = 0.0f;
    axis.floatValuesToPixels (&floatInput, &floatPixel, 1);
    EXPECT_FLOAT_EQ (floatPixel, 150.0f);
}

TEST (DisplayAxisTest, LinearAxisAssignedEmptyGivesNonFiniteResults)
{
    murl::DisplayAxisLinear axis;
    // Direct assignment bypasses the widening done by setRange, so update() sees a width of 0 and
    // later results are infinite or NaN. Code that writes the bounds itself must keep them apart.
    axis.minimum = axis.maximum = 3.0;
    axis.update();
    EXPECT_FALSE (std::isfinite (axis.valueToPixel (4.0)));
}

class LogarithmicAxisTest : public ::testing::Test
{
protected:
    murl::DisplayAxisLogarithmic axis;

    void SetUp() override
    {
        axis.setRange (30.0, 21000.0);
        axis.setPixelRange (0.0f, 800.0f);
    }

    float pixelOf (double value) const        { return axis.valueToPixel (value); }
    // Takes the float array route with a count of one, so that its result can be compared with the
    // double route of pixelOf.
    float floatPixelOf (float value) const
    {
        float pixel = 0.0f;
        axis.floatValuesToPixels (&value, &pixel, 1);
        return pixel;
    }
};

TEST_F (LogarithmicAxisTest, FactorsFollowTheRange)
{
    // log2 (21000 / 30) = log2 (700) = 9.4512 octaves, which leaves about 84.6 of the 800 pixels
    // for each octave.
    EXPECT_NEAR (axis.octaves, 9.4512, 1e-4);
    EXPECT_NEAR (axis.pixelsPerOctave, 800.0 / 9.4512, 1e-3);
    EXPECT_DOUBLE_EQ (axis.log2Minimum, std::log2 (30.0));
    EXPECT_FLOAT_EQ (pixelOf (30.0), 0.0f);
    EXPECT_NEAR (pixelOf (21000.0), 800.0f, 1e-3f);
    // Half way in pixels is the geometric mean of the ends, about 793.7, and not their arithmetic
    // mean of 10515.
    EXPECT_NEAR (axis.pixelToValue (400.0f), std::sqrt (30.0 * 21000.0), 1e-6);
}

TEST_F (LogarithmicAxisTest, ValuesAreLimitedToOneOctaveBeyondEitherEnd)
{
    const auto octavePixels = (float) axis.pixelsPerOctave;
    const float left = pixelOf (15.0), right = pixelOf (42000.0);
    EXPECT_NEAR (left, -octavePixels, 1e-3f);
    EXPECT_NEAR (right, 800.0f + octavePixels, 1e-3f);

    struct Case { double value; float expected; };
    // NaN fails every ordered comparison, so the end it is limited to depends on how the
    // comparisons are written. Rewriting the limit can move it from the right end to the left.
    const Case cases[] = { { 14.9, left }, { 1.0, left }, { 0.0, left }, { -5.0, left },
                           { 42001.0, right }, { 1e300, right }, { nan, right },
                           { std::numeric_limits<double>::infinity(), right } };

    for (const auto& c : cases)
        EXPECT_EQ (pixelOf (c.value), c.expected) << c.value;

    // The single-precision path limits the same way.
    EXPECT_NEAR (floatPixelOf (0.0f), left, 1e-3f);
    EXPECT_NEAR (floatPixelOf (std::numeric_limits<float>::quiet_NaN()), right, 1e-3f);
    EXPECT_NEAR (floatPixelOf (1000.0f), pixelOf (1000.0), 1e-3f);
}

TEST_F (LogarithmicAxisTest, PixelsFarOutsideConvertToZero)
{
    // A million pixels is over 11000 octaves, far past the exponent range of a double. The
    // overflow is reported as 0, just like the underflow on the other side; pixel 100 is the
    // ordinary case for comparison.
    const float pixels[] = { 1.0e6f, -1.0e6f, 100.0f };
    double values[3] {};
    axis.pixelsToValues (pixels, values, 3);
    EXPECT_EQ (values[0], 0.0) << "2^x overflows";
    EXPECT_EQ (values[1], 0.0) << "2^x underflows";
    EXPECT_GT (values[2], 30.0);

    float floatValues[3] {};
    axis.pixelsToFloatValues (pixels, floatValues, 3);
    EXPECT_EQ (floatValues[0], 0.0f);
    EXPECT_EQ (floatValues[1], 0.0f);
    EXPECT_FLOAT_EQ (floatValues[2], (float) values[2]);
}

TEST_F (LogarithmicAxisTest, MinimumOfZeroKeepsThePreviousFactors)
{
    const auto before = axis;
    // Zero has no finite logarithm, so update() cannot derive new factors from it and the four old
    // ones must survive.
    axis.minimum = 0.0;
    axis.update();
    EXPECT_EQ (axis.octaves, before.octaves);
    EXPECT_EQ (axis.pixelsPerOctave, before.pixelsPerOctave);
    EXPECT_EQ (axis.octavesPerPixel, before.octavesPerPixel);
    EXPECT_EQ (axis.log2Minimum, before.log2Minimum);

    // The lower limit is now 0, so 0 and below stay at 0 and their logarithm
    // (not a normal number) counts as 0: they map like the value 1.
    const float one = pixelOf (1.0);
    EXPECT_EQ (pixelOf (0.0), one);
    EXPECT_EQ (pixelOf (-3.0), one);
    EXPECT_TRUE (std::isfinite (one));
}

TEST (DisplayAxisTest, CountsBelowOneLeaveTheOutputUntouched)
{
    murl::DisplayAxisLinear linear;
    murl::DisplayAxisLogarithmic logarithmic;
    linear.setRange (0.0, 1.0);
    logarithmic.setRange (30.0, 21000.0);

    // The casts give both elements one pointer type, which the list needs, and send the calls
    // through the base class.
    for (murl::DisplayAxis* axis : { (murl::DisplayAxis*) &linear, (murl::DisplayAxis*) &logarithmic })
    {
        for (int count : { 0, -1 })
        {
            const double value = 0.5;
            const float floatValue = 0.5f, pixel = 10.0f;
            // The outputs start at the marker -7, so finding it unchanged means nothing was
            // written. A count of -1 must act like 0 and not become a huge unsigned length.
            float pixelOut = -7.0f, floatOut = -7.0f;
            double valueOut = -7.0;
            axis->valuesToPixels (&value, &pixelOut, count);
            axis->floatValuesToPixels (&floatValue, &pixelOut, count);
            axis->pixelsToValues (&pixel, &valueOut, count);
            axis->pixelsToFloatValues (&pixel, &floatOut, count);
            EXPECT_EQ (pixelOut, -7.0f);
            EXPECT_EQ (valueOut, -7.0);
            EXPECT_EQ (floatOut, -7.0f);
        }
    }
}
} // namespace
