/*
 * Checks how a list of waveform points becomes a filled outline, and how a sample layer becomes
 * such a path. The first tests hand points, a shaping and a frame range straight to
 * buildWaveformOutline, then read the result back through PathVertices, which lists a path's
 * vertices, and OutlineEdges, which splits them into lower and upper edge. The fixture tests go
 * the longer way: they append a layer to the processor's tree, rebuild the sound pool and draw
 * through SampleWaveformDisplay, so gain, phase, fades and zoom come from the trees. A frame range
 * names the first and the last frame drawn.
 */
#include "support/NonFiniteValues.h"
#include "support/ProductEditorFixture.h"

#include "gui/pages/sample/SampleWaveformDisplay.h"
#include "gui/pages/sample/SampleWaveformPath.h"

#include <cmath>
#include <limits>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Point = murl::TriggerSample::WaveformPoint;

/** The vertices of a path in order (its start point first) and whether it
    ends with a close. */
struct PathVertices
{
    std::vector<juce::Point<float>> vertices;
    bool closed = false;
    int subPaths = 0;

    explicit PathVertices (const juce::Path& path)
    {
        // A close element carries no point, so it only sets the flag. For the others x1, y1 is the
        // end point as long as the path holds straight lines; a curve would give its control point
        // here.
        for (juce::Path::Iterator it (path); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++subPaths;
            if (it.elementType == juce::Path::Iterator::closePath)
                closed = true;
            else
                vertices.push_back ({ it.x1, it.y1 });
        }
    }
};

/** The lower and upper edge (pixels) of each point of an outline drawn
    without steps: the forward pass holds the lower edge, the backward pass
    the upper edge. */
struct OutlineEdges
{
    std::vector<float> x, lower, upper;

    OutlineEdges (const juce::Path& path, size_t count)
    {
        // For count points the outline has a start vertex, count vertices forward and count back.
        // Another number, such as that of a stepped outline, leaves the vectors empty, so a caller
        // must check their size before indexing.
        const PathVertices p (path);
        if (p.vertices.size() != 2 * count + 1)
            return;
        for (size_t i = 0; i < count; ++i)
        {
            x.push_back (p.vertices[1 + i].x);
            lower.push_back (p.vertices[1 + i].y);
            // The backward pass runs from the last point to the first and is therefore read from
            // the end: with count 4, point 0 has its upper edge at vertex 8 and point 3 at vertex
            // 5.
            upper.push_back (p.vertices[2 * count - i].y);
        }
    }
};

} // namespace

TEST (WaveformOutline, EdgesFollowAmplitudeClippingAndFades)
{
    // Bounds 0..100 high: y = 50 - 50 w; 8 px wide so that 4 points draw without steps.
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 4.0f, 100.0f);

    struct Case
    {
        const char* name;
        std::vector<Point> points;
        WaveformShaping shaping;
        // Expected pixels, one per point. Since y grows downwards, upper holds the smaller
        // numbers.
        std::vector<float> upper, lower;
    };

    // A full-scale point shows the gain directly: at gain 0.5 its edges move from 0 and 100 to 25
    // and 75.
    const auto full = [] (double x) { return Point { x, -1.0f, 1.0f }; };
    WaveformShaping plain;
    WaveformShaping inverted;
    inverted.amplitude = -1.0f;
    WaveformShaping zoomed;
    zoomed.amplitude = 4.0f;
    WaveformShaping clipped;
    // juce::Range excludes its end, so frame 1999 is the last active one and 2000 already draws
    // flat.
    clipped.activeRange = { 1000, 2000 };
    clipped.clipToActiveRange = true;
    WaveformShaping fadeIn; // 10 ms at 48 kHz from frame 0
    fadeIn.fadeInFrames = 480.0;
    fadeIn.applyFades = true;
    WaveformShaping fadeOut;
    // The fade is counted back from the end of the active range: 100 frames before 1000 start it
    // at 900, and frame 950 is left with half the gain.
    fadeOut.activeRange = { 0, 1000 };
    fadeOut.fadeOutFrames = 100.0;
    fadeOut.applyFades = true;
    WaveformShaping fadesNotApplied = fadeIn;
    fadesNotApplied.applyFades = false;

    // In the inversion row the last point, -0.5 to 0.25, turns into -0.25 to 0.5, which gives
    // lower 62.5 and upper 25. In the zoom row 0.25 to 0.5 becomes 1 to 2: the top is cut at 0 and
    // the lower edge goes back to the centre at 50. A non-finite bound counts as 0 on its own, so
    // a not-a-number minimum beside a maximum of 0.5 still draws up to 25.
    const Case cases[] = {
        { "full scale touches both edges", { full (0), { 1, 0.0f, 1.0f }, { 2, -1.0f, 0.0f }, { 3, -0.5f, 0.25f } }, plain,
          { 0, 0, 50, 37.5f }, { 100, 50, 100, 75 } },
        { "inversion mirrors about the centre", { full (0), { 1, 0.0f, 1.0f }, { 2, -1.0f, 0.0f }, { 3, -0.5f, 0.25f } }, inverted,
          { 0, 50, 0, 25 }, { 100, 100, 50, 62.5f } },
        { "beyond the edges is cut, the centre always covered", { { 0, 0.25f, 0.5f }, { 1, -0.5f, -0.25f }, full (2), { 3, 0.25f, 0.25f } },
          zoomed, { 0, 50, 0, 0 }, { 50, 100, 100, 50 } },
        { "not-a-number, infinity and subnormals draw 0", { { 0, notANumber, notANumber }, { 1, -infinity, infinity }, { 2, 1e-40f, 1e-40f }, { 3, notANumber, 0.5f } },
          plain, { 50, 50, 50, 25 }, { 50, 50, 50, 50 } },
        { "clip: 999 and 2000 flat, 1000 and 1999 kept", { full (999), full (1000), full (1999), full (2000) }, clipped,
          { 50, 0, 0, 50 }, { 50, 100, 100, 50 } },
        { "fade-in: frame 0 flat, 240 halved, 480 on kept", { full (0), full (240), full (480), full (700) }, fadeIn,
          { 50, 25, 0, 0 }, { 50, 75, 100, 100 } },
        { "fade-out: from end - fo to the end", { full (850), full (900), full (950), full (1000) }, fadeOut,
          { 0, 0, 25, 50 }, { 100, 100, 75, 50 } },
        { "fades not asked for", { full (0), full (240), full (480), full (700) }, fadesNotApplied,
          { 0, 0, 0, 0 }, { 100, 100, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto points = c.points;
        const auto frames = juce::Range<int> ((int) c.points.front().position, (int) c.points.back().position);
        const OutlineEdges edges (buildWaveformOutline (points, c.shaping, frames, bounds), c.points.size());
        // An outline of unexpected size has left the edges empty, and stopping here keeps the loop
        // from reading past them.
        ASSERT_EQ (edges.upper.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            EXPECT_NEAR (edges.upper[i], c.upper[i], 1e-3f) << i;
            EXPECT_NEAR (edges.lower[i], c.lower[i], 1e-3f) << i;
        }
    }
}

TEST (WaveformOutline, FramesSpreadFromTheLeftEdgeToOnePastTheEnd)
{
    std::vector<Point> points { { 100, 0, 0 }, { 150, 0, 0 }, { 200, 0, 0 } };
    // The range stands for 100 frames, spread over 2 px from x = 10, so frame 150 lands at 10 + 2
    // * 50 / 100 = 11. Position 200, one past the last frame, meets the right edge at 12; dividing
    // by the range's length of 99 would push it beyond.
    const OutlineEdges edges (buildWaveformOutline (points, {}, { 100, 199 }, { 10.0f, 5.0f, 2.0f, 20.0f }), 3);
    ASSERT_EQ (edges.x.size(), 3u);
    EXPECT_FLOAT_EQ (edges.x[0], 10.0f);
    EXPECT_FLOAT_EQ (edges.x[1], 11.0f);
    EXPECT_FLOAT_EQ (edges.x[2], 12.0f);
}

TEST (WaveformOutline, FewerPointsThanPixelsDrawSteps)
{
    struct Case
    {
        int points;
        // Lines per point over both passes: two in each pass with steps, one in each without.
        size_t linesPerPoint;
    };

    // The bounds are 300 px wide, so 299 and 300 lie on either side of the switch: an equal number
    // of points no longer draws steps.
    for (const auto c : { Case { 200, 4 }, Case { 299, 4 }, Case { 300, 2 }, Case { 400, 2 } })
    {
        std::vector<Point> points;
        // The upper value cycles through 0, 0.25 and 0.5, so neighbouring points differ in height
        // and the backward pass has real steps to check.
        for (int i = 0; i < c.points; ++i)
            points.push_back ({ (double) i, -0.5f, (float) (i % 3) * 0.25f });

        const PathVertices path (buildWaveformOutline (points, {}, { 0, c.points - 1 }, { 0.0f, 0.0f, 300.0f, 100.0f }));
        EXPECT_EQ (path.vertices.size(), 1 + c.linesPerPoint * (size_t) c.points) << c.points;
        EXPECT_TRUE (path.closed);

        if (c.linesPerPoint == 4)
        {
            // Each step leaves the previous height level, then rises or falls on the point's x.
            for (size_t i = 1; i + 1 < path.vertices.size(); i += 2)
            {
                // Here i is odd: vertex i ends the level line and vertex i + 1 the upright one.
                // With 200 points there are 801 vertices, and i runs from 1 to 799.
                EXPECT_FLOAT_EQ (path.vertices[i].y, path.vertices[i - 1].y) << i;
                EXPECT_FLOAT_EQ (path.vertices[i].x, path.vertices[i + 1].x) << i;
            }
        }
    }
}

//==============================================================================
namespace
{
class SampleWaveformPathTest : public ProductEditorTest
{
protected:
    /** Appends a stored sample layer and lets the pool build its sound. */
    juce::ValueTree addSampleLayer (const juce::AudioBuffer<float>& audio, double rate)
    {
        auto layer = storedSampleLayer (audio, rate);
        layerList().appendChild (layer, nullptr);
        // An appended layer has no sound until the pool is rebuilt, so this must follow the
        // append. The returned handle shares its node with the tree, and later property changes
        // through it reach the layer there.
        processor->getGenerator().rebuildSoundPool (false);
        return layer;
    }

    static juce::AudioBuffer<float> constantAudio (std::initializer_list<float> channelValues, int frames)
    {
        juce::AudioBuffer<float> audio ((int) channelValues.size(), frames);
        int c = 0;
        for (auto v : channelValues)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c++), v, frames);
        return audio;
    }

    juce::Path draw (const juce::ValueTree& layer, juce::Range<int> frames, int channel = 0, bool clip = false, bool fades = false)
    {
        return SampleWaveformDisplay::createWaveformPath (murl::SampleLayerRef (layer), editor.get(), frames, bounds, channel,
                                                          clip, fades);
    }

    void setZoom (const juce::var& zoom)   { processor->getSamplerParams().setProperty (ids::wvzoom, zoom, nullptr); }

    // The centre line is at y = 70 and full scale is 50 px either way, so a value of 0.25 draws at
    // 57.5.
    const juce::Rectangle<float> bounds { 10.0f, 20.0f, 300.0f, 100.0f };
};
} // namespace

TEST_F (SampleWaveformPathTest, ShortSpansDrawNothingAndTouchNoRange)
{
    auto layer = addSampleLayer (constantAudio ({ 0.5f }, 4800), 48000.0);
    // The range acts as the witness: the 7 must survive a draw that stops early, while the full
    // draw at the end replaces it with 4800, one past the last frame.
    auto& range = processor->getGeneratorRange();
    range.setRange (0.0f, 7.0f);

    // juce::Range raises an end that lies below its start, so 100, 50 becomes the same empty range
    // as 100, 100.
    for (const auto frames : { juce::Range<int> (100, 100), juce::Range<int> (100, 50) })
    {
        const auto path = draw (layer, frames);
        EXPECT_TRUE (path.isEmpty());
        EXPECT_TRUE (path.isUsingNonZeroWinding());
        EXPECT_EQ (range.getMaximum(), 7.0f);
    }

    draw (layer, { 0, 4799 });
    EXPECT_EQ (range.getMinimum(), 0.0f);
    EXPECT_EQ (range.getMaximum(), 4800.0f);
}

TEST_F (SampleWaveformPathTest, LayersWithoutASampledSoundGiveAClosedStartPoint)
{
    auto found = addSampleLayer (constantAudio ({ 0.5f }, 1000), 48000.0);

    // Both copies come from a layer with a working sound, so the storage property is the only
    // difference that can stop the drawing.
    auto outsidePool = found.createCopy();
    outsidePool.setProperty (ids::storage, processor->getGenerator().poolManager.getNumSounds() + 5, nullptr);
    auto withoutStorage = found.createCopy();
    withoutStorage.removeProperty (ids::storage, nullptr);

    setLayers ({ { ids::synth1 }, { ids::input } });
    const auto synth = layerList().getChild (0), input = layerList().getChild (1);
    // Both layers do have a storage property, so the draws below meet a sound of another kind and
    // not merely a repeat of the "no storage" case.
    ASSERT_TRUE (synth.hasProperty (ids::storage));
    ASSERT_TRUE (input.hasProperty (ids::storage));

    for (const auto& [name, layer] : { std::pair { "storage outside the pool", outsidePool }, std::pair { "no storage", withoutStorage },
                                       std::pair { "synth", synth }, std::pair { "input", input } })
    {
        const PathVertices path (draw (layer, { 0, 999 }));
        // The only vertex is the start point, on the centre line at the left edge: 10, 70.
        EXPECT_EQ (path.vertices, std::vector<juce::Point<float>> { bounds.getCentre().withX (bounds.getX()) }) << name;
        EXPECT_TRUE (path.closed) << name;
    }
}

TEST_F (SampleWaveformPathTest, ChannelZoomGainAndFadesComeFromTheLayerAndTheTree)
{
    auto stereo = addSampleLayer (constantAudio ({ 0.5f, -0.25f }, 4800), 48000.0);
    auto mono = addSampleLayer (constantAudio ({ 0.25f }, 4800), 48000.0);
    const auto yOf = [this] (float w) { return bounds.getCentreY() - bounds.getHeight() * 0.5f * w; };
    // The smaller y comes first, so a range starts at the highest value drawn.
    const auto drawnRange = [this] (const juce::Path& path) { return juce::Range<float> (path.getBounds().getY(), path.getBounds().getBottom()); };

    struct Case
    {
        const char* name;
        juce::ValueTree layer;
        int channel;
        juce::var zoom;
        juce::Range<float> expected; // the outline's vertical extent
    };

    // The outline reaches the centre line even for constant audio, so one end of each expected
    // range is yOf (0). Channel 1 at -0.25 spans 70 to 82.5, and 0.25 at zoom 4 spans 20 to 70.
    const Case cases[] = {
        { "stereo channel 0", stereo, 0, 1, { yOf (0.5f), yOf (0.0f) } },
        { "stereo channel 1", stereo, 1, 1, { yOf (0.0f), yOf (-0.25f) } },
        { "stereo channel 3 reads as 1", stereo, 3, 1, { yOf (0.0f), yOf (-0.25f) } },
        { "mono ignores the channel", mono, 1, 1, { yOf (0.25f), yOf (0.0f) } },
        { "zoom 0 draws as 1", mono, 0, 0, { yOf (0.25f), yOf (0.0f) } },
        { "zoom 0.5 draws as 1", mono, 0, 0.5, { yOf (0.25f), yOf (0.0f) } },
        { "zoom missing draws as 1", mono, 0, {}, { yOf (0.25f), yOf (0.0f) } },
        { "zoom 4 brings 0.25 to the edge", mono, 0, 4, { yOf (1.0f), yOf (0.0f) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The zoom lives in the sampler's parameters and outlasts a draw, so each row has to set
        // its own.
        setZoom (c.zoom);
        const auto range = drawnRange (draw (c.layer, { 0, 4799 }, c.channel));
        EXPECT_NEAR (range.getStart(), c.expected.getStart(), 0.01f);
        EXPECT_NEAR (range.getEnd(), c.expected.getEnd(), 0.01f);
    }

    // The last row left the zoom at 4, which would scale the gain check below.
    setZoom (1);
    // 6.0206 dB is a factor of 2, so 0.25 becomes 0.5, and the inverted phase turns it below the
    // centre: 70 to 95.
    mono.setProperty (ids::gain, 6.0206, nullptr);
    mono.setProperty (ids::phaseinv, true, nullptr);
    auto range = drawnRange (draw (mono, { 0, 4799 }));
    EXPECT_NEAR (range.getStart(), yOf (0.0f), 0.01f);
    EXPECT_NEAR (range.getEnd(), yOf (-0.5f), 0.01f);

    // Fade-in of 10 ms at 48 kHz: frame 0 is flat; without a sample rate there is no fade.
    mono.setProperty (ids::gain, 0.0, nullptr).setProperty (ids::phaseinv, false, nullptr).setProperty (ids::fadeintime, 10.0, nullptr);
    // The path ends with the backward pass, so its last vertex is the upper edge of frame 0.
    const auto firstFrameTop = [&] { return PathVertices (draw (mono, { 0, 99 }, 0, false, true)).vertices.back().y; };
    EXPECT_FLOAT_EQ (firstFrameTop(), bounds.getCentreY());
    // The fade time is in milliseconds and needs the rate to become frames. Without it frame 0
    // keeps the full 0.25 and draws at 57.5.
    mono.removeProperty (ids::samplerate, nullptr);
    ASSERT_FALSE (mono.hasProperty (ids::samplerate));
    EXPECT_FLOAT_EQ (firstFrameTop(), yOf (0.25f));
}
