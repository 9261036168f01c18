/*
 * Edits the sample layers picked from the layer list: waveform view, knobs, playback range, fades,
 * storage and file buttons. attachToMVT is the centre: it gathers the layers into one multi-node
 * selection, binds all controls to it and refreshes every readout. After that, control moves write
 * to the state tree, mostly with undo, and the tree callbacks bring changes from any source back
 * to the display. Values set from the tree go in without notification, so they aren't written
 * back. Positions are kept in sample frames, while fades, the transient and the visible range are
 * in milliseconds.
 */
#include "SamplePane.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "SampleRangeEdits.h"
#include "SampleValueAxis.h"
#include "SampleWaveformDisplay.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"
#include "state/SampleLayerRef.h"
#include "state/SampleListOperations.h"
#include "engine/sound/AudioFormatsNoExt.h"
#include "state/ranges/ProductParameterRanges.h"
#include "state/TextAndNumberHelpers.h"

#include <cmath>

namespace ids = murl::ids;

namespace
{

// Keeps just the horizontal part of the given justification, so each label is centred vertically
// whatever the caller passes.
void setLabelLook (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (murl::makeFont (13.0f));
    label.setJustificationType (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);
    label.setEditable (false, false, false);
}
} // namespace

SamplePane::SamplePane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    display = std::make_unique<SampleWaveformDisplay> (&editor);
    display->setName ("Sample File Display");
    // The callback holds a plain pointer to the pane. The pane owns the display and deletes it in
    // its destructor, so the pointer can't go stale.
    display->onMissingSampleClicked = [this] (const juce::ValueTree& layer) { findMissingSample (layer); };
    upperRuler = std::make_unique<murl::SampleValueAxis>();
    lowerRuler = std::make_unique<murl::SampleValueAxis>();

    timeSlider = std::make_unique<murl::GrabRangeSlider> ("sampleTimeSlider");
    timeSlider->setTooltip ("Drag this slider to adjust the visible range of the sample.");
    timeSlider->trackColour = getSchemeColour (ids::scrollbarrail);
    timeSlider->handleColour = getSchemeColour (ids::scrollbarhandle);
    timeSlider->activeHandleColour = getSchemeColour (ids::scrollbarhandleselected);
    timeSlider->addListener (this);

    // addAndMakeVisible takes no ownership in JUCE; the returned pointer is what keeps the knob
    // alive.
    const auto makeKnob = [this] (const char* name, const char* tooltip)
    {
        auto knob = std::make_unique<KnobAdapter> (name);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        knob->setTooltip (tooltip);
        addAndMakeVisible (*knob);
        return knob;
    };
    gainKnob = makeKnob ("gain", "How much to preamplify the sample.");
    pitchKnob = makeKnob ("pitch", "The relative pitch (transposition) the sample is played back in half-steps.");
    panKnob = makeKnob ("pan", "Where to play back this layer in the stereo panorama. (Only available for stereo instances.)");

    storageLabel = std::make_unique<murl::LabelLeftEllipses>();
    // This text, like the peak and rate texts further down, is a placeholder until attachToMVT
    // reads the layers.
    setLabelLook (*storageLabel, "- internal -", juce::Justification::left);
    addAndMakeVisible (*storageLabel);

    const auto addButton = [this] (juce::Button& button, const char* tooltip, int connectedEdges)
    {
        button.setTooltip (tooltip);
        button.setConnectedEdges (connectedEdges);
        button.addListener (this);
        addAndMakeVisible (button);
    };
    const auto left = juce::Button::ConnectedOnLeft, right = juce::Button::ConnectedOnRight;

    addButton (normButton, "Adjusts the gain knob to make the highest peak of the selection match 1.0 (-0dB).", 0);
    addButton (actionsButton, "Displays a menu with operations to perform on this sample. These are mostly related to how the sample is stored.", 0);
    // The menu opens on the press instead of the release.
    actionsButton.setTriggeredOnMouseDown (true);

    const auto makeFileButton = [&] (const char* text, const char* tooltip, int edges)
    {
        auto button = std::make_unique<murl::IconButtonVT> (text);
        button->setButtonText (text);
        // addButton must not set this colour; it is applied here afterwards for the three file
        // buttons alone.
        addButton (*button, tooltip, edges);
        // A shade below the other buttons' body, in the scheme's colours.
        button->setColour (juce::TextButton::buttonColourId,
                           getSchemeColour (ids::backgroundtop).interpolatedWith (getSchemeColour (ids::backgroundtopmost), 0.3f));
        return button;
    };
    previousFileButton = makeFileButton ("P", "Replace the sample file with the previous one inside the same folder (alphabetically). This function is only available for samples with an existing source file.", right);
    nextFileButton = makeFileButton ("N", "Replace the sample file with the next one inside the same folder (alphabetically). This function is only available for samples with an existing source file.", left | right);
    replaceButton = makeFileButton ("R", "Replace the current waveform with a new one from a file retaining current playback and storage settings.", left);

    const auto content = getSchemeColour (ids::buttoncontent);
    previousFileButton->setImages (murl::createTriangleUpIcon (content).get());
    previousFileButton->setImageMargin (2.0f);
    nextFileButton->setImages (murl::createTriangleDownIcon (content).get());
    nextFileButton->setImageMargin (2.0f);
    // The folder image comes from the plugin's own look-and-feel. Under another one the button
    // gets no image here.
    if (auto* look = dynamic_cast<murl::LookNFeel*> (&getLookAndFeel()))
        replaceButton->setImages (look->getDefaultFolderImage());
    replaceButton->setImageMargin (1.0f);

    addButton (showStartButton, "Show the start marker in the waveform display without changing the zoom level.", right);
    addButton (showRangeButton, "Show the entire active range of the sample in the waveform display.", left | right);
    addButton (showEndButton, "Show the end marker in the waveform display without changing the zoom level.", left);
    addButton (phaseButton, "Invert the playback phase of the sample. This means mirroring the sample waveform.", 0);
    // The button flips itself on a click. showPhase later sets its state from the layers, which
    // decides what is finally shown.
    phaseButton.setClickingTogglesState (true);
    addButton (msButton, "Display positions and durations in milliseconds.", right);
    addButton (samplesButton, "Display positions and durations in samples.", left);

    const auto makePositionLabel = [this] (const char* tooltip)
    {
        auto label = std::make_unique<murl::DragLabelVT> ("new slider");
        label->setTooltip (tooltip);
        label->addListener (this);
        addAndMakeVisible (*label);
        return label;
    };
    startLabel = makePositionLabel ("The sample playback start position.");
    endLabel = makePositionLabel ("The sample playback end position.");
    lengthLabel = makePositionLabel ("The sample playback length. Changing this value will move the end marker.");

    const auto makeTimeLabel = [this] (const char* tooltip)
    {
        auto label = std::make_unique<LabelAdapter> ("new slider");
        label->setTooltip (tooltip);
        addAndMakeVisible (*label);
        return label;
    };
    fadeInLabel = makeTimeLabel ("Playback fade duration at the start marker.");
    fadeOutLabel = makeTimeLabel ("Playback fade duration at the end marker.");
    transientLabel = makeTimeLabel ("The transient position if transient matching is enabled using the detector latency menu.\n\n"
                                    "This control turns red if the transient is too late to be compensated.");

    // The casts give the list one element type, since the labels are of two different classes.
    for (auto* label : { (juce::Slider*) startLabel.get(), (juce::Slider*) endLabel.get(), (juce::Slider*) lengthLabel.get(),
                         (juce::Slider*) fadeInLabel.get(), (juce::Slider*) fadeOutLabel.get(), (juce::Slider*) transientLabel.get() })
    {
        label->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        label->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }

    setLabelLook (peakCaption, "peak", juce::Justification::right);
    setLabelLook (peakValue, "-6 dB", juce::Justification::left);
    setLabelLook (rateCaption, "rate\n", juce::Justification::right);
    setLabelLook (rateValue, "44.1k", juce::Justification::left);
    setLabelLook (unitCaption, "unit", juce::Justification::right);
    unitCaption.setName ("unit");
    for (auto* label : { &peakCaption, &peakValue, &rateCaption, &rateValue, &unitCaption })
        addAndMakeVisible (*label);
    // Narrow borders: "-12.3 dB" fills most of the peak value's 48 pixels.
    for (auto* label : { &peakCaption, &peakValue, &rateCaption, &rateValue })
        label->setBorderSize ({ 1, 2, 1, 2 });

    // The waveform, its rulers, the time slider and the view buttons share
    // one area; the start marker joins them so it can be drawn over the rulers.
    addAndMakeVisible (waveformArea);
    for (juce::Component* child : { (juce::Component*) upperRuler.get(), (juce::Component*) lowerRuler.get(), (juce::Component*) display.get(),
                                    (juce::Component*) timeSlider.get(), (juce::Component*) &showStartButton,
                                    (juce::Component*) &showEndButton, (juce::Component*) &showRangeButton })
        waveformArea.addAndMakeVisible (child);
    applySchemeColours (waveformArea);
    display->setRangeSliders (timeSlider.get(), nullptr);
    waveformArea.addAndMakeVisible (display->getMarker (SampleWaveformDisplay::startMarker));
    // The marker's flag can cover ruler labels, so each move or visibility change of it has to
    // update the rulers.
    display->getMarker (SampleWaveformDisplay::startMarker).addComponentListener (this);

    boundList = getDataGrandchild (ids::sampler, ids::slist);
    globalParams = getDataChild (ids::globalparams);
    samplerParams = getDataGrandchild (ids::sampler, ids::params);
    // JUCE keeps listeners with the ValueTree object, not with the node it refers to. That is why
    // the members themselves are registered, and why the destructor has to use the same members to
    // unregister.
    for (auto* node : { &boundList, &globalParams, &samplerParams })
        node->addListener (this);

    for (auto* ruler : { upperRuler.get(), lowerRuler.get() })
    {
        ruler->setTooltip ("Sample peak value ruler. Click to adjust the visual zoom level for all samples.");
        ruler->referenceComponent = display.get();
    }
    // The lower ruler measures the lower channel at all times. The upper ruler's axis depends on
    // the channel count and is chosen in resized().
    lowerRuler->axis = &display->getLowerChannelAxis();
    murl::DataTree params;
    params.setTree (samplerParams, nullptr);
    upperRuler->attachToProperty (params, ids::wvzoom);
    lowerRuler->attachToProperty (params, ids::wvzoom);

    const auto textMain = getSchemeColour (ids::textmain);
    // The transient label is missing from this list because showTransientLimit picks its colour.
    for (auto* label : { (murl::DragLabel*) startLabel.get(), (murl::DragLabel*) endLabel.get(), (murl::DragLabel*) lengthLabel.get(),
                         (murl::DragLabel*) fadeInLabel.get(), (murl::DragLabel*) fadeOutLabel.get() })
        label->setTextColour (textMain);

    applySchemeColours (*this);

    murl::registerAudioFormatsNoExt (formatManager);

    setOpaque (true);
    // setSize calls resized(), which uses every child and both rulers, so it must stay after all
    // of them have been created.
    setSize (444, 216);
}

SamplePane::~SamplePane()
{
    selection.removeListener (this);
    for (auto* node : { &boundList, &globalParams, &samplerParams })
        node->removeListener (this);
    // The chooser shows the preview: it must not outlive it.
    fileChooser.reset();
    chooserPreview.reset();
    // The marker belongs to the display, so the listener has to be removed while the display still
    // exists.
    display->getMarker (SampleWaveformDisplay::startMarker).removeComponentListener (this);
    display.reset();
}

murl::ParameterRange* SamplePane::getPositionRange()
{
    // Null for any other processor class. Callers then leave out the range and show the positions
    // as text only.
    auto* processor = dynamic_cast<Drumvex3AudioProcessor*> (getProcessor());
    return processor != nullptr ? &processor->getGeneratorRange() : nullptr;
}

//============================================================================== plain rules
juce::Range<double> SamplePane::getTimelineRangeMs (const murl::MultiValueTree& layers)
{
    // All layers are lined up at their start markers, which is time 0. At 44100 Hz, a layer of
    // 44100 frames that starts at frame 4410 has 100 ms before the marker and 900 ms after it,
    // giving -100 to 900. Several layers give the union of their spans, and no layers give an
    // empty range at 0.
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto layer = layers.getTree (i);
        const murl::SampleLayerRef ref (layer);
        const auto rate = ref.getSamplerate();
        const auto startMs = getSampleActiveRange (layer).getStart() * 1000.0 / rate;
        const auto restMs = ref.getLength() * 1000.0 / rate - startMs;
        lo = std::min (lo, -startMs);
        hi = std::max (hi, restMs);
    }
    return { lo, std::max (hi, lo) };
}

juce::String SamplePane::formatRateText (double sampleRate)
{
    // Four significant digits, padded to at least four characters: 44100 gives "44.1", 22050 gives
    // "22.05" and 48000 gives "48" with two leading spaces.
    return juce::String::formatted ("%4.4g", sampleRate * 0.001) + murl::thinSpace() + "k";
}

juce::String SamplePane::formatPeakText (float peakDb)
{
    return murl::levelText (peakDb) + murl::thinSpace() + "dB";
}

SamplePane::RulerPlacement SamplePane::placeRulers (int displayHeight, int numChannels, bool differs)
{
    // This split is the starting point and stays in force for zero channels, which resized()
    // passes when nothing is selected.
    RulerPlacement placement;
    const auto c = juce::roundToInt (displayHeight * 0.4944);
    placement.upper = { 0, 0, 16, c };
    placement.lower = { 0, c, 16, c + 16 };

    // Two channels, or layers with unequal channel counts, get one ruler for each half. A display
    // height of 200 puts the upper ruler at 0 to 99 and the lower at 100 to 216. The lower one
    // reaches 16 pixels past the display and carries the zoom text.
    if (numChannels == 2 || differs)
    {
        const auto half = displayHeight / 2;
        placement.upper = { 0, 0, 16, half - 1 };
        placement.lower = { 0, half, 16, half + 16 };
        placement.lowerVisible = true;
        placement.upperShowsZoom = false;
        placement.lowerShowsZoom = true;
    }
    else if (numChannels == 1)
    {
        // A single channel needs one ruler over the full height. The 16 extra pixels and the zoom
        // text move to the upper ruler, because the lower one is hidden.
        placement.upper = { 0, 0, 16, displayHeight + 16 };
        placement.lowerVisible = false;
        placement.upperShowsZoom = true;
        placement.lowerShowsZoom = false;
    }
    return placement;
}

//============================================================================== binding
void SamplePane::attachToMVT (const juce::ValueTree& layerList)
{
    auto* undo = getUndoManager();

    // The listener is taken off the old list first, because assigning a ValueTree that still has
    // listeners would notify them of the redirection.
    boundList.removeListener (this);
    boundList = layerList;
    boundList.addListener (this);

    std::vector<juce::ValueTree> collected;
    // A first pass that finds no layers is followed by a second one with the flag off, so the pane
    // can still have something to show.
    if (murl::collectLayers (boundList, collected, true) == 0)
        murl::collectLayers (boundList, collected, false);

    selection.clear();
    // Layers that aren't samples are dropped, so the selection can be empty even when layers were
    // collected.
    for (const auto& layer : collected)
        if (layer.hasType (ids::sample))
            selection.addTree (layer);
    selection.addListener (this);

    gainKnob->attachToMVT (selection, ids::gain, &layerGainRange, undo);
    pitchKnob->attachToMVT (selection, ids::pitch, &pitchRange, undo);
    panKnob->attachToMVT (selection, ids::pan, &panRange, undo);
    // Panning has no meaning with a single output channel, so the knob is disabled then.
    panKnob->setEnabled ((int) getDataChild (ids::params)[ids::numoutch] != 1);

    fadeInLabel->attachToMVT (selection, ids::fadeintime, &fadeTimeRange, undo);
    fadeOutLabel->attachToMVT (selection, ids::fadeouttime, &fadeTimeRange, undo);
    fadeInLabel->attachWithParamRange (fadeInLabel->getProxyTree(), ids::fadeintime, &fadeTimeRange, "fade", nullptr, 33, "Fade-In");
    fadeOutLabel->attachWithParamRange (fadeOutLabel->getProxyTree(), ids::fadeouttime, &fadeTimeRange, "fade", nullptr, 33, "Fade-Out");

    const auto timeline = getTimelineRangeMs (selection);
    // The upper limit follows the layers, so the range has to be rebuilt before the label is
    // attached. A timeline from -100 to 900 ms has length 1000 and gives -100 to 1000 ms.
    transientRange.setRange (-100.0f, (float) timeline.getLength());
    transientRange.setUnit ("ms");
    transientRange.setGridValues (false, { -100.0f, 0.0f, (float) timeline.getLength() }, {}, {});
    transientLabel->attachToMVT (selection, ids::transpos, &transientRange, undo);
    transientLabel->attachWithParamRange (transientLabel->getProxyTree(), ids::transpos, &transientRange, "trans", nullptr, 33,
                                          "Transient Position");
    const auto latencyMode = (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
    // The transient position is offered in latency modes 2 and 3 only.
    transientLabel->setVisible (latencyMode == 2 || latencyMode == 3);

    // The first layer stands for the whole selection in the position labels and in the transient
    // colour.
    auto first = selection.getTree (0);
    showStorage();
    updateSampleInfoLabels();
    showActiveRange (first.getChildWithName (ids::actrange));

    display->attachToMVT (selection);
    showTransientLimit (first);

    // The slider is updated only after the selection is in place, as its scale comes from the
    // timeline of the selected layers.
    viewRange = samplerParams.getChildWithName (ids::visrange);
    if (viewRange.isValid())
        updateTimeSlider();

    if (auto* range = getPositionRange())
    {
        // The position labels get empty trees, so they write no property themselves. Their moves
        // arrive in sliderValueChanged, which spreads the new position over all selected layers.
        startLabel->attachWithParamRange ({}, {}, range, "start", undo, 33, "Start");
        endLabel->attachWithParamRange ({}, {}, range, "end", undo, 33, "End");
        lengthLabel->attachWithParamRange ({}, {}, range, "len", undo, 33, "Length");
    }

    updateUnitMode();
    // The positions are shown a second time because the labels have just received their range and
    // updateUnitMode may have changed positionFactor.
    showActiveRange (first.getChildWithName (ids::actrange));
    showPhase();
    showStorage();
    // Replacing the waveform works on one layer at a time.
    replaceButton->setEnabled (selection.size() == 1);
    // The channel count of the new selection decides how the rulers are laid out, so the layout is
    // run again even though the size is unchanged.
    resized();
}

void SamplePane::updateUnitMode()
{
    // Set to true by getProperty when the selected layers don't share one sample rate, in which
    // case no single factor between frames and milliseconds fits them all.
    bool ratesDiffer = false;
    const auto firstRate = (double) selection.getProperty (ids::samplerate, ratesDiffer);
    const auto inSamples = (bool) globalParams[ids::samplerangeinsmp];

    msButton.setToggleState (! inSamples, juce::dontSendNotification);
    samplesButton.setToggleState (inSamples, juce::dontSendNotification);

    // Without a rate of its own the first layer converts at 44100 Hz, as the timeline does.
    const auto f = (float) (1000.0 / (firstRate > 0.0 ? firstRate : 44100.0));
    positionFactor = inSamples ? 1.0f : f;

    for (auto* label : { startLabel.get(), endLabel.get(), lengthLabel.get() })
    {
        label->setHideDecimals (inSamples);
        label->setDisplayFactorAndUnit (positionFactor, inSamples ? "" : "ms");
        // Positions are stored in frames, so showing frames is always exact. In milliseconds the
        // labels are disabled when the rates differ.
        label->setEnabled (inSamples || ! ratesDiffer);
    }
    transientLabel->setHideDecimals (inSamples);

    // These values are stored in milliseconds, so the conversion runs the other way. In sample
    // mode a 10 ms fade at 44100 Hz is multiplied by 44.1 and reads 441.
    for (auto* label : { fadeInLabel.get(), fadeOutLabel.get(), transientLabel.get() })
        label->setDisplayFactorAndUnit (inSamples ? 1.0f / f : 1.0f, inSamples ? "" : "ms");
    // The mirror image of the rule for positions: milliseconds suit all layers, while frames are
    // disabled when the rates differ.
    fadeInLabel->setEnabled (! inSamples || ! ratesDiffer);
    fadeOutLabel->setEnabled (! inSamples || ! ratesDiffer);
}

//============================================================================== reactions
void SamplePane::showPositionValue (murl::DragLabelVT& label, double value)
{
    // The range works on normalised values from 0 to 1. Setting the slider silently matters: a
    // notification would reach sliderValueChanged and write this one layer's position into every
    // selected layer.
    if (auto* range = getPositionRange())
        label.setValue (range->convertTo0to1 ((float) value), juce::dontSendNotification);
    // The text is built from the exact value in the current unit, not from the normalised slider
    // value.
    label.setValueText (label.formatValueText ((float) (positionFactor * value)));
}

void SamplePane::showActiveRange (const juce::ValueTree& actrange)
{
    // An empty selection or a layer without an active range leaves the labels as they were.
    if (! actrange.isValid())
        return;

    const auto m = (int) actrange[ids::min], x = (int) actrange[ids::max];
    showPositionValue (*startLabel, m);
    showPositionValue (*endLabel, x);
    showPositionValue (*lengthLabel, x - m);
    upperRuler->repaint();
}

void SamplePane::showPhase()
{
    bool mixed = false;
    const auto inverted = (bool) selection.getProperty (ids::phaseinv, mixed);
    // Layers with different phases show the button as off, and the half-way tint towards the
    // selection colour below tells this apart from a real off.
    phaseButton.setToggleState (inverted && ! mixed, juce::dontSendNotification);

    const auto base = getSchemeColour (ids::backgroundtopmost);
    phaseButton.setColour (juce::TextButton::buttonColourId,
                           mixed ? base.interpolatedWith (getSchemeColour (ids::selectionmain), 0.5f) : base);
}

void SamplePane::showStorage()
{
    bool locationMixed = false, pathMixed = false;
    const auto location = (int) selection.getProperty (ids::storloc, locationMixed);
    const auto path = selection.getProperty (ids::filepath, pathMixed).toString();

    juce::String text;
    // The location is checked before the path, because a path says nothing when some layers are
    // internal and others aren't. Location 0 means the audio is stored with the preset.
    if (locationMixed)
        text = "...";
    else if (location != 0)
        text = pathMixed ? "..." : path;
    else
        text = "- internal (stored with preset/song) -";

    storageLabel->setText (text, juce::dontSendNotification);

    // Stepping to the neighbouring file needs one known path, so it takes a single layer with an
    // external, non-empty path.
    const auto realPath = ! locationMixed && location != 0 && ! pathMixed && path.isNotEmpty();
    previousFileButton->setEnabled (realPath && selection.size() == 1);
    nextFileButton->setEnabled (realPath && selection.size() == 1);
}

void SamplePane::showTransientLimit (const juce::ValueTree& changedLayer)
{
    const auto latencyMode = (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
    // The limit depends on the latency mode, and the test looks only at the layer passed in,
    // either the first one on attaching or the one that just changed.
    const auto late = (double) changedLayer[ids::transpos] > transientLimitForMode (latencyMode);
    transientLabel->setTextColour (getSchemeColour (late ? ids::invaliddata : ids::textmain));
}

void SamplePane::updateSampleInfoLabels()
{
    // A value that differs between the layers is shown as dots instead of one layer's number.
    bool rateMixed = false, peakMixed = false;
    const auto rate = (double) selection.getProperty (ids::samplerate, rateMixed);
    const auto peak = (float) (double) selection.getProperty (ids::maxpeakgain, peakMixed);

    rateValue.setText (rateMixed ? juce::String ("...") : formatRateText (rate), juce::dontSendNotification);
    peakValue.setText (peakMixed ? juce::String ("...") : formatPeakText (peak), juce::dontSendNotification);
}

void SamplePane::updateTimeSlider()
{
    if (! isVisible() || ! viewRange.isValid())
        return;

    const auto timeline = getTimelineRangeMs (selection);
    const auto span = timeline.getLength();
    // An empty timeline would lead to a division by zero below.
    if (span == 0.0)
        return;

    // Set without notification: only the user's own moves of the slider
    // write the view range, so a view change from elsewhere (an undo)
    // never comes back as a new undoable action.
    const auto min = (double) viewRange[ids::min], max = std::max (min, (double) viewRange[ids::max]);
    // Maps milliseconds to the slider's 0 to 1. With a timeline from -100 to 900, a view of 0 to
    // 500 becomes 0.1 to 0.6.
    timeSlider->setMinAndMaxValues ((min - timeline.getStart()) / span, (max - timeline.getStart()) / span, juce::dontSendNotification);
    // The handle's smallest width stands for 3 ms of the timeline, or 0.003 for a span of 1000 ms.
    // Spans under 1 ms count as 1, which bounds the value handed to limitMinWidth.
    timeSlider->minWidth = murl::GrabRangeSlider::limitMinWidth ((float) (3.0 / std::max (span, 1.0)));
    timeSlider->repaint();
}

void SamplePane::multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree& node, const juce::Identifier& property)
{
    // The range lives in a child node of the layer, so it is recognised by the node's type and not
    // by the property name. The labels then follow the layer that was changed.
    if (node.hasType (ids::actrange))
    {
        updateSampleInfoLabels();
        showActiveRange (node);
        return;
    }

    if (property == ids::phaseinv)
        showPhase();
    else if (property == ids::maxpeakgain || property == ids::len)
        updateSampleInfoLabels();
    else if (property == ids::filepath || property == ids::storloc)
        showStorage();
    else if (property == ids::transpos)
        showTransientLimit (node);
}

void SamplePane::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // The unit affects factors, enabling and texts of many controls, so everything is attached
    // again. Because this reacts to the property and not to the button, an undo of the switch has
    // the same effect.
    if (node == globalParams && property == ids::samplerangeinsmp)
        attachToMVT (boundList);
    else if (node == viewRange && viewRange.isValid())
        updateTimeSlider();
}

void SamplePane::sliderValueChanged (juce::Slider* slider)
{
    auto* undo = getUndoManager();

    if (slider == timeSlider.get())
    {
        if (! viewRange.isValid())
            return;
        // Both read first: writing "min" sets the slider from the view again.
        const auto timeline = getTimelineRangeMs (selection);
        const auto lower = timeSlider->getMinValue(), upper = timeSlider->getMaxValue();
        // The inverse of the mapping in updateTimeSlider: with a timeline from -100 to 900, a
        // lower end of 0.1 gives 0 ms.
        viewRange.setProperty (ids::min, timeline.getStart() + lower * timeline.getLength(), undo);
        viewRange.setProperty (ids::max, timeline.getStart() + upper * timeline.getLength(), undo);
    }
    else if (slider == startLabel.get())
    {
        // The same frame is offered to every selected layer, and the function limits it to that
        // layer's own frames. Frame 5000 becomes 2999 in a layer of 3000 frames, and a layer of
        // length 0 gets 0.
        const auto s = juce::roundToInt (startLabel->getParameterValue());
        SampleRangeEdits::moveStarts (selection, viewRange, undo, [s] (const juce::ValueTree& layer)
        {
            return std::min (std::max (s, 0), std::max (murl::SampleLayerRef (layer).getLength() - 1, 0));
        });
    }
    else if (slider == endLabel.get())
    {
        // Limited per layer like the start. The outer maximum with 0 covers an empty layer, whose
        // last frame would otherwise be -1.
        const auto e = juce::roundToInt (endLabel->getParameterValue());
        SampleRangeEdits::moveEnds (selection, viewRange, undo, [e] (const juce::ValueTree& layer)
        {
            return std::max (std::min (e, murl::SampleLayerRef (layer).getLength() - 1), 0);
        });
    }
    else if (slider == lengthLabel.get())
    {
        // One length for all layers, passed on unclamped from here.
        SampleRangeEdits::setLengths (selection, juce::roundToInt (lengthLabel->getParameterValue()), undo);
    }
}

void SamplePane::buttonClicked (juce::Button* button)
{
    auto* undo = getUndoManager();

    if (button == &normButton)
        normaliseGains();
    else if (button == &actionsButton)
        actionsMenu();
    else if (button == previousFileButton.get())
        stepSampleFile (false);
    else if (button == nextFileButton.get())
        stepSampleFile (true);
    else if (button == replaceButton.get())
        replaceSample();
    else if (button == &showStartButton)
        showViewStart();
    else if (button == &showEndButton)
        showViewEnd();
    else if (button == &showRangeButton)
        showViewRange();
    else if (button == &phaseButton)
    {
        bool mixed = false;
        // One value is read and its opposite is written to the whole selection, so layers with
        // different phases all end up equal after a click.
        selection.setProperty (ids::phaseinv, ! (bool) selection.getProperty (ids::phaseinv, mixed), undo);
    }
    else if (button == &msButton || button == &samplesButton)
        globalParams.setProperty (ids::samplerangeinsmp, ! (bool) globalParams[ids::samplerangeinsmp], undo);
}

void SamplePane::normaliseGains()
{
    auto* undo = getUndoManager();
    for (int i = 0; i < selection.size(); ++i)
    {
        auto layer = selection.getTree (i);
        if (! layer.isValid())
            continue;
        // The peak is a level in dB, so its negative is the gain that brings it to 0 dB: a peak of
        // -6 gives +6. The result is limited to the knob's range, so very quiet samples may stay
        // below full level.
        const auto gain = juce::jlimit (layerGainRange.getMinimum(), layerGainRange.getMaximum(),
                                        -(float) layer[ids::maxpeakgain]);
        layer.setProperty (ids::gain, (double) gain, undo);
    }
}

double SamplePane::getLongestActiveRangeMs() const
{
    // Stays 0 for an empty selection, which showViewEnd uses to leave the view alone.
    double longest = 0.0;
    for (int i = 0; i < selection.size(); ++i)
        longest = std::max (longest, murl::SampleLayerRef (selection.getTree (i)).getActiveRangeMs().getLength());
    return longest;
}

void SamplePane::showViewStart()
{
    if (! viewRange.isValid())
        return;
    auto* undo = getUndoManager();
    // The width is read before the first write, since setting "min" would change it. The start
    // marker is at time 0, so a 400 ms view becomes -100 to 300, with the marker a quarter in from
    // the left.
    const auto width = (double) viewRange[ids::max] - (double) viewRange[ids::min];
    viewRange.setProperty (ids::min, -0.25 * width, undo);
    viewRange.setProperty (ids::max, 0.75 * width, undo);
}

void SamplePane::showViewEnd()
{
    const auto longest = getLongestActiveRangeMs();
    if (! viewRange.isValid() || longest <= 0.0)
        return;
    auto* undo = getUndoManager();
    const auto width = (double) viewRange[ids::max] - (double) viewRange[ids::min];
    // Keeps the zoom and puts the end of the longest active range at three quarters of the view.
    // With 1000 ms active and a 400 ms view, the result is 700 to 1100.
    const auto end = longest + 0.25 * width;
    viewRange.setProperty (ids::max, end, undo);
    viewRange.setProperty (ids::min, end - width, undo);
}

void SamplePane::showViewRange()
{
    if (! viewRange.isValid())
        return;
    auto* undo = getUndoManager();
    const auto longest = getLongestActiveRangeMs();
    // Leaves a tenth of the longest active range free on either side: 1000 ms active gives a view
    // of -100 to 1100.
    viewRange.setProperty (ids::min, longest * -(double) 0.1f, undo);
    viewRange.setProperty (ids::max, longest * (double) 1.1f, undo);
}

bool SamplePane::keyPressed (const juce::KeyPress& key)
{
    // Combinations with a modifier are reported as unused, so they can be handled elsewhere.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    juce::Button* button = letter == 'R' ? &showRangeButton : letter == 'S' ? &showStartButton : letter == 'E' ? &showEndButton : nullptr;
    if (button == nullptr)
        return false;

    // Goes through the same handler as a mouse click, so key and button can't drift apart.
    buttonClicked (button);
    return true;
}

//============================================================================== layout and painting
void SamplePane::resized()
{
    const auto w = getWidth(), h = getHeight();

    // The control column on the right has a fixed width and the waveform takes the rest. At 444 by
    // 216 the area is 293 by 195 and the display inside it is 277 by 179.
    waveformArea.setBounds (0, 0, w - 151, h - 21);
    // The children of waveformArea use its coordinates. It sits at the pane's origin, so the same
    // w and h formulas hold for them; moving the area would break that.
    display->setBounds (16, 0, w - 167, h - 37);
    timeSlider->setBounds (17, h - 34, w - 212, 10);
    showStartButton.setBounds (w - 195, h - 36, 14, 14);
    showRangeButton.setBounds (w - 181, h - 36, 14, 14);
    showEndButton.setBounds (w - 167, h - 36, 14, 14);
    storageLabel->setBounds (0, h - 19, w - 58, 18);
    previousFileButton->setBounds (w - 59, h - 19, 16, 18);
    nextFileButton->setBounds (w - 42, h - 19, 16, 18);
    replaceButton->setBounds (w - 25, h - 19, 24, 18);
    gainKnob->setBounds (w - 138, 8, 40, 50);
    pitchKnob->setBounds (w - 94, 8, 40, 50);
    panKnob->setBounds (w - 50, 8, 40, 50);
    normButton.setBounds (w - 138, 59, 40, 16);
    phaseButton.setBounds (w - 80, 59, 60, 16);
    peakCaption.setBounds (w - 154, 87, 36, 18);
    peakValue.setBounds (w - 119, 87, 48, 18);
    rateCaption.setBounds (w - 78, 87, 36, 18);
    rateValue.setBounds (w - 43, 87, 46, 18);

    // Three rows at y = 112, 130 and 148, pairing start with fade-in, end with fade-out and length
    // with the transient.
    int y = 112;
    for (auto [positionLabel, timeLabel] : { std::pair { startLabel.get(), fadeInLabel.get() }, std::pair { endLabel.get(), fadeOutLabel.get() },
                                             std::pair { lengthLabel.get(), transientLabel.get() } })
    {
        positionLabel->setBounds (w - 152, y, 78, 18);
        timeLabel->setBounds (w - 74, y, 78, 18);
        y += 18;
    }

    unitCaption.setBounds (w - 153, h - 45, 36, 18);
    msButton.setBounds (w - 120, h - 44, 19, 16);
    samplesButton.setBounds (w - 101, h - 44, 25, 16);
    actionsButton.setBounds (w - 66, h - 44, 60, 16);

    bool channelsDiffer = false;
    const auto channels = (int) selection.getProperty (ids::numchannels, channelsDiffer);
    // Zero channels are passed only for an empty selection. A layer that reports none is treated
    // as mono.
    const auto placement = placeRulers (display->getHeight(), selection.size() > 0 ? std::max (channels, 1) : 0, channelsDiffer);
    // Beside a stereo layer the upper ruler measures the first channel's band,
    // beside a mono one the whole height.
    upperRuler->axis = placement.lowerVisible ? &display->getUpperChannelAxis() : &display->getValueAxis();
    upperRuler->setBounds (placement.upper);
    lowerRuler->setBounds (placement.lower);
    lowerRuler->setVisible (placement.lowerVisible);
    upperRuler->showZoomText = placement.upperShowsZoom;
    lowerRuler->showZoomText = placement.lowerShowsZoom;
    upperRuler->refreshCaption();
    lowerRuler->refreshCaption();

    auto& startMarker = display->getMarker (SampleWaveformDisplay::startMarker);
    // The marker is a child of waveformArea but its position is worked out relative to the
    // display, so it needs the display's top-left corner as an offset.
    startMarker.offset = display->getPosition().toFloat();
    startMarker.updatePosition();
    // Called directly as well, because the rulers may have changed while the marker stayed where
    // it was and so sent no callback.
    keepRulerLabelsClearOfStartFlag();
}

void SamplePane::keepRulerLabelsClearOfStartFlag()
{
    // The flag's area is in waveformArea coordinates and is converted for each ruler. A ruler the
    // flag doesn't touch gets an empty list, which removes the gap left by an earlier marker
    // position.
    const auto flag = display->getMarker (SampleWaveformDisplay::startMarker).getMarkerFlagArea();
    for (auto* ruler : { upperRuler.get(), lowerRuler.get() })
    {
        const auto area = ruler->getLocalArea (&waveformArea, flag);
        ruler->setLabelFreeAreas (area.intersects (ruler->getLocalBounds().toFloat()) ? std::vector { area }
                                                                                      : std::vector<juce::Rectangle<float>>());
    }
}

void SamplePane::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The start marker is the only component the pane listens to, so the arguments needn't be
    // checked.
    keepRulerLabelsClearOfStartFlag();
}

void SamplePane::componentVisibilityChanged (juce::Component&)
{
    keepRulerLabelsClearOfStartFlag();
}

void SamplePane::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (getSchemeColour (ids::backgroundbottom));
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (0, 0, w - 151, h - 21);
    g.setColour (juce::Colour (63, 63, 63));
    // The dark strip lies behind the two rulers, which are 16 pixels wide at the left edge.
    g.fillRect (0, 0, 16, h - 38);
    g.setColour (getSchemeColour (ids::backgroundtopmost));
    g.fillRect (0, h - 20, w, 20);
    g.setColour (getSchemeColour (ids::backgroundtop));
    // The control column is painted one pixel in from the waveform area's edge, so a line of the
    // bottom colour stays visible as a divider. The one-pixel gap above the storage bar works the
    // same way.
    g.fillRect (w - 150, 0, 150, h - 21);
}
