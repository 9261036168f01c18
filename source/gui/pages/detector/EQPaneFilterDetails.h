#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "state/DataTree.h"

#include <memory>



namespace murl
{
class DragLabelVT;
class IconButtonVT;
class PluginEditor;
} // namespace murl

/**
    The settings of the selected side-chain EQ band, shown by the EQ pane in
    place of its general settings: the band's kind, on/off, frequency, gain (or
    tilt), bandwidth and pole count, each only where the kind has it, and
    buttons that delete the band or deselect it. Every control edits the band
    node through the processor's undo manager. The pane follows the band it was
    given; a change of the band's kind shows at the next setFilter.
    Message thread only.
*/
class EQPaneFilterDetails : public juce::Component,
                            public murl::PluginComponent,
                            public juce::Button::Listener
{
public:
    /** Which controls a band kind (its filter type code) shows. */
    struct Controls
    {
        bool frequency, gain, width, poles, evenPoles, deleteButton, gainIsTilt;

        static Controls forTypeCode (unsigned typeCode) noexcept;
        bool operator== (const Controls&) const = default;
    };

    explicit EQPaneFilterDetails (murl::PluginEditor* editor);
    ~EQPaneFilterDetails() override;

    /** Binds every control to `band` (an "eq" > "filters" > "filter" node). */
    void setFilter (const juce::ValueTree& band);

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    //============================================================================== parts, for tests
    juce::ValueTree getFilter() const                  { return band.getTree(); }
    juce::Label& getTypeLabel() noexcept               { return *typeLabel; }
    juce::TextButton& getDeleteButton() noexcept       { return *deleteButton; }
    murl::IconButtonVT& getEnableButton() noexcept     { return *enableButton; }
    murl::IconButtonVT& getDeselectButton() noexcept   { return *deselectButton; }
    murl::DragLabelVT& getFrequencyLabel() noexcept    { return *frequencyLabel; }
    murl::DragLabelVT& getGainLabel() noexcept         { return *gainLabel; }
    murl::DragLabelVT& getWidthLabel() noexcept        { return *widthLabel; }
    murl::DragLabelVT& getPolesLabel() noexcept        { return *polesLabel; }

private:
    murl::DataTree band;
    std::unique_ptr<juce::Label> typeLabel;
    std::unique_ptr<juce::TextButton> deleteButton;
    std::unique_ptr<murl::IconButtonVT> enableButton;
    std::unique_ptr<murl::DragLabelVT> frequencyLabel, gainLabel, widthLabel;
    std::unique_ptr<murl::IconButtonVT> deselectButton;
    std::unique_ptr<murl::DragLabelVT> polesLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQPaneFilterDetails)
};
