#pragma once

#include "gui/foundation/drawing/DisplayAxisLinear.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
class FilterFactory;

/** Receives the choice of a filter chooser. Message thread. */
class FilterChooserListener
{
public:
    virtual ~FilterChooserListener() {}

    /** An entry was chosen; `prototypeIndex` is its position in the factory. */
    virtual void filterChosen (const int& prototypeIndex) = 0;

    /** Not called by the chooser. */
    virtual void lastEntryChosen() {}
};
} // namespace murl

/** One row of the filter chooser: a small picture of a filter kind's default
    magnitude response (and phase response, for kinds that show it) with the
    kind's name. The pictures are computed once, at construction, from the
    factory's prototype, which this resets to its defaults. Message thread. */
class FilterChooserEntry : public juce::Component
{
public:
    /** Number of frequencies of the pictures, 100 Hz upwards, 1/100 decade apart. */
    static constexpr int numPoints = 100;

    FilterChooserEntry (murl::FilterFactory& factory, int prototypeIndex);

    /** The magnitude curve in a picture box `boxWidth` wide: from x = 1 through
        the points at 2 + i x boxWidth / n to boxWidth + 3. */
    juce::Path createMagnitudePath (float boxWidth) const;

    /** The phase curve likewise, with a new sub-path wherever the phase
        crosses 0 (so a jump from +pi to -pi draws no vertical line). */
    juce::Path createPhasePath (float boxWidth) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool highlighted = false;
    juce::String name;
    murl::DisplayAxisLinear gainAxis;     ///< -12..12 dB, vertical
    murl::DisplayAxisLinear phaseAxis;    ///< -4.2..4.2 radians, vertical
    std::vector<float> magnitudes;        ///< dB at the picture frequencies
    std::vector<float> phases;            ///< radians; empty unless the kind shows its phase
    int prototypeIndex = 0;
    unsigned capabilities = 0;            ///< the kind's type code

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterChooserEntry)
};

namespace murl
{
/** The "ADD FILTER BAND" panel: one entry per filter kind that the factory
    offers for new EQ bands, in the kind's chooser row. It follows the mouse as
    a global mouse listener of the desktop, highlights the entry under it and
    reports the entry under a mouse release to its listener, so a press on
    the display can be dragged onto an entry and released there. It never
    closes itself. Message thread only.
*/
class FilterChooser : public juce::Component
{
public:
    /** Builds the entries (resetting the factory's prototypes) and starts
        listening to the desktop's mouse. `listener` may be null. */
    FilterChooser (FilterFactory& factory, FilterChooserListener* listener);
    ~FilterChooser() override;

    /** Index in `entries` of the entry at a point of the chooser; -1 when none. */
    int getEntryIndexAt (juce::Point<int> position) const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    juce::OwnedArray<FilterChooserEntry> entries;
    FilterChooserListener* listener = nullptr;   ///< not owned

private:
    /** The entry under the pointer of a (global) mouse event; -1 for none. */
    int getEntryIndexAtPointer (const juce::MouseEvent& event) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterChooser)
};
} // namespace murl
