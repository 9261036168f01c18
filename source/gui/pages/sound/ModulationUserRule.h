#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "state/MultiValueTree.h"

namespace murl
{
class ParameterRange;
class PluginEditor;
} // namespace murl

/**
    One rule card of the Mod tab: the rule at one index ("modrule" child i
    of "modlist") of every selected layer, edited together. A layer with
    fewer rules holds an invalid entry; the card then shows "..." and
    disabled knobs, and its first source or range edit gives the short lists
    default rules up to this index before the write goes out, so the write
    reaches every layer. Every edit goes through the undo manager. Message
    thread only.
*/
class ModulationUserRule : public juce::Component,
                           public murl::PluginComponent,
                           public murl::MultiValueTree::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener,
                           public juce::Label::Listener
{
public:
    explicit ModulationUserRule (murl::PluginEditor& editor);
    ~ModulationUserRule() override;

    /** Binds the card to the rule nodes at its index (a copy is kept and listened to). */
    void attachToMVT (const murl::MultiValueTree& ruleNodes);

    /** Enables the knobs and names the captions after the shown target and source. */
    void updateControls();

    /** The popup of the menu button: the "target" sub-menu, "duplicate rule"
        and "delete rule". */
    juce::PopupMenu createRuleMenu();

    /** Gives every rule the target `code`; "min" and "max" keep their
        position within the range when the new target's range differs. */
    void changeTarget (int code);

    /** Inserts a copy of each rule node before itself, or removes each rule
        node. The card may be deleted by the first change: neither reads it
        after collecting the nodes. */
    void duplicateRule();
    void deleteRule();

    /** The text a range field shows for a typed or stored list: its
        normalised form, "full" when it holds no numbers. */
    static juce::String rangeFieldText (const juce::String& typed);

    /** A typed or stored list in its normalised form ("0-4,6,8"). */
    static juce::String normaliseRangeText (const juce::String& typed);

    const murl::MultiValueTree& getRules() const noexcept          { return rules; }
    const murl::ParameterRange* getValueRange() const noexcept     { return valueRange; }
    murl::ComboBoxLargeItems& getSourceCombo() noexcept            { return sourceCombo; }
    murl::ComboBoxLargeItems& getTargetCombo() noexcept            { return targetCombo; }
    juce::Label& getTargetCaption() noexcept                       { return targetCaption; }
    juce::Label& getRangeCaption() noexcept                        { return rangeCaption; }
    juce::Label& getRangeField() noexcept                          { return rangeField; }
    juce::Label& getMinCaption() noexcept                          { return minCaption; }
    juce::Label& getMaxCaption() noexcept                          { return maxCaption; }
    murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>& getMinKnob() noexcept   { return minKnob; }
    murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>& getMaxKnob() noexcept   { return maxKnob; }
    murl::IconButtonVT& getMenuButton() noexcept                   { return menuButton; }

    void multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node,
                                        const juce::Identifier& property) override;
    void multiValueTreeWillChange (murl::MultiValueTree& list, const juce::Identifier& property) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void showSource();
    void showTarget();
    void showRange();
    /** The first rule node of the selection that exists (invalid when none). */
    juce::ValueTree firstValidRule() const;

    murl::MultiValueTree rules;
    const murl::ParameterRange* valueRange;

    juce::Label targetCaption { "new label", "target" }, rangeCaption { "new label", "range" };
    juce::Label rangeField { "new label", "1-4" };
    juce::Label minCaption { "new label", "min" }, maxCaption { "new label", "max" };
    murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT> minKnob { juce::String() }, maxKnob { juce::String() };
    juce::Label sourceCaption { "new label", "source" };
    murl::ComboBoxLargeItems sourceCombo { "new combo box" }, targetCombo { "new combo box" };
    murl::IconButtonVT menuButton { "new button" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationUserRule)
};

//==============================================================================
/**
    The strip of rule cards below the Mod tab's fixed settings: card i for
    the i-th rule of the selected layers, as many cards as the longest rule
    list, and an add button after the last. Rebuilt on every rule insertion
    or removal. Message thread only.
*/
class ModulationUserRuleContent : public juce::Component,
                                  public murl::PluginComponent,
                                  public murl::MultiValueTree::Listener,
                                  public juce::Button::Listener
{
public:
    explicit ModulationUserRuleContent (murl::PluginEditor& editor);
    ~ModulationUserRuleContent() override;

    /** Binds the strip to the selected layers' "modlist" nodes and rebuilds it. */
    void attachToMVT (const murl::MultiValueTree& modulationLists);

    /** Appends default rules to every "modlist" holding fewer than `count`
        (a layer without one is skipped); true when a rule was added. */
    bool ensureRuleCount (int count);

    /** The popup of the add button: the header and the target items. */
    juce::PopupMenu createAddMenu();

    /** Appends a rule with target `code` after the longest list, at the
        same index in every layer (shorter lists first get default rules);
        "min" and "max" start at the middle of the target's range. Its card
        is scrolled into view. */
    void addRule (int code);

    /** Scrolls the viewport showing the strip as little as shows card
        `index` whole and, room permitting, what follows it. */
    void scrollCardIntoView (int index);

    /** The largest rule count among the selected layers. */
    int getLongestRuleCount() const;

    void rebuildRules();
    void layoutRules();

    int getNumCards() const noexcept                       { return cards.size(); }
    ModulationUserRule& getCard (int index) noexcept       { return *cards[index]; }
    murl::IconButtonVT& getAddButton() noexcept            { return addButton; }
    /** Whether the paint draws the hint beside the add button. */
    bool showsHint();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree&, const juce::Identifier&) override {}
    void multiValueTreeChildAdded (murl::MultiValueTree& list, juce::ValueTree& parent, juce::ValueTree& child) override;
    void multiValueTreeChildRemoved (murl::MultiValueTree& list, juce::ValueTree& parent, juce::ValueTree& child) override;

private:
    murl::PluginEditor& pluginEditor;
    murl::MultiValueTree modulationLists;
    juce::OwnedArray<ModulationUserRule> cards;
    murl::IconButtonVT addButton { "new button" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationUserRuleContent)
};
