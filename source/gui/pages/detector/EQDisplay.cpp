/*
 * Draws the side-chain EQ's graph and lets the user add and select bands. The "eq" tree is the
 * model: listener callbacks turn its changes into axis ranges, spectra and one FilterViewer per
 * band, kept at the same index as the band. Response curves are computed when a band, an axis or
 * the size changes; paint() reuses them and adds them up. A click on the graph opens a chooser,
 * filterChosen appends a band node, and the new viewer then comes from the tree callback, so undo
 * and redo take the same path.
 */
#include "EQDisplay.h"

#include "dsp/filters/FilterFactory.h"
#include "dsp/filters/FilterListUtilities.h"
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "platform/LocatedDataCollector.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeFrequency.h"
#include "state/ranges/ReferenceTuning.h"
#include "state/TextAndNumberHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ids = murl::ids;

namespace eqview
{
// The index comes from the settings tree and is clamped, so a stored 7 reads as 2 and gives 40 dB.
int filterViewRange (int index) noexcept
{
    constexpr int ranges[] = { 10, 20, 40 };
    return ranges[juce::jlimit (0, 2, index)];
}

// Index 0 gives a rate of 0, for which FallingMarker has its own case. drawNoteMarkers doubles the
// value returned here.
float analyserDecayRate (int index) noexcept
{
    constexpr float rates[] = { 0.0f, 10.0f, 30.0f, 120.0f };
    return rates[juce::jlimit (0, 3, index)];
}

int responsePointCount (int width) noexcept
{
    // The factor is 1 / 1.03, matching the 1.03 px step in buildResponsePath. A width of 400 gives
    // 388 points, the last one drawn at x = 398.61.
    return std::max (0, (int) ((double) width * 0.97087383 + 0.5));
}

// Spaces the frequencies by a constant ratio, which is even spacing on a logarithmic axis.
// `lowest` must be above zero.
std::vector<float> responseFrequencies (int count, double lowest, double highest)
{
    std::vector<float> frequencies ((size_t) std::max (count, 0));
    const auto ratio = highest / lowest;

    // Dividing by count leaves the highest frequency itself out. Four points from 20 to 20000 are
    // 20, about 112, 632 and 3557; the next step would be 20000.
    for (size_t j = 0; j < frequencies.size(); ++j)
        frequencies[j] = (float) (lowest * std::pow (ratio, (double) j / (double) count));

    return frequencies;
}

// Makes a closed outline between the curve and the 0 dB line, so one path serves for both filling
// and stroking.
juce::Path buildResponsePath (std::span<const float> values, const murl::DisplayAxisLinear& gainAxis, float width)
{
    juce::Path path;
    if (values.empty())
        return path;

    const auto zero = gainAxis.valueToPixel (0.0);
    std::vector<float> pixels (values.size());
    gainAxis.floatValuesToPixels (values.data(), pixels.data(), (int) values.size());

    // A NaN or infinite coordinate would spoil the whole path, so such points fall back to the 0
    // dB line.
    for (size_t j = 0; j < pixels.size(); ++j)
        if (! std::isfinite (values[j]) || ! std::isfinite (pixels[j]))
            pixels[j] = zero;

    // The outline starts and ends one pixel outside the graph, which keeps its vertical sides out
    // of sight when it is stroked.
    path.startNewSubPath (-1.0f, zero);
    path.lineTo (-1.0f, pixels.front());
    for (size_t j = 0; j < pixels.size(); ++j)
        path.lineTo (1.03f * (float) j, pixels[j]);
    path.lineTo (width + 1.0f, pixels.back());
    path.lineTo (width + 1.0f, zero);
    path.closeSubPath();
    return path;
}

// Filters in series multiply their magnitudes, which in decibels is a sum. A shorter or empty
// curve adds as far as it reaches, and with no curves the result is a flat 0 dB.
std::vector<float> sumResponses (const std::vector<const std::vector<float>*>& enabledResponses, size_t count)
{
    std::vector<float> sum (count, 0.0f);

    for (const auto* response : enabledResponses)
        for (size_t j = 0; j < std::min (count, response->size()); ++j)
            sum[j] += (*response)[j];

    return sum;
}

bool isNoteRangeRestricted (int lowestNote, int highestNote) noexcept
{
    // Notes 0 to 127 are the full MIDI range, so a range of 0..127 counts as unrestricted.
    return lowestNote > 0 || highestNote < 127;
}

bool showsCreateBandHint (int numBands, bool hintsOn, bool noteRangeRestricted) noexcept
{
    // One existing band still leaves the hint up; the second one removes it.
    return numBands <= 1 && hintsOn && ! noteRangeRestricted;
}

// Returns the later of `endTime` and the moment this marker reaches `floor`. A level of 0 dB
// falling at 20 per time unit reaches -60 dB 3 units after noteTime.
double FallingMarker::extendEndTime (double endTime, double floor) const noexcept
{
    if (rate > 0.0)
        return std::max (endTime, noteTime + (level - floor) / rate);

    // Without decay a marker above the floor never gets there, while one at or below it adds
    // nothing.
    return level > floor ? std::numeric_limits<double>::infinity() : endTime;
}

juce::String peakText (float frequency)
{
    static const murl::ParameterRangeFrequency peakRange (10.0f, 200000.0f, "Hz");
    auto text = peakRange.valueToText (frequency);

    // The range's text carries no unit here, so the "k" is what marks a value at or above the
    // threshold.
    if (frequency >= murl::ParameterRangeFrequency::kiloHertzThreshold)
        text << "k";

    return text;
}

std::optional<juce::Rectangle<float>> peakLabelArea (float x, float y, float displayWidth, float displayHeight) noexcept
{
    // The label is 48 by 16, centred on x and ending one pixel below y. In a display 400 wide, x
    // has to lie between 24 and 376; a label that would cross an edge is dropped, not shifted.
    if (x - 24.0f < 0.0f || y - 15.0f < 0.0f || x + 24.0f > displayWidth || y + 1.0f > displayHeight)
        return std::nullopt;

    return juce::Rectangle<float> (x - 24.0f, y - 15.0f, 48.0f, 16.0f);
}

// Returns 0 for an empty span too, so the caller has to check the size before using the index.
size_t nearestRecord (std::span<const murl::SpectrumAnalyser::CurvePoint> records, float peak) noexcept
{
    size_t nearest = 0;
    auto nearestDistance = std::numeric_limits<long long>::max();

    for (size_t i = 0; i < records.size(); ++i)
    {
        // The cast drops the fraction, so records at 100.2 and 100.9 are equally near to a peak of
        // 100, and the earlier one wins.
        const auto distance = (long long) std::abs ((float) records[i].frequency - peak);
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}
} // namespace eqview

namespace
{
const juce::Colour bandCurveColour { 0xff808080 }, disabledBandCurveColour { 0xffd3d3d3 };
} // namespace

//==============================================================================
EQDisplay::EQDisplay (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    levelGuide = std::make_unique<murl::GraphDisplayMouseGuide> (this, &levelAxis, true);
    gainGuide = std::make_unique<murl::GraphDisplayMouseGuide> (this, &gainAxis, true);
    frequencyGuide = std::make_unique<murl::GraphDisplayMouseGuide> (this, &frequencyAxis, false);

    globalParams = getDataChild (ids::globalparams);
    globalParams.addListener (this);
    eq = getDataChild (ids::eq);
    // A listener on a tree also hears changes in the nodes below it, so this one covers the four
    // "eq" children fetched next. JUCE ties listeners to the ValueTree object, which is why the
    // destructor removes them through the same members.
    eq.addListener (this);
    eqParams = eq.getChildWithName (ids::params);
    filters = eq.getChildWithName (ids::filters);
    freqRange = eq.getChildWithName (ids::freqrange);
    gainRange = eq.getChildWithName (ids::gainrange);
    trig = getDataChild (ids::trig);
    trig.addListener (this);

    rangeButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*rangeButton);
    rangeButton->setButtonText ("20dB");
    rangeButton->addListener (this);
    rangeButton->setColour (juce::TextButton::buttonColourId, colourOf (ids::backgroundmiddle).withAlpha ((juce::uint8) 153));
    rangeButton->setColour (juce::TextButton::textColourOffId, colourOf (ids::dispruler));
    rangeButton->setColour (juce::TextButton::textColourOnId, colourOf (ids::dispruler));
    rangeButton->setTriggeredOnMouseDown (true);
    // The size change runs resized(), which uses the guides and the range button, so they are
    // created before it.
    setBounds (getX(), getY(), 400, 200);

    // Without its nodes an axis keeps the frequency display's own range.
    for (auto* range : { &freqRange, &gainRange })
        if (range->isValid())
            valueTreePropertyChanged (*range, ids::min);
    // Replaces the button's initial text and the gain axis range with those of the stored index.
    setFilterViewRange();
}

EQDisplay::~EQDisplay()
{
    // A chooser still open must not report to a deleted display.
    if (auto* popup = chooserPopup.getComponent())
    {
        // The chooser is the popup's first child and holds a raw pointer to this display as its
        // listener.
        if (auto* chooser = dynamic_cast<murl::FilterChooser*> (popup->getChildComponent (0)))
            chooser->listener = nullptr;
        murl::BorderlessPopup::postCloseCommand (popup);
    }

    // Listeners go first, so that no tree change can call back while the members below are being
    // torn down.
    trig.removeListener (this);
    eq.removeListener (this);
    globalParams.removeListener (this);
    rangeButton.reset();
    frequencyGuide.reset();
    gainGuide.reset();
    levelGuide.reset();

    // The viewers were constructed with a reference to this display, so they are deleted while it
    // is still whole.
    while (! viewers.isEmpty())
        viewers.removeLast();
}

murl::FilterFactory* EQDisplay::getFilterFactory()
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getFilterFactory() : nullptr;
}

juce::ValueTree EQDisplay::bandAt (int index) const
{
    // An index out of range gives an invalid tree, whose properties read as 0 or false.
    return filters.getChild (index);
}

//============================================================================== layout
void EQDisplay::resized()
{
    const auto w = getWidth(), h = getHeight();
    rangeButton->setBounds (w - 34, 2, 32, 16);

    // An empty size would leave an axis without a pixel range to map to.
    if (w <= 0 || h <= 0)
        return;

    // Half a pixel down, so that the 0 dB line of an odd height lies on a pixel row's centre.
    gainAxis.setPixelRange ((float) h + 0.5f, 0.5f);
    levelAxis.setPixelRange ((float) h + 0.5f, 0.5f);
    frequencyAxis.setPixelRange (0.0f, (float) w);

    // The number of curve points follows the width, and the paths are in pixels, so the curves are
    // computed again after the axes are set.
    updateFilterViewers();

    // Handles keep their position along their own axis and are pinned across it: level at the left
    // edge, gain at the right, frequency at the bottom.
    auto& level = *levelGuide->handle;
    level.setBounds (0, level.getY(), 20, 12);
    auto& gain = *gainGuide->handle;
    gain.setBounds (w - 20, gain.getY(), 20, 12);
    auto& frequency = *frequencyGuide->handle;
    frequency.setBounds (frequency.getX(), h - 13, 28, 13);
}

void EQDisplay::applyPendingGuideUpdates()
{
    for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
        if (guide->updatePending)
            guide->applyPendingUpdate();
    keepLabelsClearOfGuides();
}

void EQDisplay::updateMouseGuides()
{
    for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
    {
        // Takes the mouse position first and applies the resulting update at once, where
        // applyPendingGuideUpdates handles just what was already pending.
        guide->updateFromMouse();
        if (guide->updatePending)
            guide->applyPendingUpdate();
    }
    keepLabelsClearOfGuides();
}

void EQDisplay::keepLabelsClearOfGuides()
{
    // The readouts lie in the axes' label columns: the labels they meet give way.
    std::vector<juce::Rectangle<float>> readouts;
    for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
        if (const auto area = guide->handle->getGuideReadoutArea(); ! area.isEmpty())
            readouts.push_back (area);
    if (setLabelFreeAreas (std::move (readouts)))
        repaint();
}

//============================================================================== tree
void EQDisplay::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (node.hasType (ids::anlzdatapre) && property == ids::vd)
    {
        murl::copyFromDisplayBlob (node[property], preSpectrum);
        repaint();
    }
    else if (node.hasType (ids::anlzdatapost) && property == ids::vd)
    {
        murl::copyFromDisplayBlob (node[property], postSpectrum);
        repaint();
    }
    else if (node.hasType (ids::anlzdatapost) && property == ids::peakfreq)
    {
        // Stored without a repaint; the new peak appears with the next one, such as that for a new
        // spectrum.
        peakFrequency = (float) (double) node[property];
    }
    else if (node.hasType (ids::params))
    {
        // The test is on the node's type alone, so the "params" node of "trig" lands here as well
        // and causes a plain repaint.
        if (property == ids::filtergainrange)
        {
            setFilterViewRange();
        }
        else if (property == ids::analyzerpreenabled || property == ids::analyzerpostenabled)
        {
            // The level grid is part of the cached background and is drawn only while an analyser
            // curve is enabled, so the cache must go.
            clearBackgroundCache();
            repaint();
        }
        else
        {
            repaint();
        }
    }
    else if (node.hasType (ids::events) && property == ids::vd)
    {
        // Hidden, the display keeps what it showed last.
        if (isVisible())
        {
            murl::copyFromDisplayBlob (node[property], detectorEvents);
            repaint();
        }
    }
    else if (node == freqRange || node == gainRange)
    {
        // "gainrange" sets the analyser's level axis. The gain axis of the bands takes its range
        // from setFilterViewRange instead.
        auto& axis = node == freqRange ? static_cast<murl::DisplayAxis&> (frequencyAxis) : levelAxis;
        axis.setRange ((double) node[ids::min], (double) node[ids::max]);
        updateFilterViewers();
        updateMouseGuides();
        clearBackgroundCache();
        repaint();
    }
    else if (node.hasType (ids::filter))
    {
        // An undo restores the other bands' selection in the same step.
        auto* undoManager = getUndoManager();
        const auto replaying = undoManager != nullptr && undoManager->isPerformingUndoRedo();

        // Keeps a single band selected. The writes to the other bands come back into this callback
        // with `selected` false, so they do not start another round.
        if (property == ids::selected && (bool) node[property] && ! replaying)
            murl::FilterListUtilities (filters).deselectAllExcept (node, undoManager);

        updateFilterViewers();
    }
    else if (node == globalParams && property == ids::showdisplayhints)
    {
        repaint();
    }
}

void EQDisplay::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (ids::filter))
        updateFilterViewers();
}

void EQDisplay::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // Added and removed bands need the same work, since updateFilterViewers compares the viewers
    // with the tree.
    valueTreeChildAdded (parent, child);
}

void EQDisplay::setFilterViewRange()
{
    const auto range = eqview::filterViewRange ((int) eqParams[ids::filtergainrange]);
    rangeButton->setButtonText (juce::String (range) + "dB");
    // Index 1 gives an axis from -20 to 20 dB. The curves' paths and the cached grid both depend
    // on this axis, so both are renewed below.
    gainAxis.setRange (-range, range);
    updateFilterViewers();
    clearBackgroundCache();
    repaint();
}

//============================================================================== bands
void EQDisplay::updateFilterViewers()
{
    // Brings the viewers in line with the bands: it matches the count, rebinds viewers whose band
    // moved, then recomputes the curves.
    const auto numBands = filters.getNumChildren();

    if (viewers.size() < numBands)
    {
        while (viewers.size() < numBands)
            viewers.add (new murl::FilterViewer (*this));

        // The guides' value boxes stay above the curves (they take no clicks).
        for (auto* guide : { levelGuide.get(), gainGuide.get(), frequencyGuide.get() })
            guide->handle->toFront (false);
    }

    while (viewers.size() > numBands)
        viewers.removeLast();

    for (int i = 0; i < numBands; ++i)
    {
        auto& viewer = *viewers[i];
        const auto band = bandAt (i);
        viewer.setBounds (getLocalBounds());

        // ValueTree comparison asks whether both refer to the same node. When the first of three
        // bands is removed, the last viewer goes and the other two are bound to the bands that
        // moved up.
        if (viewer.band.getTree() != band)
        {
            viewer.band.setTree (band, getUndoManager());
            viewer.updateHandles();
        }

        viewer.setHandlesVisible ((bool) band[ids::selected]);
        computeResponse (viewer, band);
    }
}

void EQDisplay::computeResponse (murl::FilterViewer& viewer, const juce::ValueTree& band)
{
    auto* factory = getFilterFactory();
    // The vector holds frequencies at first; getMagnitudeResponse below replaces them in place
    // with the response at those frequencies.
    viewer.responseCurve = eqview::responseFrequencies (eqview::responsePointCount (getWidth()),
                                                       frequencyAxis.minimum, frequencyAxis.maximum);

    std::unique_ptr<murl::Filter> filter;
    if (factory != nullptr && factory->getNumPrototypes() > 0)
        filter = factory->getPrototype (factory->getPositionForType ((int) band[ids::type])).createInstance();

    if (filter == nullptr)
    {
        // Clearing matters, as the leftover frequencies would otherwise be drawn as gains. An
        // empty curve gives an empty path.
        viewer.responseCurve.clear();
    }
    else
    {
        auto sampleRate = (double) getDataChild (ids::params)[ids::samplerate];
        // Written as a negation so that NaN is caught together with zero and negative rates.
        if (! (sampleRate > 0.0))
            sampleRate = 44100.0;

        // The settings have to be in place before prepare(), which computes the coefficients from
        // them.
        filter->factoryIndex = (int) band[ids::type];
        filter->frequency = (double) band[ids::freq];
        filter->gain = (double) band[ids::gain];
        filter->q = 0.71;
        filter->bandwidth = (double) band[ids::bw];
        filter->setPoles ((double) band[ids::poles]);
        filter->prepare (sampleRate, 1); // sets the rate, computes the coefficients
        filter->getMagnitudeResponse (viewer.responseCurve);
    }

    buildResponsePath (viewer.responseCurve, viewer.responsePath);
    viewer.updateHandles();
    viewer.repaint();
}

void EQDisplay::buildResponsePath (const std::vector<float>& values, juce::Path& path) const
{
    path = eqview::buildResponsePath (values, gainAxis, (float) getWidth());
}

//============================================================================== drawing
void EQDisplay::paintBackground (juce::Graphics& g)
{
    drawFrequencyGrid (g);
    drawLinearGrid (g, gainAxis, murl::GridLineStyle::rightTick, false);

    // The analyser's level scale has no use without a spectrum, so its ticks appear when at least
    // one of the two curves is on.
    if ((bool) eqParams[ids::analyzerpreenabled] || (bool) eqParams[ids::analyzerpostenabled])
        drawLinearGrid (g, levelAxis, murl::GridLineStyle::leftTick, false);
}

void EQDisplay::paint (juce::Graphics& g)
{
    // The layers go from back to front: grid, hint, spectra, note range, note markers, single
    // bands, and the sum over them.
    paintCachedBackground (g);

    const auto w = getWidth(), h = getHeight();
    const auto restricted = eqview::isNoteRangeRestricted ((int) eqParams[ids::midinotelow], (int) eqParams[ids::midinotehigh]);

    if (eqview::showsCreateBandHint (filters.getNumChildren(), (bool) globalParams[ids::showdisplayhints], restricted))
    {
        g.setColour (colourOf (ids::disphinttext));
        g.setFont (murl::lunokaFont13());
        const auto text = juce::String ("click to\ncreate a ") + juce::String::charToString ((juce::juce_wchar) 0xfb01) + "lter band";
        // The character is the "fi" ligature. The text box is shifted up by 15 % of the height, so
        // at a height of 200 it starts at -30 and the text centres at 70.
        g.drawFittedText (text, { 0, (7 * h / 20) - (h / 2), w, h }, juce::Justification::centred, 2, 0.0f);
    }

    if ((bool) eqParams[ids::analyzerpreenabled])
        drawSpectrum (g, preSpectrum, colourOf (ids::fftpre), 0.0f);

    if ((bool) eqParams[ids::analyzerpostenabled])
        drawSpectrum (g, postSpectrum, colourOf (ids::fftpost), peakFrequency);

    drawNoteRange (g);
    drawNoteMarkers (g);
    drawBands (g);
    drawSummedResponse (g);

    // While the chooser is open, a dot marks the spot whose frequency and gain the new band will
    // get.
    if (chooserPopup != nullptr)
    {
        g.setColour (juce::Colours::black);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (clickPoint));
    }
}

void EQDisplay::drawSpectrum (juce::Graphics& g, const std::vector<murl::SpectrumAnalyser::CurvePoint>& spectrum,
                              juce::Colour colour, float peak)
{
    const auto count = spectrum.size();
    if (count < 2)
        return;

    // Member buffers keep their capacity between repaints; the axes then convert them from values
    // to pixels in place.
    spectrumX.resize (count);
    spectrumY.resize (count);
    for (size_t i = 0; i < count; ++i)
    {
        spectrumX[i] = (float) spectrum[i].frequency;
        spectrumY[i] = spectrum[i].level;
    }
    const auto nearest = eqview::nearestRecord (spectrum, peak);

    frequencyAxis.floatValuesToPixels (spectrumX.data(), spectrumX.data(), (int) count);
    levelAxis.floatValuesToPixels (spectrumY.data(), spectrumY.data(), (int) count);
    // Pulls the first point to the left edge when it lies further in, so the curve has no gap
    // there.
    spectrumX[0] = std::min (spectrumX[0], 0.0f);
    for (auto& y : spectrumY)
        if (! std::isnormal (y))
            y = 0.0f;

    g.setColour (colour);
    for (size_t j = 1; j < count; ++j)
        murl::drawLineSegment (g, spectrumX[j - 1], spectrumY[j - 1], spectrumX[j], spectrumY[j]);

    if (peak > 0.0f && (bool) eqParams[ids::analyzerpostpeaks])
    {
        if (const auto area = eqview::peakLabelArea (spectrumX[nearest], spectrumY[nearest], (float) getWidth(), (float) getHeight()))
        {
            g.setFont (murl::lunokaFont10());
            g.drawText (eqview::peakText (peak), *area, juce::Justification::centred, true);
        }
    }
}

void EQDisplay::drawNoteRange (juce::Graphics& g)
{
    const auto tuning = murl::ReferenceTuning::getFrequency();
    // Equal temperament around note 69: note 81 lies at twice the tuning frequency and note 57 at
    // half of it.
    const auto noteX = [this, tuning] (int note)
    { return frequencyAxis.valueToPixel (tuning * std::pow (2.0, (note - 69) / 12.0)); };

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto low = (int) eqParams[ids::midinotelow], high = (int) eqParams[ids::midinotehigh];
    g.setColour (colourOf (ids::midirangefreq));

    if (low > 0)
        if (const auto x = noteX (low); x > 1.75f)
            g.fillRect (juce::Rectangle<float> (-1.0f, -1.0f, x - 0.75f, h + 2.0f));

    if (high < 127)
        if (const auto u = noteX (high) + 1.75f; u < w)
            g.fillRect (juce::Rectangle<float> (u, 0.0f, w - u + 1.0f, h + 2.0f));
}

void EQDisplay::drawNoteMarkers (juce::Graphics& g)
{
    const auto rate = 2.0 * eqview::analyserDecayRate ((int) eqParams[ids::analyzerdecay]);
    const auto now = (double) getDataChild (ids::params)[ids::timestamp];
    const auto tuning = murl::ReferenceTuning::get();
    const auto h = (float) getHeight();
    const auto low = (int) eqParams[ids::midinotelow], high = (int) eqParams[ids::midinotehigh];

    for (const auto& event : detectorEvents)
    {
        // The level test also protects the logarithm below, and it rejects NaN.
        if (event.kind != murl::DetectorDisplayEvent::midiNoteOn || ! (event.level > 0.0f))
            continue;

        // The linear level becomes decibels: 0.5 starts the marker at about -6 dB.
        const eqview::FallingMarker marker { event.time, 20.0 * std::log10 ((double) event.level), rate };
        // Carries the latest end time over the events, up to which a marker can still be above the
        // bottom of the level axis.
        midiMarkerEndTime = marker.extendEndTime (midiMarkerEndTime, levelAxis.minimum);

        const auto y = levelAxis.valueToPixel (marker.levelAt (now));
        // The marker has sunk below the graph, or its position is NaN.
        if (! (y < h))
            continue;

        // Adding 69.5 before the cast rounds to the nearest note. A frequency one octave above the
        // tuning gives 12 + 69.5 = 81.5, hence note 81.
        const auto note = (int) (12.0 * (std::log2 ((double) event.frequency) - tuning.log2Frequency) + 69.5);
        const auto x = frequencyAxis.valueToPixel (event.frequency);
        g.setColour (colourOf (low <= note && note <= high ? ids::midinoteonfreq : ids::midinoteonfreqoutside));
        g.drawLine (x, y, x, h + 1.0f, 3.0f);
    }
}

void EQDisplay::drawBands (juce::Graphics& g)
{
    for (auto* viewer : viewers)
    {
        const auto enabled = viewer->isFilterEnabled();

        // A selected band is filled as well as outlined, at half opacity when enabled and a
        // quarter when disabled.
        if (viewer->handlesVisible)
        {
            g.setColour (bandCurveColour.withAlpha ((juce::uint8) (enabled ? 128 : 64)));
            g.fillPath (viewer->responsePath);
        }

        g.setColour (enabled ? bandCurveColour : disabledBandCurveColour);
        g.strokePath (viewer->responsePath, juce::PathStrokeType (1.0f));
    }
}

void EQDisplay::drawSummedResponse (juce::Graphics& g)
{
    if (viewers.isEmpty())
        return;

    std::vector<const std::vector<float>*> enabled;
    bool anySelected = false;

    for (int i = 0; i < viewers.size(); ++i)
    {
        const auto band = bandAt (i);
        // Disabled bands keep their own outline from drawBands but do not count towards the sum.
        if ((bool) band[ids::enabled])
            enabled.push_back (&viewers[i]->responseCurve);
        anySelected = anySelected || (bool) band[ids::selected];
    }

    // The first viewer's curve sets the length. The curves are all computed for the same width, so
    // they match point by point.
    summedResponse = eqview::sumResponses (enabled, viewers[0]->responseCurve.size());
    juce::Path path;
    buildResponsePath (summedResponse, path);

    const auto colour = colourOf (ids::filtersum);
    // The sum is filled only while no band is selected, as a selected band already has a fill of
    // its own.
    if (! anySelected)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 128));
        g.fillPath (path);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//============================================================================== band editing
void EQDisplay::mouseDown (const juce::MouseEvent& event)
{
    // A click does one thing at a time: it deselects, else closes an open chooser, else opens one.
    // The empty tree passed here spares no band from deselection.
    if (murl::FilterListUtilities (filters).deselectAllExcept ({}, getUndoManager()))
        return;

    if (auto* popup = chooserPopup.getComponent())
    {
        murl::BorderlessPopup::postCloseCommand (popup);
        return;
    }

    if (event.mods.isLeftButtonDown())
        openChooser (event.position);
}

void EQDisplay::openChooser (juce::Point<float> position)
{
    auto* factory = getFilterFactory();
    auto* editor = getPluginEditor();
    if (factory == nullptr || editor == nullptr)
        return;

    auto chooser = std::make_unique<murl::FilterChooser> (*factory, this);
    // Kept because filterChosen needs the position after the click is over, and paint() draws the
    // dot there.
    clickPoint = position;
    // The popup opens inside the editor, so the clicked pixel is converted to the editor's
    // coordinates.
    const auto target = editor->getLocalArea (this, juce::Rectangle<int> ((int) position.x, (int) position.y, 1, 1));
    chooserPopup = &murl::BorderlessPopup::launch (std::move (chooser), target, *editor, this, false);
    repaint();
}

void EQDisplay::filterChosen (const int& prototypeIndex)
{
    if (auto* popup = chooserPopup.getComponent())
        murl::BorderlessPopup::postCloseCommand (popup);

    auto* factory = getFilterFactory();
    if (factory == nullptr || factory->getNumPrototypes() == 0)
        return;

    const auto& prototype = factory->getPrototype (factory->getPositionForType (prototypeIndex));

    // The node is filled without the undo manager while it is still detached, so that appendChild
    // at the end is the one step to undo.
    juce::ValueTree band (ids::filter);
    band.setProperty (ids::type, prototypeIndex, nullptr);
    band.setProperty (ids::enabled, true, nullptr);
    band.setProperty (ids::freq, (double) (float) frequencyAxis.pixelToValue (clickPoint.x), nullptr);
    // With a height of 200 and a 20 dB view, the axis runs from y = 200.5 (-20 dB) to 0.5 (+20
    // dB), so a click at y = 50.5 gives +10 dB.
    band.setProperty (ids::gain, (double) (float) gainAxis.pixelToValue (clickPoint.y), nullptr);
    band.setProperty (ids::bw, 1.0, nullptr);
    band.setProperty (ids::q, (double) 0.71f, nullptr);
    band.setProperty (ids::poles, (double) prototype.getDefaultPoles(), nullptr);
    band.setProperty (ids::slope, 1.0, nullptr);
    // Triggers valueTreeChildAdded, which creates the viewer and computes its curve.
    filters.appendChild (band, getUndoManager());
}

void EQDisplay::borderlessPopupClosed (murl::BorderlessPopup* popup)
{
    // The closing of another popup must not clear the pointer to the current one.
    if (popup != chooserPopup.getComponent())
        return;

    chooserPopup = nullptr;
    repaint();
}

juce::PopupMenu EQDisplay::createRangeMenu() const
{
    const auto current = (int) eqParams[ids::filtergainrange];
    juce::PopupMenu menu;
    menu.addSectionHeader ("Filter View Range");

    for (int i = 0; i < 3; ++i)
        menu.addItem (i + 1, juce::String (eqview::filterViewRange (i)) + murl::thinSpace() + "dB",
                      true, current == i);

    return menu;
}

std::function<void (int)> EQDisplay::makeRangeMenuHandler()
{
    // The menu answers later, when the display may be gone; the SafePointer is null in that case.
    return [display = juce::Component::SafePointer<EQDisplay> (this)] (int result)
    {
        if (display == nullptr || result < 1)
            return;

        auto* undoManager = display->getUndoManager();
        // A transaction of its own lets the range change be undone apart from earlier edits.
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Filter view range change");

        // The button text, the axis and the curves follow through valueTreePropertyChanged, not
        // from here.
        display->eqParams.setProperty (ids::filtergainrange, result - 1, undoManager);
    };
}

void EQDisplay::buttonClicked (juce::Button* button)
{
    if (button != rangeButton.get())
        return;

    // The menu is built on each click, so its tick shows the index stored at that moment.
    createRangeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (rangeButton.get()).withParentComponent (getPluginEditor()),
                                     makeRangeMenuHandler());
}
