/*
 * Checks two steps of the render kernels: the curve that reshapes levels in place, and the pan law
 * with its per-sample use. The curve tests compare against fixed values and against calls of
 * length one. The pan tests first pin the gains for single positions, then run a short block
 * through applyMonoPan, which carries the last pan and its gains in a cache. Each test builds its
 * own data, so their order doesn't matter.
 */
#include "engine/kernels/RenderKernelSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace murl
{
namespace
{
    TEST (AmpCurve, MapsLevelsToTheGradedCurve)
    {
        struct Case
        {
            float level, expected, tolerance;
        };
        // Zero tolerance at 0 and 1 demands exact end points. Level 1.2 shows that the curve goes
        // on rising above 1 instead of clamping.
        const Case cases[] = { { 0.0f, 0.0f, 0.0f },          { 0.1f, 0.009677f, 1e-6f }, { 0.25f, 0.0283f, 1e-4f },
                               { 0.5f, 0.097841f, 1e-6f },    { 0.75f, 0.316f, 1e-3f },   { 0.9f, 0.636f, 1e-3f },
                               { 1.0f, 1.0f, 0.0f },          { 1.2f, 2.3352f, 1e-4f } };

        for (const auto& c : cases)
        {
            float value = c.level;
            applyAmpCurve (&value, 1);
            EXPECT_NEAR (value, c.expected, c.tolerance) << "level " << c.level;
        }
    }

    TEST (AmpCurve, VectorAndScalarPathsAgreeBitForBit)
    {
        // Eleven values: two vector groups and a remainder of three; every
        // value appears once in a vector lane and once in the remainder.
        const std::vector<float> levels = { 0.1f, 0.33f, 0.5f, 0.77f, 1.0f, 1.2f, -0.2f, 0.61f, 0.1f, 0.33f, 0.5f };
        auto curved = levels;
        applyAmpCurve (curved.data(), (int) curved.size());

        for (size_t i = 0; i < levels.size(); ++i)
        {
            // A length of one can't fill a vector group, so this value takes the remainder path.
            float single = levels[i];
            applyAmpCurve (&single, 1);
            EXPECT_EQ (curved[i], single) << "index " << i;
        }
        // Indices 0 and 8 both hold 0.1, one in a vector group and one in the remainder of the
        // same call.
        EXPECT_EQ (curved[0], curved[8]);
        EXPECT_EQ (curved[2], curved[10]);
    }

    TEST (AmpCurve, EmptyOrNegativeLengthLeavesTheArrayAlone)
    {
        float values[2] = { 0.5f, 0.5f };
        applyAmpCurve (values, 0);
        applyAmpCurve (values, -3);
        EXPECT_EQ (values[0], 0.5f);
        EXPECT_EQ (values[1], 0.5f);
    }

    TEST (PanGains, FoldedSquareRootLaw)
    {
        struct Case
        {
            float pan, left, right;
        };
        // Pans 2 and -7 expect the gains of 1 and -1, so the input is clamped. At 0.5 the right
        // gain is sqrt(0.25) + sqrt(0.75) = 1.36603.
        const Case cases[] = { { -1.0f, 1.41421f, 0.0f },    { -0.5f, 1.36603f, 0.70711f }, { 0.0f, 1.0f, 1.0f },
                               { 0.5f, 0.70711f, 1.36603f }, { 1.0f, 0.0f, 1.41421f },      { 2.0f, 0.0f, 1.41421f },
                               { -7.0f, 1.41421f, 0.0f } };

        for (const auto& c : cases)
        {
            const auto g = PanGains::forPan (c.pan);
            EXPECT_NEAR (g.left, c.left, 1e-5f) << "pan " << c.pan;
            EXPECT_NEAR (g.right, c.right, 1e-5f) << "pan " << c.pan;
            EXPECT_EQ (g.left, g.matrix[0] + g.matrix[1]);
            EXPECT_EQ (g.right, g.matrix[2] + g.matrix[3]);
        }

        // At the centre the matrix is the identity: neither channel leaks into the other.
        const auto centre = PanGains::forPan (0.0f);
        EXPECT_EQ (centre.matrix[0], 1.0f);
        EXPECT_EQ (centre.matrix[1], 0.0f);
        EXPECT_EQ (centre.matrix[2], 0.0f);
        EXPECT_EQ (centre.matrix[3], 1.0f);
    }

    // The state applyMonoPan works on. The initial values belong together: pan 0 has the identity
    // matrix and unit gains.
    struct PanCache
    {
        float lastPan = 0.0f;
        float panMatrix[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
        float panLeft = 1.0f, panRight = 1.0f;
    };

    TEST (MonoPan, FollowsThePanCurveAndKeepsTheUnclampedValue)
    {
        PanCache cache;
        const float pan[4] = { 0.0f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
        // The left array carries the mono input and is overwritten. The last input is 2, so its
        // output, 2 * 1.41421, can't be mistaken for a copy of the sample before.
        float left[4] = { 1.0f, 1.0f, 1.0f, 2.0f };
        float right[4] = {};

        applyMonoPan (cache, pan, left, right, 4);

        EXPECT_EQ (left[0], 1.0f);
        EXPECT_EQ (right[0], 1.0f);
        EXPECT_NEAR (left[1], 0.70711f, 1e-5f);
        EXPECT_NEAR (right[1], 1.36603f, 1e-5f);
        EXPECT_EQ (left[2], 0.0f);
        EXPECT_NEAR (right[2], 1.41421f, 1e-5f);
        // NaN keeps the gains of pan 2 and the cached value.
        EXPECT_EQ (left[3], 0.0f);
        EXPECT_NEAR (right[3], 2.0f * 1.41421f, 1e-5f);
        // The cache holds the pan as given, 2, while the matrix is that of the clamped pan 1.
        EXPECT_EQ (cache.lastPan, 2.0f);
        EXPECT_EQ (cache.panMatrix[0], 0.0f);
        EXPECT_NEAR (cache.panMatrix[3], std::sqrt (0.5f), 1e-6f);
    }
} // namespace
} // namespace murl
