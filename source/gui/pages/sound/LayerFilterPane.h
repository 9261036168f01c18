#pragma once

#include "gui/pages/envelope/EnvEditorSection.h"
#include "gui/pages/common/SelectionPage.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/graphs/FilterPreview.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "gui/widgets/bound/kvKnobVT.h"

#include <span>

/**
    The Filter page: the filter of every selected layer ("filter" child: type,
    frequency, gain, poles, bandwidth), a response preview of those filters at
    the top right, and the layers' filter envelopes ("envfilter") in an
    envelope section below. It also fills and binds the compact type chooser
    that the sound editor places in the page's tab button.

    Which knobs are enabled follows the filter type's capabilities; the
    frequency also needs relative filter modulation ("filtermodmode" 1 on
    every selected layer): with absolute modulation the modulation sets the
    frequency, so the knob is disabled and shows "-". Every control writes
    all selected layers through the processor's undo manager. Message thread
    only.
*/
class LayerFilterPane final : public SelectionPage,
                              public murl::MultiValueTree::Listener
{
public:
    using TypeChooser = murl::MultiValueTreeWidgetAdapter<murl::ComboBoxVT>;
    using KnobAdapter = murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>;

    /** A filter type ("type" of a layer's "filter" node) and its chooser texts. */
    struct FilterType
    {
        int value;
        const char* name;        ///< in the page's type chooser
        const char* shortName;   ///< in the tab button's chooser
    };

    /** The types in the order both choosers list them (high pass before
        band pass); each item's id is its value + 1000. */
    static std::span<const FilterType> filterTypes() noexcept;

    /** Which controls a filter type offers. */
    struct Controls
    {
        bool frequency, gain, poles, width, evenPoles;
        bool operator== (const Controls&) const = default;
    };

    /** The controls of a type (from its filter kind's capability mask; a type
        without filter offers none); layers of different types (`mixed`) get
        every control, with any pole count. */
    static Controls controlsForType (int type, bool mixed);

    /** Whether the layers' "filtermodmode" leaves the frequency to the knob:
        only relative modulation on all of them (not mixed, not 0). */
    static bool modulationModeAllowsFrequency (int mode, bool mixed) noexcept;

    explicit LayerFilterPane (murl::PluginEditor& editor);
    ~LayerFilterPane() override;

    /** The chooser in the tab button (owned by the sound editor): filled with
        the short type names here and bound with the page's controls. */
    void setTabTypeCombo (TypeChooser* chooser);
    TypeChooser* getTabTypeCombo() const noexcept   { return tabTypeChooser; }

    void attachToMVT (const murl::MultiValueTree& layers) override;

    void multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node,
                                        const juce::Identifier& property) override;
    void multiValueTreeChildAdded (murl::MultiValueTree& list, juce::ValueTree& parent, juce::ValueTree& child) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //============================================================================== parts, for tests
    TypeChooser& getTypeChooser() noexcept               { return typeChooser; }
    KnobAdapter& getFrequencyKnob() noexcept             { return frequencyKnob; }
    KnobAdapter& getGainKnob() noexcept                  { return gainKnob; }
    KnobAdapter& getPolesKnob() noexcept                 { return polesKnob; }
    KnobAdapter& getWidthKnob() noexcept                 { return widthKnob; }
    EnvEditorSection& getEnvelopeSection() noexcept      { return envelopeSection; }
    murl::FilterPreview& getPreview() noexcept           { return preview; }
    juce::Label& getTypeLabel() noexcept                 { return typeLabel; }

private:
    /** Binds every control to the held layers' filters, modulation and envelopes. */
    void bindControls();
    void bindFrequencyKnob();
    void showTypeControls();
    void showModulationMode();

    murl::MultiValueTree filterNodes, modulationNodes;
    TypeChooser* tabTypeChooser = nullptr;
    bool typeAllowsFrequency = false, modeAllowsFrequency = false;

    TypeChooser typeChooser { "new combo box" };
    KnobAdapter frequencyKnob { "freq" }, gainKnob { "gain" }, polesKnob { "poles" }, widthKnob { "width" };
    EnvEditorSection envelopeSection;
    juce::Label typeLabel { "new label", "type" };
    murl::FilterPreview preview;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerFilterPane)
};
