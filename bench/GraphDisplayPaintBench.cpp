// Cost of one paint of a 600 x 200 frequency display with its grid (level and
// gain scales, frequency ticks and labels), in the look-and-feel's typeface:
//   BM_FreqDisplayPaintCached     an ordinary repaint: the cached background
//                                 layer is blitted
//   BM_FreqDisplayPaintUncached   the cache switched off: grid and labels are
//                                 queued and drawn on every paint
//   BM_FreqDisplayPaintRebuild    the cache dropped before each paint (after a
//                                 range or colour change): render into a new
//                                 layer image, then blit
// The argument is the display's physical pixel scale (1 or 2); the range
// selects tick mode (0) or the full grid (1).

#include "gui/foundation/frame/LookNFeel.h"
#include "gui/widgets/graphs/FreqDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
/** JUCE's GUI services and the module's look-and-feel for the whole run. */
struct GuiEnvironment
{
    GuiEnvironment()   { juce::Desktop::getInstance().setDefaultLookAndFeel (lookAndFeel.get()); }
    ~GuiEnvironment()  { juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<murl::LookNFeel> lookAndFeel = std::make_unique<murl::LookNFeel>();
};

GuiEnvironment& guiEnvironment()
{
    static GuiEnvironment environment;
    return environment;
}

enum class Mode { cached, uncached, rebuild };

void paintFrequencyDisplay (benchmark::State& state, Mode mode)
{
    guiEnvironment();
    const auto scale = (float) state.range (0);

    murl::FreqDisplay display;
    display.setSize (600, 200);
    display.fullGrid = state.range (1) != 0;
    display.cacheBackground = mode != Mode::uncached;

    juce::Image screen (juce::Image::ARGB, (int) std::ceil (600.0f * scale), (int) std::ceil (200.0f * scale), true);
    juce::Graphics g (screen);
    g.addTransform (juce::AffineTransform::scale (scale));
    display.paint (g); // the first paint builds the layer

    for (auto _ : state)
    {
        if (mode == Mode::rebuild)
            display.clearBackgroundCache();

        display.paint (g);
        benchmark::DoNotOptimize (screen.getPixelAt (300, 199));
    }

    state.counters["lines"] = (double) display.gridLines.size();
    state.counters["labels"] = (double) display.gridLabels.size();
}

void BM_FreqDisplayPaintCached (benchmark::State& state)    { paintFrequencyDisplay (state, Mode::cached); }
void BM_FreqDisplayPaintUncached (benchmark::State& state)  { paintFrequencyDisplay (state, Mode::uncached); }
void BM_FreqDisplayPaintRebuild (benchmark::State& state)   { paintFrequencyDisplay (state, Mode::rebuild); }

void scalesAndModes (benchmark::internal::Benchmark* b)
{
    for (int full : { 0, 1 })
        for (int scale : { 1, 2 })
            b->Args ({ scale, full });
    b->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (BM_FreqDisplayPaintCached)->Apply (scalesAndModes);
BENCHMARK (BM_FreqDisplayPaintUncached)->Apply (scalesAndModes);
BENCHMARK (BM_FreqDisplayPaintRebuild)->Apply (scalesAndModes);
