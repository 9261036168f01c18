#pragma once

#include "TriggerLevelRules.h"
#include "dsp/analysis/MinMaxPoint.h"
#include "trigger/DetectorDisplayEvent.h"
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "gui/widgets/graphs/GraphHandleListener.h"

#include <memory>
#include <vector>

namespace murl
{
class PluginEditor;
}

/**
    The graph of every trigger pane: the detector's recent input level against
    time (now at the right edge of the plot, 24 px before the display's
    right edge, where a level meter stands), the hits and beat-grid marks, the
    two thresholds with the hysteresis band below the lower one and, by mode,
    the level zones in which the layers play.

    It is a view of the state tree: the signal and the events are copies of
    the blobs the processor publishes under "trig" (taken while the display is
    shown, never read from the audio side), the thresholds, ranges and weights
    are read from their nodes. Dragging a threshold or a zone boundary, or
    typing a threshold after a double-click, writes the tree through the undo
    manager (the rules of triggerlevels); the handles follow the tree. A press
    on the graph posts "tdmousedown" with the clicked level's gain (not in
    mode 2), a release "tdmouseup".

    Modes: 0 detector page (zebra stripes, invisible zone grabs), 1 Levels &
    Output (crossfades, numbered zones, line grabs), 2 Record tab (no zones,
    no maximum). Message thread only.
*/
class TriggerDisplay : public murl::GraphDisplay,
                       public murl::GraphHandleListener,
                       public murl::PluginComponent,
                       public juce::Label::Listener
{
public:
    /** The four threshold handles, in the order they are made. */
    enum ThresholdHandle
    {
        minimumFlag = 0,
        maximumFlag,
        minimumLine,
        maximumLine,
        numThresholdHandles
    };

    /** `editor` may be null: it is then found among the parents. */
    explicit TriggerDisplay (murl::PluginEditor* editor);
    ~TriggerDisplay() override;

    /** Recomputes the zones from the layer list, the thresholds and "xfade",
        then makes, removes and places the zone handles for the mode. */
    void updateLevelZones();

    /** Deletes every zone handle (a mode change makes them anew in its style). */
    void deleteZoneHandles();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void paintBackground (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void handleMoved (juce::Component* handle, juce::Point<double> newValues) override;
    void handleDoubleClicked (juce::Component* handle, const juce::MouseEvent& event) override;
    void labelTextChanged (juce::Label* label) override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    //============================================================================== for the pane and tests
    /** 0 detector page, 1 Levels & Output, 2 Record tab; the pane sets it. */
    int mode = 1;

    const std::vector<triggerlevels::LevelZone>& getLevelZones() const noexcept   { return zones; }
    float getTotalWeight() const noexcept                                        { return totalWeight; }
    int getNumZoneHandles() const noexcept                                       { return (int) zoneHandles.size(); }
    murl::GraphDragHandle& getZoneHandle (int index)                             { return *zoneHandles[(size_t) index]; }
    murl::GraphDragHandle& getThresholdHandle (ThresholdHandle which)            { return *thresholdHandles[(size_t) which]; }
    const std::vector<murl::DetectorDisplayEvent>& getEvents() const noexcept    { return events; }
    const std::vector<murl::MinMaxPoint>& getSignalPoints() const noexcept       { return points; }
    murl::DisplayAxisLinear& getLevelAxis() noexcept                             { return levelAxis; }
    murl::DisplayAxisLinear& getTimeAxis() noexcept                              { return timeAxis; }

    /** The width of the meter strip at the right, px. */
    static constexpr float meterWidth = 24.0f;

private:
    void paintEventMarkers (juce::Graphics& g);
    void paintLevelZones (juce::Graphics& g);
    void placeThresholdHandles();
    void placeZoneHandles();
    void applyThresholds (std::optional<triggerlevels::Thresholds> thresholds);
    void postTestHit (const juce::Identifier& command, const juce::MouseEvent& event);
    bool isShownInEditor() const;
    triggerlevels::Thresholds readThresholds() const;
    float levelRow (float linearLevel) const;
    bool isMinimumHandle (const juce::Component* handle) const;
    bool isMaximumHandle (const juce::Component* handle) const;
    void takeRange (murl::DisplayAxis& axis, const juce::ValueTree& node);

    double now = -1.0;
    std::vector<std::unique_ptr<murl::GraphDragHandle>> thresholdHandles;
    murl::GraphDragHandle* editedHandle = nullptr;
    std::vector<std::unique_ptr<murl::GraphDragHandle>> zoneHandles;
    std::vector<triggerlevels::LevelZone> zones;
    float totalWeight = 1.0f;

    juce::ValueTree rootParams, trig, trigParams, valueRange, timeRange, layerList, samplerParams;

    std::vector<float> signalX, signalLower, signalUpper;
    std::vector<murl::DetectorDisplayEvent> events;
    std::vector<murl::MinMaxPoint> points;
    murl::DisplayAxisLinear timeAxis, levelAxis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerDisplay)
};
