/*
 * Draws how the filters of the bound nodes respond over frequency. On each paint the nodes are
 * reduced to distinct settings, each setting gets a temporary filter that is evaluated once per
 * pixel column, and the levels become an outline and a filled area over the cached grid. A
 * property change just asks for a repaint, so no curve can go stale. The pixel ranges that resized
 * sets on both axes place the curves.
 */
#include "FilterPreview.h"

#include "GraphGrid.h"
#include "dsp/filters/SoundFilterFactory.h"
#include "state/Identifiers.h"

#include <set>

namespace murl
{
namespace
{
constexpr double filterPreviewSampleRate = 44100.0;
// One Q serves every curve, as a Setting carries none.
constexpr double filterPreviewQ = 0.71;
constexpr float filterPreviewLowestFrequency = 20.0f, filterPreviewHighestFrequency = 20000.0f;
// Multiplied by the curve's own opacity: a single curve has its area at 0.2 and its outline at 1.
constexpr float filterPreviewAreaOpacity = 0.2f;
constexpr float filterPreviewOutlineWidth = 0.75f;
} // namespace

//============================================================================== rules
FilterPreview::Setting FilterPreview::Setting::of (const juce::ValueTree& node)
{
    // A missing node or property reads as 0 (a void var converts to 0).
    return { (int) node[ids::type], (float) node[ids::freq], (float) node[ids::gain], (int) node[ids::poles],
             (float) node[ids::bw] };
}

std::vector<FilterPreview::Setting> FilterPreview::distinctSettings (const MultiValueTree& filterNodes)
{
    // The set drops duplicates and sorts in one go, so the order in which layers were selected
    // does not change which curve lies on top.
    std::set<Setting> settings;
    for (int i = 0; i < filterNodes.size(); ++i)
        settings.insert (Setting::of (filterNodes.getTree (i)));
    return { settings.begin(), settings.end() };
}

float FilterPreview::curveOpacity (int numSettings) noexcept
{
    if (numSettings <= 0)
        return 0.0f;

    const auto n = (float) numSettings;
    // Two settings give (8 x 2 - 3) / (5 x 4) = 0.65 and ten give about 0.12; for large counts the
    // result nears 1 / n.
    return ((n + 6.0f) * n - 3.0f) / ((n + 3.0f) * n * n);
}

std::vector<float> FilterPreview::responseOf (const Setting& setting, std::span<const float> frequencies)
{
    // Used in place: it goes into getMagnitudeResponse holding frequencies in Hz and comes out
    // holding levels in dB.
    std::vector<float> response (frequencies.begin(), frequencies.end());
    auto filter = createSoundFilter (setting.type);
    if (filter == nullptr)
    {
        std::fill (response.begin(), response.end(), 0.0f);
        return response;
    }

    // A filter of its own, made here on the message thread: prepare sizes
    // what the kind keeps per channel and sets the rate.
    filter->prepare (filterPreviewSampleRate, 1);
    // All parameters, the poles included, have to be set before updateCoefficients, and the
    // response is read after it; a value set later would be missing from the curve.
    filter->frequency = setting.freq;
    filter->gain = setting.gain;
    filter->q = filterPreviewQ;
    filter->bandwidth = setting.bw;
    filter->dirty = true;
    filter->setPoles (setting.poles);
    filter->updateCoefficients();
    filter->getMagnitudeResponse (response);
    return response;
}

//============================================================================== component
FilterPreview::FilterPreview (PluginEditor& editor) : PluginComponent (&editor)
{
    showFrequencyLabels = false;
    frequencyAxis.setRange (filterPreviewLowestFrequency, filterPreviewHighestFrequency);
    setInterceptsMouseClicks (false, false);
    clearBackgroundCache();
    repaint();
}

FilterPreview::~FilterPreview()
{
    // The listener registration must not outlast this object.
    filters.removeListener (this);
}

void FilterPreview::setFilters (const MultiValueTree& filterNodes)
{
    // Has to come before the assignment, as the old nodes can no longer be reached through
    // `filters` after it.
    filters.removeListener (this);
    filters = filterNodes;
    filters.addListener (this);
    repaint();
}

void FilterPreview::multiValueTreePropertyChanged (MultiValueTree&, juce::ValueTree&, const juce::Identifier&)
{
    repaint();
}

void FilterPreview::resized()
{
    // Without an area the axes keep their last pixel range instead of getting an empty one.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    frequencyAxis.setPixelRange (0.0f, w);
    // Runs from the bottom up, so a higher gain has a smaller y. The half pixel puts a line on the
    // centre of a pixel row.
    gainAxis.setPixelRange (h + 0.5f, 0.5f);
}

void FilterPreview::paintBackground (juce::Graphics& g)
{
    const auto ruler = getGridColour();
    // Short ticks mark 10 and 30 dB on either side, longer ones 20 dB; the line at 0 dB crosses
    // the whole graph.
    for (const auto& [level, length] : { std::pair { 30.0f, 3.0f }, std::pair { -30.0f, 3.0f }, std::pair { 20.0f, 6.0f },
                                        std::pair { -20.0f, 6.0f }, std::pair { 10.0f, 3.0f }, std::pair { -10.0f, 3.0f } })
        drawGridLine (g, gainAxis, level, {}, length, GridLineStyle::rightTick, ruler);
    drawGridLine (g, gainAxis, 0.0f, {}, 0.0f, GridLineStyle::lineAcross, ruler);
    drawFrequencyGrid (g);
}

std::vector<FilterPreview::Curve> FilterPreview::makeCurves()
{
    std::vector<Curve> curves;
    const auto w = getWidth(), h = getHeight();
    const auto settings = distinctSettings (filters);
    if (settings.empty() || w <= 0 || h <= 0)
        return curves;

    // One frequency per pixel column, so the cost of a curve grows with the width. The frequencies
    // are then sent back through the axis, which makes the x positions agree with its own mapping.
    std::vector<float> columns ((size_t) w), columnX ((size_t) w);
    for (int x = 0; x < w; ++x)
        columns[(size_t) x] = (float) frequencyAxis.pixelToValue ((float) x);
    frequencyAxis.floatValuesToPixels (columns.data(), columnX.data(), w);

    const auto opacity = curveOpacity ((int) settings.size());
    const auto signal = getSchemeColour (ids::dispsignal);

    for (const auto& setting : settings)
    {
        auto response = responseOf (setting, columns);
        std::vector<float> rows (response.size());
        gainAxis.floatValuesToPixels (response.data(), rows.data(), (int) response.size());

        Curve curve;
        // Starts 1 px outside the left edge, and the area's corners lie 1 px outside too, so that
        // its closing sides stay out of view. front() and back() are valid because the width is
        // above zero here.
        curve.outline.startNewSubPath (-1.0f, rows.front());
        for (size_t i = 0; i < rows.size(); ++i)
            curve.outline.lineTo (columnX[i], rows[i]);

        curve.area = curve.outline;
        curve.area.lineTo ((float) w + 1.0f, rows.back());
        curve.area.lineTo ((float) w + 1.0f, (float) h + 1.0f);
        curve.area.lineTo (-1.0f, (float) h + 1.0f);
        curve.area.closeSubPath();

        // withAlpha takes a float alpha to its byte as the preview wants it:
        // 0 at or below 0, 255 from 1, else the nearest integer to alpha x 255.
        curve.fill = signal.withAlpha (filterPreviewAreaOpacity * opacity);
        curve.stroke = signal.withAlpha (opacity);
        curves.push_back (std::move (curve));
    }
    return curves;
}

void FilterPreview::paint (juce::Graphics& g)
{
    paintCachedBackground (g);

    // Fill and outline are finished for one curve before the next, so a later setting covers an
    // earlier one.
    for (const auto& curve : makeCurves())
    {
        g.setColour (curve.fill);
        g.fillPath (curve.area);
        g.setColour (curve.stroke);
        g.strokePath (curve.outline, juce::PathStrokeType (filterPreviewOutlineWidth));
    }
}
} // namespace murl
