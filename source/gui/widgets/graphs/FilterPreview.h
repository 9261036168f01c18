#pragma once

#include "FreqDisplay.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/MultiValueTree.h"

#include <span>
#include <vector>

namespace murl
{
class PluginEditor;

/**
    The small response graph of the Filter page: the magnitude responses of
    the selected layers' filters over 20 Hz .. 20 kHz and -40 .. +40 dB, one
    filled and outlined curve per distinct filter setting, fainter the more
    distinct settings there are. It takes no mouse input and repaints on
    every change of a filter property of the selection, also of one that
    stays mixed.

    Each paint builds its own filter objects (one per distinct setting, not
    per layer) and never touches a filter of the sound engine. Message
    thread only.
*/
class FilterPreview final : public FreqDisplay,
                            public PluginComponent,
                            public MultiValueTree::Listener
{
public:
    /** One distinct filter setting, read from a layer's "filter" node (a
        missing node or property reads as 0). Ordered by type, freq, gain,
        poles, bw. */
    struct Setting
    {
        int type = 0;
        float freq = 0.0f, gain = 0.0f;
        int poles = 0;
        float bw = 0.0f;

        static Setting of (const juce::ValueTree& filterNode);
        auto operator<=> (const Setting&) const = default;
    };

    /** The distinct settings of the nodes, in the order above. */
    static std::vector<Setting> distinctSettings (const MultiValueTree& filterNodes);

    /** The opacity of each curve when `numSettings` curves lie over each
        other: 1 for one, 0.65 for two, about 0.444 for three. */
    static float curveOpacity (int numSettings) noexcept;

    /** The response in dB of a setting's filter at each frequency (Hz), at
        44.1 kHz; 0 dB everywhere for a type without filter. */
    static std::vector<float> responseOf (const Setting& setting, std::span<const float> frequencies);

    /** What one setting draws: the curve, the area below it, and their colours. */
    struct Curve
    {
        juce::Path outline, area;
        juce::Colour stroke, fill;
    };

    /** The curves of the bound nodes at the current size, in setting order. */
    std::vector<Curve> makeCurves();

    explicit FilterPreview (PluginEditor& editor);
    ~FilterPreview() override;

    /** Shows the filters of these "filter" nodes (a copy is kept) and repaints. */
    void setFilters (const MultiValueTree& filterNodes);
    const MultiValueTree& getFilters() const noexcept   { return filters; }

    void paintBackground (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void multiValueTreePropertyChanged (MultiValueTree&, juce::ValueTree&, const juce::Identifier&) override;
    bool wantsMixedChanges() override   { return true; }

private:
    MultiValueTree filters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterPreview)
};
} // namespace murl
