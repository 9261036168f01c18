#pragma once

#include "dsp/analysis/SpectrumAnalyser.h"
#include "trigger/DetectorDisplayEvent.h"
#include "gui/widgets/popups/FilterChooser.h"
#include "gui/widgets/popups/BorderlessPopup.h"
#include "gui/widgets/graphs/FilterViewer.h"
#include "gui/widgets/graphs/FreqDisplay.h"
#include "gui/widgets/graphs/GraphDisplayMouseGuide.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace murl { class PluginEditor; }

/** The arithmetic of the EQ display, apart from any component so that it can
    be checked case by case. */
namespace eqview
{
/** The filter gain axis spans -G .. +G dB for the view-range index (clamped to 0..2): 10, 20 or 40. */
int filterViewRange (int index) noexcept;

/** The analysers' decay in dB per second for the decay index (clamped to 0..3): 0 ("frz"), 10, 30, 120. */
float analyserDecayRate (int index) noexcept;

/** Response points of a display `width` px wide: one per 1.03 px, rounded. */
int responsePointCount (int width) noexcept;

/** `count` frequencies from `lowest` upwards in equal ratios, reaching
    `highest` only one step past the last. */
std::vector<float> responseFrequencies (int count, double lowest, double highest);

/** The closed outline of a response curve (dB values, one per 1.03 px) on the
    filter gain axis, from -1 to `width` + 1 px and back along the 0 dB line;
    a value that is not finite sits on the 0 dB line. Empty for no values. */
juce::Path buildResponsePath (std::span<const float> values, const murl::DisplayAxisLinear& gainAxis, float width);

/** The sum of the responses of the enabled bands over the first band's
    point count; bands with fewer points add what they have. */
std::vector<float> sumResponses (const std::vector<const std::vector<float>*>& enabledResponses, size_t count);

/** A MIDI note range other than the whole 0..127 restricts the triggering notes. */
bool isNoteRangeRestricted (int lowestNote, int highestNote) noexcept;

/** The "click to create a filter band" hint shows over an unrestricted range
    while no band but the gain band exists and hints are on. */
bool showsCreateBandHint (int numBands, bool hintsOn, bool noteRangeRestricted) noexcept;

/** A falling MIDI note marker: `level` dB at `noteTime`, falling at `rate`
    dB/s. */
struct FallingMarker
{
    double noteTime = 0.0;
    double level = 0.0;
    double rate = 0.0;

    /** The level at `now`. */
    double levelAt (double now) const noexcept   { return level - (now - noteTime) * rate; }

    /** The later of `endTime` and the time the marker falls to `floor`. A
        marker that does not fall (rate 0) never gets there: +infinity when it
        lies above the floor, else `endTime` unchanged (never not-a-number). */
    double extendEndTime (double endTime, double floor) const noexcept;
};

/** The peak label's text: three significant digits, "k" above 999.9 Hz ("1.5k", "440"). */
juce::String peakText (float frequency);

/** The peak label's box (48 x 16, centred 24 px left and right of `x`, ending
    1 px below `y`) on a display of the given size; nothing when any side
    would leave it. */
std::optional<juce::Rectangle<float>> peakLabelArea (float x, float y, float displayWidth, float displayHeight) noexcept;

/** The record nearest in frequency to `peak` (compared in whole hertz, the
    earlier winning ties); 0 for no records. */
size_t nearestRecord (std::span<const murl::SpectrumAnalyser::CurvePoint> records, float peak) noexcept;
} // namespace eqview

//==============================================================================
/**
    The graph of the detector page's side-chain EQ: the spectra of the
    detector input before ("in") and after ("out") the EQ, the MIDI note range
    and falling markers of incoming notes, and every band's response curve with
    the summed response of the enabled bands, over a logarithmic frequency axis.
    A click on empty graph area clears the band selection or, when nothing was
    selected, opens the filter-kind chooser, and the chosen kind becomes a new
    band at the clicked frequency and gain; the button in the top right corner
    chooses the filter gain axis ("Filter View Range").

    Each band has a murl::FilterViewer child for its handles, which reaches
    the axes and the editor's filter factory through this display. The spectra,
    the peak frequency and the detector events are copies of the blobs the
    processor publishes into the tree; they are taken in the tree callbacks
    and drawn in paint, both on the message thread.
*/
class EQDisplay : public murl::FreqDisplay,
                  public murl::PluginComponent,
                  public murl::FilterViewerHost,
                  public murl::FilterChooserListener,
                  public murl::BorderlessPopupListener,
                  public juce::Button::Listener
{
public:
    explicit EQDisplay (murl::PluginEditor* editor);
    ~EQDisplay() override;

    //============================================================================== component
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //============================================================================== graph display
    void updateMouseGuides() override;
    /** Shows the moves the mouse guides recorded since the last call (the editor's tick). */
    void applyPendingGuideUpdates();
    murl::GraphDisplayMouseGuide& getLevelGuide() noexcept      { return *levelGuide; }
    void paintBackground (juce::Graphics& g) override;

    //============================================================================== tree
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    //============================================================================== band editing
    void filterChosen (const int& prototypeIndex) override;
    void borderlessPopupClosed (murl::BorderlessPopup* popup) override;
    void buttonClicked (juce::Button* button) override;

    //============================================================================== filter viewer host
    murl::GraphDisplay& getDisplay() override                  { return *this; }
    murl::DisplayAxisLogarithmic& getFrequencyAxis() override  { return frequencyAxis; }
    murl::DisplayAxisLinear& getGainAxis() override            { return gainAxis; }
    murl::FilterFactory* getFilterFactory() override;

    /** One viewer per band, in band order, each with its response curve. */
    void updateFilterViewers();

    /** Draws one spectrum in `colour`, with the peak label when `peak` > 0 and peaks are on. */
    void drawSpectrum (juce::Graphics& g, const std::vector<murl::SpectrumAnalyser::CurvePoint>& spectrum,
                       juce::Colour colour, float peak);

    /** The "Filter View Range" menu: 10, 20 and 40 dB, the current one ticked. */
    juce::PopupMenu createRangeMenu() const;

    /** What the range menu's result does: an item (1..3) is one undo step
        setting the filter view range; 0 nothing, and nothing once the display
        is gone. */
    std::function<void (int)> makeRangeMenuHandler();

    /** The closed path of a response curve on this display's filter gain axis. */
    void buildResponsePath (const std::vector<float>& values, juce::Path& path) const;

    //============================================================================== parts, for tests and the editor
    juce::TextButton& getRangeButton() noexcept                       { return *rangeButton; }
    int getNumViewers() const noexcept                                { return viewers.size(); }
    murl::FilterViewer& getViewer (int index) noexcept                { return *viewers[index]; }
    const std::vector<float>& getSummedResponse() const noexcept      { return summedResponse; }
    /** The open filter-kind chooser popup; null when none is open. */
    murl::BorderlessPopup* getChooserPopup() const noexcept           { return chooserPopup.getComponent(); }
    const std::vector<murl::DetectorDisplayEvent>& getDetectorEvents() const noexcept   { return detectorEvents; }
    const std::vector<murl::SpectrumAnalyser::CurvePoint>& getPreSpectrum() const noexcept  { return preSpectrum; }
    const std::vector<murl::SpectrumAnalyser::CurvePoint>& getPostSpectrum() const noexcept { return postSpectrum; }
    float getPeakFrequency() const noexcept                           { return peakFrequency; }

    /** Seconds on the clock of params "timestamp": the latest time at which a
        MIDI note marker still reaches above the bottom of the spectrum level
        axis. The editor's tick repaints the display until then. */
    double midiMarkerEndTime = 0.0;

private:
    void openChooser (juce::Point<float> position);
    /** Leaves out the axis labels under the mouse guides' value boxes. */
    void keepLabelsClearOfGuides();
    void setFilterViewRange();
    void computeResponse (murl::FilterViewer& viewer, const juce::ValueTree& band);
    void drawNoteRange (juce::Graphics& g);
    void drawNoteMarkers (juce::Graphics& g);
    void drawBands (juce::Graphics& g);
    void drawSummedResponse (juce::Graphics& g);
    juce::ValueTree bandAt (int index) const;
    juce::Colour colourOf (const juce::Identifier& id)   { return getSchemeColour (id); }

    juce::Component::SafePointer<murl::BorderlessPopup> chooserPopup;
    juce::Point<float> clickPoint;
    juce::OwnedArray<murl::FilterViewer> viewers;
    std::vector<float> summedResponse;
    std::unique_ptr<murl::GraphDisplayMouseGuide> levelGuide, gainGuide, frequencyGuide;
    juce::ValueTree globalParams, eq, eqParams, filters, freqRange, gainRange, trig;
    std::vector<murl::SpectrumAnalyser::CurvePoint> preSpectrum, postSpectrum;
    float peakFrequency = 0.0f;
    std::vector<murl::DetectorDisplayEvent> detectorEvents;
    std::vector<float> spectrumX, spectrumY;
    std::unique_ptr<juce::TextButton> rangeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQDisplay)
};
