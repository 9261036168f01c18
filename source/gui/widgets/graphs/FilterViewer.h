#pragma once

#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/drawing/DisplayAxisLogarithmic.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "gui/widgets/graphs/GraphRotaryHandle.h"
#include "state/DataTree.h"
#include "state/ranges/ParameterRange.h"

#include <memory>
#include <vector>

namespace murl
{
class FilterFactory;
class GraphDisplay;

/** What a filter viewer needs of the EQ display that owns it: the display
    component (which the viewer covers, whose wheel handling takes the events
    the viewer passes on and through which the editor, its scheme colours and
    its processor are found), the frequency and gain axes, and the editor's
    filter factory. Message thread only. */
class FilterViewerHost
{
public:
    virtual ~FilterViewerHost() = default;

    virtual GraphDisplay& getDisplay() = 0;
    virtual DisplayAxisLogarithmic& getFrequencyAxis() = 0;
    virtual DisplayAxisLinear& getGainAxis() = 0;

    /** The filter kinds of the bands; null while there is none. */
    virtual FilterFactory* getFilterFactory() = 0;
};

/** The handles of one side-chain EQ band over the EQ display: a transparent
    component covering the display with the band's frequency/gain handle and,
    while the band is selected, its bandwidth edges and order knob (as its
    filter kind offers them). It draws the bandwidth area and a tilt band's
    guide lines, and turns drags, Ctrl-clicks and wheel movements into writes
    of the band's "freq", "gain", "bw", "poles", "enabled" and "selected"
    through the band's undo manager; the band node is the only place the values
    live, and the handles are placed again from it after every edit.

    The display owns the viewer, sets `band` (node and undo manager), fills
    `responseCurve` and `responsePath` and draws the curve. Message thread only.
*/
class FilterViewer : public juce::Component,
                     public GraphHandleListener
{
public:
    /** Adds itself as the display's topmost child. */
    explicit FilterViewer (FilterViewerHost& display);
    ~FilterViewer() override;

    /** Places and colours every existing handle from the band node. */
    void updateHandles();

    /** Creates (for the band's kind) or deletes the bandwidth and order handles;
        nothing when `visible` is what it already is. */
    void setHandlesVisible (bool visible);

    /** The band's "enabled" (false when missing). */
    bool isFilterEnabled();

    void paint (juce::Graphics& g) override;

    /** The bandwidth edges keep the viewer's full height and every handle its
        place on the display's axes, whatever size the viewer takes. */
    void resized() override;

    void handleDragStarted (juce::Component* handle, const juce::MouseEvent& event) override;
    void handleMoved (juce::Component* handle, juce::Point<double> values) override;
    void handleMouseWheelMove (juce::Component* handle, const juce::MouseEvent& event,
                               const juce::MouseWheelDetails& wheel) override;

    bool handlesVisible = false;
    juce::Path responsePath;                       ///< the band's response curve, built by the display
    std::vector<float> responseCurve;              ///< response magnitudes, computed by the display
    FilterViewerHost* display = nullptr;           ///< not owned
    DataTree band;                                 ///< the band node and the undo manager of all writes
    std::unique_ptr<GraphDragHandle> mainHandle;
    std::unique_ptr<GraphDragHandle> bandwidthLowHandle;
    std::unique_ptr<GraphDragHandle> bandwidthHighHandle;
    std::unique_ptr<GraphRotaryHandle> polesHandle;
    const ParameterRange* polesRange = nullptr;    ///< not owned

private:
    /** The capability mask of the band's filter kind; 0 without a factory. */
    unsigned getKindMask();

    /** The lowest and highest frequency a band may take. */
    juce::Range<float> getFrequencyLimits();

    void placePolesHandle();
    juce::Colour schemeColour (const juce::Identifier& id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterViewer)
};
} // namespace murl
