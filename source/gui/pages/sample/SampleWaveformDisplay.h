#pragma once

#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "state/MultiValueTree.h"
#include "state/SampleLayerRef.h"

#include <array>
#include <functional>
#include <memory>

namespace murl
{
class PluginEditor;
}

/**
    The waveform graph of the sound editor's Waveform page: every selected
    sample layer on one time scale in ms from each layer's own start marker,
    with what lies outside its active range shaded and its fades marked, and
    markers for the start ("S"), the end ("E", shown while all layers have
    the same active length) and the transient position ("T", shown in the
    detector's transient-matching latency modes 2 and 3).

    Marker drags edit the selected layers and the shared view range through
    the undo manager; a click inside the active range previews the layers;
    a click on a single sample whose file cannot be read (which shows that,
    with the path looked at) calls onMissingSampleClicked. The time
    axis follows "sampler" "params" "visrange", the value axes the zoom
    "wvzoom". Message thread only.
*/
class SampleWaveformDisplay : public murl::GraphDisplay,
                              public murl::PluginComponent,
                              public murl::GraphHandleListener,
                              public murl::MultiValueTree::Listener
{
public:
    /** `editor` may be null: the display then finds it among its parents. */
    explicit SampleWaveformDisplay (murl::PluginEditor* editor);
    ~SampleWaveformDisplay() override;

    /** Shows these sample layers (a copy of the selection is kept). */
    void attachToMVT (const murl::MultiValueTree& layers);

    /** The outline of one channel of a sample layer over the frames
        [frames.start, frames.end], fitted into `bounds` (top +1, bottom -1),
        scaled by the layer's gain, phase inversion and the shared waveform
        zoom, flattened outside the active range and shaped by the fades on
        request. Channel 1 or more draws a stereo sample's second channel.

        An empty path when the span is shorter than one frame; a bare start
        point at the left centre, closed, when the layer has no sample with
        frames in the processor's pool. Drawing a sample also sets the
        processor's sample-position range to its frames. Message thread. */
    static juce::Path createWaveformPath (murl::SampleLayerRef layer, murl::PluginEditor* editor, juce::Range<int> frames,
                                          const juce::Rectangle<float>& bounds, int channel, bool clipToActiveRange,
                                          bool applyFades);

    /** The alpha factor of the shading and fade marks for n layers drawn over
        each other: ((n + 6) n - 3) / ((n + 3) n^2), 1 for one layer. */
    static float shadingAlphaFactor (int numLayers);

    /** The common active length of the layers in ms; `differs` tells whether
        a layer's length differs from the first one's. -1 without layers. */
    double getCommonActiveLength (bool& differs);

    /** Places the start and end markers and shows the end markers only while
        the layers agree on the active length. */
    void updateRangeHandles();

    /** Called with the layer of a single sample whose file cannot be read
        when it is clicked; the page that owns the display sets it to load the
        file again or to find it. */
    std::function<void (const juce::ValueTree& layer)> onMissingSampleClicked;

    //==============================================================================
    murl::DisplayAxisLinear& getTimeAxis() noexcept         { return timeAxis; }
    murl::DisplayAxisLinear& getValueAxis() noexcept        { return valueAxis; }
    murl::DisplayAxisLinear& getUpperChannelAxis() noexcept { return upperChannelAxis; }
    murl::DisplayAxisLinear& getLowerChannelAxis() noexcept { return lowerChannelAxis; }

    enum Marker { startLine, startMarker, endLine, endMarker, transientLine, transientMarker, numMarkers };
    /** A marker; the page may move the start marker into a container of its own. */
    murl::GraphDragHandle& getMarker (Marker marker) noexcept   { return *markers[(size_t) marker]; }

    /** The pixels of the last drawn layer: active start and end, end of the fade-in, start of the fade-out. */
    float getActiveStartX() const noexcept   { return activeStartX; }
    float getActiveEndX() const noexcept     { return activeEndX; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void handleMoved (juce::Component* handle, juce::Point<double> newValues) override;
    void multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node, const juce::Identifier& property) override;

private:
    void setValueAxesForZoom (double zoom);
    void showTransientPosition (const juce::ValueTree& changedLayer);
    void paintLayer (juce::Graphics& g, const juce::ValueTree& layer, int numLayers);
    /** What a single layer whose file cannot be read shows: that the file is
        missing, the path it was looked for at and what a click does. */
    void paintMissingFileSign (juce::Graphics& g, const juce::String& path);
    int readLatencyMode();

    murl::DisplayAxisLinear timeAxis, valueAxis, upperChannelAxis, lowerChannelAxis;
    murl::MultiValueTree layers;
    juce::ValueTree samplerNode, viewRange;
    std::array<std::unique_ptr<murl::GraphDragHandle>, numMarkers> markers;
    float activeStartX = 0.0f, activeEndX = 0.0f, fadeInEndX = 0.0f, fadeOutStartX = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleWaveformDisplay)
};
