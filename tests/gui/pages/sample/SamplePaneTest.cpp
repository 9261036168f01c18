/*
 * These tests drive the sample pane, its waveform display and its peak rulers through the layers'
 * value trees, and check the layer properties, the view range and the state of the components.
 * Rules that need no editor are called as static functions with tables of cases. The editor tests
 * build on three fixtures, each extending the one before: the pane, then the display, then the
 * rulers' menus. Their usual path is to fill the layer list with generated audio, set properties
 * directly, attach the pane again, clear the undo history and then make one gesture. Times in the
 * view range are milliseconds counted from the active start of a layer, while active ranges are
 * stored in frames.
 */
#include "support/ProductEditorFixture.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/pages/sample/SamplePane.h"
#include "gui/pages/sample/SampleValueAxis.h"
#include "gui/pages/sample/SampleWaveformDisplay.h"
#include "gui/pages/shell/SoundEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

#include <cmath>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
class SamplePaneTest : public ProductEditorTest
{
protected:
    SamplePane& pane()   { return editor->getGeneratorPage().getSoundEditor().getSamplePane(); }
    // A ValueTree is a shared handle, so a property set on the returned copy changes the
    // processor's own view range.
    juce::ValueTree viewRange()   { return processor->getSamplerParams().getChildWithName (ids::visrange); }

    /** A decaying drum-like hit: a falling tone with a noisy attack, left and right a little different. */
    static juce::AudioBuffer<float> drumHit (int channels, int frames, double rate)
    {
        juce::AudioBuffer<float> audio (channels, frames);
        // The fixed seed gives the same noise on every run, so pictures can be compared between
        // runs. One generator serves all channels in turn, which makes the right channel's noise
        // differ from the left's.
        juce::Random random (7);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const auto t = i / rate;
                // The second channel decays faster: after 0.1 s the left envelope is at about 0.41
                // and the right at about 0.30.
                const auto envelope = std::exp (-t * (c == 0 ? 9.0 : 12.0));
                // The frequency factor starts at 180 and falls towards 60; after 0.1 s it is about
                // 66.
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * (60.0 + 120.0 * std::exp (-t * 30.0)) * t);
                // The attack noise fades much sooner than the tone: after 50 ms its factor is
                // about 0.05.
                const auto noise = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t * 60.0);
                audio.setSample (c, i, (float) (0.9 * envelope * tone + 0.3 * noise));
            }
        return audio;
    }

    /** Replaces the layers by stored sample layers made from `audios` (all selected) and shows the Waveform tab. */
    std::vector<juce::ValueTree> showSamples (const std::vector<std::pair<juce::AudioBuffer<float>, double>>& audios, bool selected = true)
    {
        // The old layers go first, so the list holds exactly the given samples in the given order.
        // An empty `audios` leaves it empty.
        auto list = layerList();
        list.removeAllChildren (nullptr);
        std::vector<juce::ValueTree> layers;
        for (const auto& [audio, rate] : audios)
        {
            auto layer = storedSampleLayer (audio, rate);
            layer.setProperty (ids::selected, selected, nullptr);
            list.appendChild (layer, nullptr);
            layers.push_back (layer);
        }
        // The pool is rebuilt once the list is complete. It also gives every layer a "transpos"
        // value, so a test that needs its own value has to set it after this call.
        processor->getGenerator().rebuildSoundPool (false);
        eqParams().setProperty (ids::visible, false, nullptr);
        params().setProperty (ids::soundedittab, 0, nullptr);
        pane().attachToMVT (list);
        // Everything up to here is setup. With an empty history, a later undo or `canUndo`
        // concerns only what the test itself did.
        undoManager().clearUndoHistory();
        deliverPostedMessages();    // the layer list's rows, as before a user sees them
        // The returned handles refer to the nodes in the list, so a test edits the live layers
        // through them.
        return layers;
    }
};
} // namespace

// Writes two pictures for viewing by eye and checks only that they are valid. The stereo one shows
// the split rulers, shading on both sides of the active range, fades and the transient marker.
TEST_F (SamplePaneTest, ScreenshotOfTheWaveformTab)
{
    auto layers = showSamples ({ { drumHit (2, 24000, 48000.0), 48000.0 } });
    auto& layer = layers[0];
    // At 48 kHz the start lies 20 ms into the sample. Seen from that start, the active range ends
    // at (20000 - 960) / 48 = 396.7 ms and the sample at 480 ms, so the view of -50 to 450 shows
    // both range ends.
    setSampleActiveRange (layer, { 960, 20000 }, nullptr);
    layer.setProperty (ids::fadeintime, 5.0, nullptr).setProperty (ids::fadeouttime, 60.0, nullptr);
    layer.setProperty (ids::transpos, 12.0, nullptr);
    // The transient line, marker and label are shown in latency modes 2 and 3 but not in 0 and 1.
    processor->getTrigParams().setProperty (ids::latencymode, 2, nullptr);
    viewRange().setProperty (ids::min, -50.0, nullptr).setProperty (ids::max, 450.0, nullptr);
    pane().attachToMVT (layerList());

    // Stops before any picture is written if the tab or its page is hidden.
    ASSERT_TRUE (pane().isVisible() && editor->getGeneratorPage().isVisible());
    const auto image = writePictures (*editor, "editor-waveform-tab");
    ASSERT_TRUE (image.isValid());

    // A mono layer (one tall ruler with half steps) seen from its start
    // marker, which then stands at the ruler's top.
    auto mono = showSamples ({ { drumHit (1, 24000, 48000.0), 48000.0 } });
    setSampleActiveRange (mono[0], { 0, 20000 }, nullptr);
    viewRange().setProperty (ids::min, 0.0, nullptr).setProperty (ids::max, 400.0, nullptr);
    pane().attachToMVT (layerList());
    EXPECT_TRUE (writePictures (*editor, "editor-waveform-tab-mono").isValid());
}

//============================================================================== plain rules
TEST (SamplePaneRules, TimelineSpansEveryLayersStartAndEnd)
{
    // Builds a bare layer node with just the properties the timeline reads, so no stored audio or
    // editor is needed. The active range runs from `min` to the full length.
    const auto layer = [] (const juce::var& min, int len, const juce::var& rate)
    {
        juce::ValueTree node (ids::sample);
        node.setProperty (ids::len, len, nullptr);
        // A void rate leaves the property out altogether, which keeps "missing" apart from a
        // stored rate of 0.
        if (! rate.isVoid())
            node.setProperty (ids::samplerate, rate, nullptr);
        node.appendChild (juce::ValueTree (ids::actrange).setProperty (ids::min, min, nullptr).setProperty (ids::max, len, nullptr), nullptr);
        return node;
    };

    struct Case
    {
        const char* name;
        std::vector<juce::ValueTree> layers;
        double lo, hi;
    };

    // Each layer spans from minus its start to its length less its start, in ms. For start 4410 of
    // 44100 frames at 44100 Hz that is -100 to 900. With a second layer spanning 0 to 2000, the
    // union is -100 to 2000. For length 0 and start 441 the upper end is 0, not the -10 that the
    // subtraction alone would give.
    const Case cases[] = {
        { "empty selection", {}, 0.0, 0.0 },
        { "one layer from its start", { layer (0, 44100, 44100.0) }, 0.0, 1000.0 },
        { "start inside the sample", { layer (4410, 44100, 44100.0) }, -100.0, 900.0 },
        { "two rates: earliest start, latest end", { layer (4410, 44100, 44100.0), layer (0, 96000, 48000.0) }, -100.0, 2000.0 },
        { "missing rate counts as 44100", { layer (441, 4410, {}) }, -10.0, 90.0 },
        { "rate 0 counts as 44100", { layer (441, 4410, 0.0) }, -10.0, 90.0 },
        { "no length: nothing after the start", { layer (441, 0, 44100.0) }, -10.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        murl::MultiValueTree layers;
        for (const auto& node : c.layers)
            layers.addTree (node);
        const auto timeline = SamplePane::getTimelineRangeMs (layers);
        EXPECT_NEAR (timeline.getStart(), c.lo, 1e-9) << c.name;
        EXPECT_NEAR (timeline.getEnd(), c.hi, 1e-9) << c.name;
    }
}

TEST (SamplePaneRules, InfoTexts)
{
    // The thin space U+2009 that stands between number and unit is built from its code point, so
    // the test does not depend on the encoding of the source file.
    const juce::String thin = juce::String::charToString ((juce::juce_wchar) 0x2009);
    struct RateCase
    {
        double rate;
        const char* text;
    };
    // Short rates are padded on the left to four characters, so 48 gets two spaces and 192 gets
    // one. Longer texts such as "22.05" are kept whole.
    for (const auto& c : { RateCase { 44100.0, "44.1" }, RateCase { 48000.0, "  48" }, RateCase { 96000.0, "  96" },
                           RateCase { 22050.0, "22.05" }, RateCase { 192000.0, " 192" } })
        EXPECT_EQ (SamplePane::formatRateText (c.rate), juce::String (c.text) + thin + "k") << c.rate;

    // The cases cover the edges of the level text: a tiny negative level reads "0" without a minus
    // sign, -0.915 is rounded to two decimals, whole numbers have none, and -200 counts as
    // silence.
    struct PeakCase
    {
        float peak;
        const char* text;
    };
    // The level text of the Sort/Mix table (murl::levelText), with its unit.
    for (const auto& c : { PeakCase { -0.004f, "0" }, PeakCase { -6.0f, "-6" }, PeakCase { -0.915f, "-0.92" },
                           PeakCase { -200.0f, "-inf" }, PeakCase { 3.0f, "3" } })
        EXPECT_EQ (SamplePane::formatPeakText (c.peak), juce::String (c.text) + thin + "dB") << c.peak;
}

TEST (SamplePaneRules, RulersFollowTheChannelCount)
{
    // Display 179 px high: c = round (179 x 0.4944) = 88, half = 89.
    struct Case
    {
        const char* name;
        int channels;
        bool differs;
        // Bounds are x, y, width, height. In mono the upper ruler covers the whole display plus 16
        // px, 179 + 16 = 195. In stereo it ends at 88, and the lower one starts at 89 with height
        // 89 + 16 = 105, which puts its bottom at 194.
        juce::Rectangle<int> upper, lower;
        // Exactly one ruler shows the zoom text, the lowest visible one.
        bool lowerVisible, upperZoom, lowerZoom;
    };

    const Case cases[] = {
        { "mono", 1, false, { 0, 0, 16, 195 }, { 0, 88, 16, 104 }, false, true, false },
        { "stereo", 2, false, { 0, 0, 16, 88 }, { 0, 89, 16, 105 }, true, false, true },
        { "mixed", 1, true, { 0, 0, 16, 88 }, { 0, 89, 16, 105 }, true, false, true },
        { "other count keeps the first placement", 0, false, { 0, 0, 16, 88 }, { 0, 88, 16, 104 }, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // `differs` outweighs the channel count: one channel with differing layers is placed just
        // like stereo.
        const auto placement = SamplePane::placeRulers (179, c.channels, c.differs);
        EXPECT_EQ (placement.upper, c.upper);
        EXPECT_EQ (placement.lower, c.lower);
        EXPECT_EQ (placement.lowerVisible, c.lowerVisible);
        EXPECT_EQ (placement.upperShowsZoom, c.upperZoom);
        EXPECT_EQ (placement.lowerShowsZoom, c.lowerZoom);
    }
}

TEST (SamplePaneRules, ShadingAlphaShrinksWithTheLayerCount)
{
    EXPECT_FLOAT_EQ (SampleWaveformDisplay::shadingAlphaFactor (1), 1.0f);
    EXPECT_FLOAT_EQ (SampleWaveformDisplay::shadingAlphaFactor (2), 0.65f);
    // The factor falls with each added layer, here from 1 to 0.65 to 0.4444. The last expected
    // value is rounded to four digits, hence the tolerance.
    EXPECT_NEAR (SampleWaveformDisplay::shadingAlphaFactor (3), 0.4444f, 1e-4f);
}

//============================================================================== the pane's edits
namespace
{
/** One label drag: the layers before (start, end, len, fades, "transpos"),
    the value dragged to, and the layers and view range after. */
struct LayerState
{
    // Frames; `end` is exclusive, so { 99, 100 } is a range of one frame. `len` is the sample's
    // length, which limits both.
    int start, end, len;
    // Zero means no fade, and that matters in the drag cases: moving the start off frame 0 then
    // adds a fade-in of 0.5, and moving the end off `len` adds a fade-out of 3. A fade already set
    // is kept.
    double fadeIn = 0.0, fadeOut = 0.0;
    juce::var transient {};   ///< checked only when given (the pool gives every layer one)
};

// Writes without an undo manager, so the state counts as setup and not as an edit. `len` replaces
// the length stored for the real audio, which lets a case pretend that a layer has length 0.
void applyState (juce::ValueTree& layer, const LayerState& state)
{
    setSampleActiveRange (layer, { state.start, state.end }, nullptr);
    layer.setProperty (ids::len, state.len, nullptr);
    layer.setProperty (ids::fadeintime, state.fadeIn, nullptr).setProperty (ids::fadeouttime, state.fadeOut, nullptr);
    // A void value leaves the number from the sound pool in place.
    if (! state.transient.isVoid())
        layer.setProperty (ids::transpos, state.transient, nullptr);
}

void expectState (const juce::ValueTree& layer, const LayerState& state)
{
    EXPECT_EQ (getSampleActiveRange (layer), juce::Range<int> (state.start, state.end));
    EXPECT_DOUBLE_EQ (getSampleFadeInTime (layer), state.fadeIn);
    EXPECT_DOUBLE_EQ (getSampleFadeOutTime (layer), state.fadeOut);
    if (! state.transient.isVoid())
    {
        // The transient is recomputed from a shift in frames when the start moves, so it is
        // compared with a small tolerance.
        EXPECT_NEAR ((double) layer[ids::transpos], (double) state.transient, 1e-6);
    }
}
} // namespace

// Covers the rules of the three position labels: limits, the partner edge that gives way, default
// fades, and the view that moves along. A start moved from 0 to 441 shifts the layer's zero by 10
// ms, so the view goes from 0 .. 1000 to -10 .. 990 and the transient from 25 to 15. The waveform
// and the transient thereby keep their places on screen.
TEST_F (SamplePaneTest, LabelDragsEditEverySelectedLayerAndMoveTheView)
{
    enum Which { start, end, length };
    struct Case
    {
        const char* name;
        // Start and end push each other but keep one frame between them: start onto an end of 4000
        // gives 4000 to 4001, and end 100 under a start of 200 gives 99 to 100. Length moves only
        // the end and may reach 0.
        Which label;
        // The same value goes to every selected layer. As a length it counts from each layer's own
        // start: 1000 from start 100 ends at 1100, while from start 4000 it would end at 5000 and
        // is cut at 4410.
        double value; // frames
        std::vector<LayerState> before, after;
        // With several layers this is the smallest shift. Starts 0 and 220 moved to 441 shift by
        // 441 and 221 frames, so the view moves by 221 frames, about 5.01 ms. If one start does
        // not move, neither does the view. A negative value means that the start went left.
        double viewShift; // ms, subtracted from 0 .. 1000
    };

    // 44100 Hz: 441 frames are 10 ms.
    const Case cases[] = {
        { "start later: fade-in 0.5 and the transient stays on its frame", start, 441, { { 0, 4000, 4410, 0, 0, 25.0 } },
          { { 441, 4000, 4410, 0.5, 0, 15.0 } }, 10.0 },
        { "start with a fade-in already set keeps it", start, 441, { { 0, 4000, 4410, 2.0 } }, { { 441, 4000, 4410, 2.0 } }, 10.0 },
        { "start onto the end pushes the end", start, 4000, { { 0, 4000, 4410, 1.0 } }, { { 4000, 4001, 4410, 1.0 } },
          4000 * 1000.0 / 44100.0 },
        { "start past the sample stops at len - 1", start, 9999, { { 0, 4410, 4410, 1.0 } }, { { 4409, 4410, 4410, 1.0 } },
          4409 * 1000.0 / 44100.0 },
        { "start below 0 is 0", start, -50, { { 441, 4000, 4410, 1.0 } }, { { 0, 4000, 4410, 1.0 } }, -10.0 },
        { "two layers: the view moves by the smaller shift", start, 441,
          { { 0, 4000, 4410, 1.0 }, { 220, 4000, 4410, 1.0 } }, { { 441, 4000, 4410, 1.0 }, { 441, 4000, 4410, 1.0 } },
          221 * 1000.0 / 44100.0 },
        { "a layer whose start stays keeps the view", start, 441,
          { { 0, 4000, 4410, 1.0 }, { 441, 4000, 4410, 1.0 } }, { { 441, 4000, 4410, 1.0 }, { 441, 4000, 4410, 1.0 } }, 0.0 },
        { "end from the sample's end: fade-out 3, never len", end, 9999, { { 0, 4410, 4410 } }, { { 0, 4409, 4410, 0, 3.0 } }, 0.0 },
        { "end onto the start pulls the start", end, 100, { { 200, 4000, 4410, 0, 1.0 } }, { { 99, 100, 4410, 0, 1.0 } },
          -101 * 1000.0 / 44100.0 },
        { "end at 0 leaves one frame", end, 0, { { 200, 4000, 4410, 0, 1.0 } }, { { 0, 1, 4410, 0, 1.0 } }, -200 * 1000.0 / 44100.0 },
        { "length from each layer's own start, cut at len", length, 1000,
          { { 100, 200, 4410 }, { 4000, 4100, 4410 } }, { { 100, 1100, 4410 }, { 4000, 4410, 4410 } }, 0.0 },
        { "length 0 empties the range", length, 0, { { 100, 200, 4410 } }, { { 100, 100, 4410 } }, 0.0 },
        { "a layer of length 0 is left alone", start, 441, { { 0, 0, 0 } }, { { 0, 0, 0 } }, 0.0 },
        { "length on a layer of length 0 too", length, 50, { { 0, 0, 0 } }, { { 0, 0, 0 } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<juce::AudioBuffer<float>, double>> audios;
        // Each layer gets real audio of 4410 frames, which is 100 ms; `applyState` then sets the
        // numbers of the case on top of it.
        for (size_t i = 0; i < c.before.size(); ++i)
            audios.push_back ({ drumHit (1, 4410, 44100.0), 44100.0 });
        auto layers = showSamples (audios);
        for (size_t i = 0; i < layers.size(); ++i)
            applyState (layers[i], c.before[i]);
        viewRange().setProperty (ids::min, 0.0, nullptr).setProperty (ids::max, 1000.0, nullptr);
        pane().attachToMVT (layerList());
        // Cleared directly before the gesture, so the undo further down can only take back the
        // drag.
        undoManager().clearUndoHistory();

        // The labels map their positions through the processor's range of the drawn sample.
        processor->getGeneratorRange().setRange (-100.0f, 10000.0f);
        // The range set above has room for every value in the table, from -50 to 9999, so it is
        // the pane's own limits that are tested and not those of the range.
        auto& label = c.label == start ? pane().getStartLabel() : c.label == end ? pane().getEndLabel() : pane().getLengthLabel();
        // The label works with positions from 0 to 1, so frames are converted first. The
        // synchronous notification makes the edit happen inside the gesture, and the results can
        // be read straight after it.
        gesture ([&] { label.setValue (processor->getGeneratorRange().convertTo0to1 ((float) c.value), juce::sendNotificationSync); });

        for (size_t i = 0; i < layers.size(); ++i)
            expectState (layers[i], c.after[i]);
        // Both ends move by the same amount, so the view stays 1000 ms wide.
        EXPECT_NEAR ((double) viewRange()[ids::min], -c.viewShift, 1e-3);
        EXPECT_NEAR ((double) viewRange()[ids::max], 1000.0 - c.viewShift, 1e-3);

        // One drag, one undo step.
        undoManager().undo();
        for (size_t i = 0; i < layers.size(); ++i)
            expectState (layers[i], c.before[i]);
        // Compared exactly, because undo puts back the stored number and calculates nothing.
        EXPECT_EQ ((double) viewRange()[ids::min], 0.0);
    }
}

// Without a selection the pane works on all sample layers, in list order. With one, it takes the
// selected sample layers only.
TEST_F (SamplePaneTest, NoSelectionEditsEverySampleLayerAndNeverSynthOrInput)
{
    setLayers ({ { ids::sample, false }, { ids::synth1, false }, { ids::input, false }, { ids::sample, false } });
    eqParams().setProperty (ids::visible, false, nullptr);
    pane().attachToMVT (layerList());
    ASSERT_EQ (pane().getSelection().size(), 2);
    EXPECT_EQ (pane().getSelection().getTree (0), layerList().getChild (0));
    EXPECT_EQ (pane().getSelection().getTree (1), layerList().getChild (3));

    // A selection wins; its non-sample layers stay out.
    layerList().getChild (1).setProperty (ids::selected, true, nullptr);
    // Now the synth and the last sample are selected. The first sample, which was part of the
    // fallback, drops out because it is not selected itself.
    layerList().getChild (3).setProperty (ids::selected, true, nullptr);
    pane().attachToMVT (layerList());
    ASSERT_EQ (pane().getSelection().size(), 1);
    EXPECT_EQ (pane().getSelection().getTree (0), layerList().getChild (3));
}

// Mixed rates disable whichever labels would have no common value in the chosen unit. Positions
// are frames: 480 frames are 10 ms at 48000 Hz but 10.9 ms at 44100 Hz, so in ms the position
// labels go off. Fades are times, so they go off when the unit is samples.
TEST_F (SamplePaneTest, UnitModeAndRatesEnableTheirLabels)
{
    struct Case
    {
        const char* name;
        bool samples;
        std::vector<double> rates;
        bool positionsEnabled, fadesEnabled;
        // An empty text means that the start label's text is not checked in this case.
        juce::String startText;
    };

    const juce::String thin = juce::String::charToString ((juce::juce_wchar) 0x2009);
    const Case cases[] = {
        { "ms, one rate", false, { 48000.0 }, true, true, "10" + thin + "ms" },
        { "ms, two rates", false, { 44100.0, 48000.0 }, false, true, "" },
        { "samples, one rate", true, { 48000.0 }, true, true, "480" },
        { "samples, two rates", true, { 44100.0, 48000.0 }, true, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<juce::AudioBuffer<float>, double>> audios;
        for (auto rate : c.rates)
            audios.push_back ({ drumHit (1, 4800, rate), rate });
        auto layers = showSamples (audios);
        // The same frames at every rate, so in samples mode the layers agree even when their rates
        // differ.
        for (auto& layer : layers)
            setSampleActiveRange (layer, { 480, 4000 }, nullptr);
        processor->getGlobalParamsTree().setProperty (ids::samplerangeinsmp, c.samples, nullptr); // attaches again

        EXPECT_EQ (pane().getMsButton().getToggleState(), ! c.samples);
        EXPECT_EQ (pane().getSamplesButton().getToggleState(), c.samples);
        for (auto* label : { &pane().getStartLabel(), &pane().getEndLabel(), &pane().getLengthLabel() })
            EXPECT_EQ (label->isEnabled(), c.positionsEnabled);
        EXPECT_EQ (pane().getFadeInLabel().isEnabled(), c.fadesEnabled);
        EXPECT_EQ (pane().getFadeOutLabel().isEnabled(), c.fadesEnabled);
        if (c.startText.isNotEmpty())
        {
            EXPECT_EQ (pane().getStartLabel().getValueText(), c.startText);
        }
    }
}

TEST_F (SamplePaneTest, InfoLabelsShowTheSelectionOrDots)
{
    const juce::String thin = juce::String::charToString ((juce::juce_wchar) 0x2009);
    // The two layers differ in rate, so the rate label has no single value and shows dots.
    auto layers = showSamples ({ { drumHit (1, 480, 44100.0), 44100.0 }, { drumHit (1, 480, 48000.0), 48000.0 } });
    EXPECT_EQ (pane().getRateValue().getText(), "...");

    // The peak label follows each property write without a new attach. Equal gains show one level,
    // unequal ones show dots, and -250 in both layers reads as "-inf".
    layers[0].setProperty (ids::maxpeakgain, -0.004, nullptr);
    layers[1].setProperty (ids::maxpeakgain, -0.004, nullptr);
    EXPECT_EQ (pane().getPeakValue().getText(), "0" + thin + "dB");
    layers[1].setProperty (ids::maxpeakgain, -250.0, nullptr);
    EXPECT_EQ (pane().getPeakValue().getText(), "...");
    layers[0].setProperty (ids::maxpeakgain, -250.0, nullptr);
    EXPECT_EQ (pane().getPeakValue().getText(), "-inf" + thin + "dB");

    layers = showSamples ({ { drumHit (1, 480, 48000.0), 48000.0 } });
    EXPECT_EQ (pane().getRateValue().getText(), "  48" + thin + "k");
    // A sample stored with the preset is marked as internal. It can be replaced, but stepping to a
    // next file is not offered.
    EXPECT_EQ (pane().getStorageLabel().getText(), "- internal (stored with preset/song) -");
    EXPECT_FALSE (pane().getNextFileButton().isEnabled());
    EXPECT_TRUE (pane().getReplaceButton().isEnabled());
}

// With the start at the view's left edge, its flag reaches over the ruler's top and the label "1"
// must disappear. In the other two views the flag is clear of the ruler and the label returns.
// "-0.5", further down, stays throughout.
TEST_F (SamplePaneTest, TheRulerLabelsUnderTheStartFlagGiveWay)
{
    auto layers = showSamples ({ { drumHit (1, 24000, 48000.0), 48000.0 } });
    setSampleActiveRange (layers[0], { 0, 20000 }, nullptr);
    auto& ruler = pane().getUpperRuler();
    auto& start = pane().getDisplay().getMarker (SampleWaveformDisplay::startMarker);
    const auto font = murl::lunokaFont10();
    // Asks the ruler again at each call, so the list always belongs to the current view. The ruler
    // needs a function that measures text to find out where each label's box lies.
    const auto labels = [&]
    {
        juce::StringArray texts;
        for (const auto& mark : ruler.visibleMarks ([&font] (const juce::String& text) { return font.getStringWidthFloat (text); }))
            if (mark.label.isNotEmpty())
                texts.add (mark.label);
        return texts;
    };

    struct Case
    {
        const char* name;
        // The view's left edge in ms from the active start: -100 puts the start 100 ms inside the
        // view, and 50 leaves it outside on the left.
        double viewStart;
        bool flagOnRuler;
    };
    for (const auto& c : { Case { "start at the view's left edge", 0.0, true }, Case { "start inside the view", -100.0, false },
                           Case { "start left of the view", 50.0, false } })
    {
        SCOPED_TRACE (c.name);
        viewRange().setProperty (ids::min, c.viewStart, nullptr).setProperty (ids::max, c.viewStart + 400.0, nullptr);
        // The flag's area is given in the coordinates of the marker's parent and has to be
        // converted to the ruler's before the two can be compared.
        const auto flag = ruler.getLocalArea (start.getParentComponent(), start.getMarkerFlagArea());
        EXPECT_EQ (flag.intersects (ruler.getLocalBounds().toFloat()), c.flagOnRuler) << flag.toString();

        for (const auto& mark : ruler.visibleMarks ([&font] (const juce::String& text) { return font.getStringWidthFloat (text); }))
            EXPECT_FALSE (mark.textBox.intersects (flag)) << mark.label;
        EXPECT_EQ (labels().contains ("1"), ! c.flagOnRuler) << labels().joinIntoString (" ");
        EXPECT_TRUE (labels().contains ("-0.5"));
    }
}

// Checks on the live pane what `placeRulers` decides: one stereo layer anywhere in the selection
// is enough for two rulers. Both orders of mono and stereo are tried, so the first layer alone
// cannot decide.
TEST_F (SamplePaneTest, OneOrTwoRulersByChannelCount)
{
    struct Case
    {
        const char* name;
        std::vector<int> channels;
        bool lowerShown;
    };

    for (const auto& c : { Case { "mono", { 1 }, false }, Case { "stereo", { 2 }, true }, Case { "mono and stereo", { 1, 2 }, true },
                           Case { "stereo first", { 2, 1 }, true } })
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<juce::AudioBuffer<float>, double>> audios;
        for (auto channels : c.channels)
            audios.push_back ({ drumHit (channels, 480, 48000.0), 48000.0 });
        showSamples (audios);

        EXPECT_EQ (pane().getLowerRuler().isVisible(), c.lowerShown);
        // Each ruler measures the band beside it.
        EXPECT_EQ (pane().getUpperRuler().axis, c.lowerShown ? &pane().getDisplay().getUpperChannelAxis() : &pane().getDisplay().getValueAxis());
        EXPECT_EQ (pane().getLowerRuler().axis, &pane().getDisplay().getLowerChannelAxis());
        // Only the lowest visible ruler carries the zoom text.
        EXPECT_EQ (pane().getUpperRuler().label.isVisible(), ! c.lowerShown);
        EXPECT_EQ (pane().getLowerRuler().label.isVisible(), c.lowerShown);
        // Picks the lowest visible ruler, the one that carries the zoom text.
        EXPECT_EQ ((c.lowerShown ? pane().getLowerRuler() : pane().getUpperRuler()).label.getText(), "1x");
        // The rulers reach 16 px below the display, beside the time slider (a pixel short for an odd height).
        EXPECT_NEAR ((c.lowerShown ? pane().getLowerRuler() : pane().getUpperRuler()).getBottom(), pane().getDisplay().getBottom() + 16, 1);
    }
}

// A key press that returns false is passed on to the parent components, so combinations with
// Shift, Ctrl or Alt stay free for other shortcuts. Both letter cases count as the plain key.
TEST_F (SamplePaneTest, ViewKeysAreTakenOnlyWithoutModifiers)
{
    showSamples ({ { drumHit (1, 480, 48000.0), 48000.0 } });

    for (const auto letter : { 'r', 'R', 's', 'S', 'e', 'E' })
    {
        EXPECT_TRUE (pane().keyPressed (juce::KeyPress (letter))) << letter;
        for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
            EXPECT_FALSE (pane().keyPressed (juce::KeyPress (letter, modifier, 0))) << letter << " " << modifier;
    }
    EXPECT_FALSE (pane().keyPressed (juce::KeyPress ('x')));
}

TEST_F (SamplePaneTest, AnUndoneViewDragKeepsItsRedo)
{
    // A timeline of 48000 frames at 44100 Hz (1088.4 ms): a view set back
    // from slider positions would not come out exactly as stored.
    auto layers = showSamples ({ { drumHit (1, 48000, 44100.0), 44100.0 } });
    viewRange().setProperty (ids::min, 5.1, nullptr).setProperty (ids::max, 1000.0, nullptr);
    // Lets the pending messages run so the slider takes over the view. The history is cleared
    // afterwards, so that nothing from this phase can be undone.
    pump (50);
    undoManager().clearUndoHistory();
    auto& slider = pane().getTimeSlider();
    // The slider works in fractions of the timeline: 1000 of 1088.4 ms is about 0.919.
    ASSERT_NEAR (slider.getMaxValue(), 1000.0 / (48000 * 1000.0 / 44100.0), 1e-9) << "the slider shows the view";

    gesture ([&] { slider.setMinAndMaxValues (0.25, 0.75, juce::sendNotificationSync); });
    // The value is read back as stored, about 816.3 ms, so that the redo can be compared with it
    // exactly.
    const auto draggedMax = (double) viewRange()[ids::max];
    EXPECT_NEAR (draggedMax, 0.75 * 48000 * 1000.0 / 44100.0, 1e-6);

    undoManager().undo();
    // If the slider wrote its position back while following the undone view, it would happen
    // during this wait.
    pump (50);
    // Exact on purpose: a view calculated from slider fractions could miss 5.1 by a rounding
    // error.
    EXPECT_EQ ((double) viewRange()[ids::min], 5.1);
    EXPECT_EQ ((double) viewRange()[ids::max], 1000.0);
    EXPECT_NEAR (slider.getMaxValue(), 1000.0 / (48000 * 1000.0 / 44100.0), 1e-9) << "the slider follows the undone view";
    // A new undoable edit after an undo discards the redo step, so a redo that is still there
    // shows that following the view made none.
    EXPECT_TRUE (undoManager().canRedo()) << "following the view wrote nothing";

    undoManager().redo();
    EXPECT_EQ ((double) viewRange()[ids::max], draggedMax);
}

//============================================================================== the waveform display
namespace
{
class WaveformDisplayTest : public SamplePaneTest
{
protected:
    SampleWaveformDisplay& display()   { return pane().getDisplay(); }
    murl::GraphDragHandle& marker (SampleWaveformDisplay::Marker m)   { return display().getMarker (m); }

    /** Paints the display (which places its click zone) and returns the picture. */
    juce::Image paintDisplay()   { return snapshot (display()); }

    // Two separate writes without undo. Between them the view has the new `min` and the old `max`:
    // going from 0 .. 1000 to -100 .. 900 passes through -100 .. 1000.
    void setView (double min, double max)   { viewRange().setProperty (ids::min, min, nullptr).setProperty (ids::max, max, nullptr); }

    /** Constant-level layers (mono) of the given lengths at 44100 Hz, all selected, full active ranges. */
    std::vector<juce::ValueTree> quietLayers (std::vector<int> lengths, double rate = 44100.0)
    {
        std::vector<std::pair<juce::AudioBuffer<float>, double>> audios;
        for (auto frames : lengths)
        {
            juce::AudioBuffer<float> audio (1, frames);
            // The low constant level keeps the waveform near the middle, so tests that read pixels
            // in the top rows see only background or shading.
            juce::FloatVectorOperations::fill (audio.getWritePointer (0), 0.1f, frames);
            audios.push_back ({ audio, rate });
        }
        return showSamples (audios);
    }
};
} // namespace

TEST_F (WaveformDisplayTest, MarkersAndShadingFollowTheViewRange)
{
    // 44100 frames last exactly 1000 ms, so in the first view the active range fills the display
    // from edge to edge.
    quietLayers ({ 44100 });
    setView (0.0, 1000.0);
    const auto w = (float) display().getWidth();

    paintDisplay();
    EXPECT_FLOAT_EQ (display().getActiveStartX(), 0.0f);
    EXPECT_FLOAT_EQ (display().getActiveEndX(), w);
    EXPECT_FLOAT_EQ (marker (SampleWaveformDisplay::startLine).anchor.x, 0.0f);
    EXPECT_FLOAT_EQ (marker (SampleWaveformDisplay::endLine).anchor.x, w);
    EXPECT_TRUE (marker (SampleWaveformDisplay::endMarker).isVisible());

    // The start now lies 100 of 1000 ms into the view, at a tenth of the width.
    setView (-100.0, 900.0);
    const auto image = paintDisplay();
    EXPECT_NEAR (display().getActiveStartX(), w / 10.0f, 1e-3f);

    // Left of the start line the top rows are shaded, right of it plain background.
    const auto background = display().getSchemeColour (ids::dispbackground);
    // A single layer has a shading factor of 1, so the expected colour is the inactive colour laid
    // over the background at its full alpha.
    const auto shade = background.overlaidWith (display().getSchemeColour (ids::waveformbackgroundinactive));
    // A twentieth of the width is 50 ms before the start and therefore shaded; the middle, 400 ms
    // after it, is inside the active range.
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) (w / 20.0f), 3), shade, 2));
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) (w / 2.0f), 3), background, 2));
}

// The end markers stand for one shared active length and are hidden when the lengths differ. The
// start markers need every sample to be found.
TEST_F (WaveformDisplayTest, EndMarkersNeedOneLengthAndStartMarkersFoundSamples)
{
    auto layers = quietLayers ({ 4410, 8820 });
    EXPECT_TRUE (marker (SampleWaveformDisplay::startMarker).isVisible());
    EXPECT_FALSE (marker (SampleWaveformDisplay::endLine).isVisible());
    EXPECT_FALSE (marker (SampleWaveformDisplay::endMarker).isVisible());

    // The lengths agree again after an edit of one active range.
    setSampleActiveRange (layers[1], { 0, 4410 }, nullptr);
    // Both active ranges are now 4410 frames long although the samples themselves still differ, so
    // it is the active length that counts. The edit alone brings the marker back, without a new
    // attach.
    EXPECT_TRUE (marker (SampleWaveformDisplay::endMarker).isVisible());

    layers[1].setProperty (ids::samplenotfound, true, nullptr);
    pane().attachToMVT (layerList());
    EXPECT_FALSE (marker (SampleWaveformDisplay::startLine).isVisible());
    EXPECT_FALSE (marker (SampleWaveformDisplay::startMarker).isVisible());

    // The found layer is drawn and its active range previews both layers.
    const auto image = paintDisplay();
    EXPECT_FALSE (paintedArea (image, display().getSchemeColour (ids::invaliddata)).getWidth() > 0) << "no text for one of several";
    // The recorder is emptied first, so `commands()` holds just what the click sends.
    recorder->clear();
    click (display(), { 10.0f, 20.0f });
    // The missing layer gets its command too, in layer order. The count is asserted because the
    // loop below indexes the commands.
    ASSERT_EQ (commands().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (commands()[i].hasType (ids::slistpreview));
        EXPECT_EQ ((int) commands()[i][ids::storage], getSampleStorageIndex (layers[i]));
    }

    recorder->clear();
    // Near the right edge the click falls outside the active range and starts no preview.
    click (display(), { (float) display().getWidth() - 2.0f, 20.0f }); // 100 ms of 1000 lies left of this
    EXPECT_TRUE (commands().empty());
}

// When the only layer is missing, the display shows a text in place of the waveform, and a click
// asks for the file where it would otherwise preview.
TEST_F (WaveformDisplayTest, ASingleMissingSampleShowsItsText)
{
    auto layers = quietLayers ({ 4410 });
    layers[0].setProperty (ids::samplenotfound, true, nullptr);
    pane().attachToMVT (layerList());

    const auto image = paintDisplay();
    const auto text = paintedArea (image, display().getSchemeColour (ids::invaliddata));
    // The painted area is found by its colour. Only its rough width, height and vertical centre
    // are checked, so small differences between fonts do not matter.
    EXPECT_GT (text.getWidth(), display().getWidth() / 3);
    EXPECT_GT (text.getHeight(), 20) << "two lines";
    EXPECT_NEAR (text.getCentreY(), display().getHeight() / 2, 4);

    recorder->clear();
    click (display(), { 10.0f, 20.0f });
    EXPECT_NE (pane().getFileChooser(), nullptr) << "a sample whose file is missing asks where the file is";
    // The chooser's preview panel starts by stopping any audition; nothing is previewed.
    for (const auto& command : commands())
        EXPECT_TRUE (command.hasType (ids::previewsample) && command[ids::filepath].toString().isEmpty()) << command.toXmlString();
}

TEST_F (WaveformDisplayTest, MarkerDragsEditTheLayersAndTheView)
{
    struct Case
    {
        const char* name;
        SampleWaveformDisplay::Marker marker;
        // Counted from the layer's active start before the drag. The end marker at 50 ms with
        // start 480 therefore lands on 480 + 50 x 48 = 2880.
        double x; // ms
        // The markers follow the label rules for fades, pushing and the transient, with one
        // difference: the end marker may reach `len`, 4800 here, while the end label stops one
        // frame before it.
        LayerState before, after;
        double viewShift;
    };

    // 48000 Hz: 10 ms are 480 frames.
    const Case cases[] = {
        { "start +10 ms from 0", SampleWaveformDisplay::startMarker, 10.0, { 0, 4000, 4800, 0, 0, 30.0 }, { 480, 4000, 4800, 0.5, 0, 20.0 }, 10.0 },
        { "start line the same", SampleWaveformDisplay::startLine, 10.0, { 0, 4000, 4800, 0, 0, 30.0 }, { 480, 4000, 4800, 0.5, 0, 20.0 }, 10.0 },
        { "start past the end pushes it", SampleWaveformDisplay::startMarker, 90.0, { 0, 4000, 4800, 1.0 }, { 4320, 4321, 4800, 1.0 }, 90.0 },
        { "start past the sample stops at len - 1", SampleWaveformDisplay::startMarker, 500.0, { 0, 4000, 4800, 1.0 }, { 4799, 4800, 4800, 1.0 },
          4799 / 48.0 },
        { "end leaving len without fade-out", SampleWaveformDisplay::endMarker, 50.0, { 480, 4800, 4800 }, { 480, 2880, 4800, 0, 3.0 }, 0.0 },
        { "end may reach len", SampleWaveformDisplay::endLine, 500.0, { 480, 2880, 4800, 0, 1.0 }, { 480, 4800, 4800, 0, 1.0 }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = quietLayers ({ 4800 }, 48000.0);
        applyState (layers[0], c.before);
        setView (0.0, 1000.0);
        // Needed for the `canUndo` check below, which must answer for the marker move alone.
        undoManager().clearUndoHistory();

        // Calls the display's handler directly with axis values, so no pixel positions are
        // involved.
        gesture ([&] { display().handleMoved (&marker (c.marker), { c.x, 1.0 }); });
        expectState (layers[0], c.after);
        EXPECT_NEAR ((double) viewRange()[ids::min], -c.viewShift, 1e-3);
        EXPECT_NEAR ((double) viewRange()[ids::max], 1000.0 - c.viewShift, 1e-3);
        EXPECT_TRUE (undoManager().canUndo());
    }

    auto layers = quietLayers ({ 4800, 4800 }, 48000.0);
    // The transient stops at -100, and the move reaches both selected layers.
    display().handleMoved (&marker (SampleWaveformDisplay::transientMarker), { -150.0, 1.0 });
    for (const auto& layer : layers)
        EXPECT_EQ ((double) layer[ids::transpos], -100.0);
}

// The marker turns to the warning colour beyond a limit that depends on the mode: between 15 and
// 25 in mode 2, between 400 and 500 in mode 3. The sample lasts only 100 ms, so a normal colour at
// 400 shows that its length is not the limit.
TEST_F (WaveformDisplayTest, TransientMarkersFollowTheLatencyMode)
{
    struct Case
    {
        int latencyMode;
        double transient;
        bool shown;
        // Left empty where the marker is hidden, since the colour is then not compared.
        juce::Identifier colour;
    };

    for (const auto& c : { Case { 2, 25.0, true, ids::invaliddata }, Case { 2, 15.0, true, ids::dispruler },
                           Case { 3, 400.0, true, ids::dispruler }, Case { 3, 500.0, true, ids::invaliddata },
                           Case { 0, 25.0, false, {} }, Case { 1, 25.0, false, {} } })
    {
        SCOPED_TRACE (juce::String (c.latencyMode) + " " + juce::String (c.transient));
        processor->getTrigParams().setProperty (ids::latencymode, c.latencyMode, nullptr);
        auto layers = quietLayers ({ 4410 });
        // Set after the layers are built, because building the sound pool gives each layer a value
        // of its own.
        layers[0].setProperty (ids::transpos, c.transient, nullptr);
        pane().attachToMVT (layerList());

        EXPECT_EQ (marker (SampleWaveformDisplay::transientLine).isVisible(), c.shown);
        EXPECT_EQ (marker (SampleWaveformDisplay::transientMarker).isVisible(), c.shown);
        EXPECT_EQ (pane().getTransientLabel().isVisible(), c.shown);
        if (c.shown)
        {
            EXPECT_EQ (marker (SampleWaveformDisplay::transientLine).colour, display().getSchemeColour (c.colour));
            EXPECT_EQ (marker (SampleWaveformDisplay::transientLine).xValue, c.transient);
        }
    }
}

//============================================================================== the peak rulers
namespace
{
class PeakRulerTest : public WaveformDisplayTest
{
protected:
    /** The open menu window among the children of `parent`, or null. */
    static juce::Component* findMenuWindow (juce::Component& parent)
    {
        // JUCE's menu window class is not public, so the window is recognised by its runtime type
        // name. Only direct children that are visible are considered.
        for (auto* child : parent.getChildren())
            if (child->isVisible() && juce::String (typeid (*child).name()).contains ("MenuWindow"))
                return child;
        return nullptr;
    }

    /** Opens the ruler's menu and picks the item `downPresses` steps down (Escape for 0). */
    void pick (murl::SampleValueAxis& ruler, int downPresses)
    {
        // The menu opens as a child of the ruler's parent, which is why the search starts there.
        ruler.mouseDown (makeMouseEvent (ruler, { 5.0f, 5.0f }));
        auto* window = findMenuWindow (*ruler.getParentComponent());
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE (window, nullptr);
        // The first press highlights the first item, so three presses reach the third, 4x.
        for (int i = 0; i < downPresses; ++i)
            window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        window->keyPressed (juce::KeyPress (downPresses > 0 ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        // The menu delivers its choice by a message, so the property is set only once the messages
        // have run.
        pump (50);
    }

    juce::var zoom()   { return processor->getSamplerParams()[ids::wvzoom]; }
};
} // namespace

TEST_F (PeakRulerTest, TheMenuSetsTheZoomWithoutUndoAndOnlyTheFlaggedRulerShowsIt)
{
    // The editor gets a native window for as long as menus are used and is taken off the desktop
    // at the end.
    editor->setVisible (true);
    editor->addToDesktop (0);
    showSamples ({ { drumHit (2, 4410, 44100.0), 44100.0 } });
    ASSERT_TRUE (pane().getLowerRuler().isVisible());

    // Both rulers share the one zoom property, so a choice made in the upper ruler appears in the
    // lower one's text.
    pick (pane().getUpperRuler(), 3); // 1x, 2x, 4x
    EXPECT_EQ ((double) zoom(), 4.0);
    EXPECT_FALSE (undoManager().canUndo());
    EXPECT_EQ (pane().getLowerRuler().label.getText(), "4x");
    EXPECT_FALSE (pane().getUpperRuler().label.isVisible());
    // The axis reaches 1.05 / zoom on each side of zero: 1.05 / 4 = 0.2625.
    EXPECT_NEAR (display().getValueAxis().maximum, 0.2625, 1e-9);
    EXPECT_NEAR (display().getLowerChannelAxis().minimum, -0.2625, 1e-9);

    pick (pane().getLowerRuler(), 0);
    EXPECT_EQ ((double) zoom(), 4.0) << "dismissing writes nothing";
    editor->removeFromDesktop();
}

TEST_F (PeakRulerTest, ARulerGoneWhileItsMenuIsOpenIsNotTouched)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    // The ruler gets a parent of its own. The menu window becomes a child of this component and so
    // survives the ruler.
    juce::Component parent;
    editor->addAndMakeVisible (parent);
    parent.setBounds (0, 0, 200, 200);

    // Held by pointer so that the test can destroy the ruler while its menu is still open.
    auto ruler = std::make_unique<murl::SampleValueAxis>();
    parent.addAndMakeVisible (*ruler);
    ruler->setBounds (0, 0, 16, 100);
    murl::DataTree params;
    params.setTree (processor->getSamplerParams(), nullptr);
    ruler->attachToProperty (params, ids::wvzoom);

    ruler->mouseDown (makeMouseEvent (*ruler, { 5.0f, 5.0f }));
    auto* window = findMenuWindow (parent);
    ASSERT_NE (window, nullptr);
    // From here on the menu has no ruler behind it. The keys below still choose an item, and its
    // result arrives during the pump, when the ruler must no longer be used.
    ruler.reset();

    window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump (50);
    EXPECT_EQ ((double) zoom(), 1.0);
    editor->removeFromDesktop();
}
