/*
 * Edits the user modulation rules of several selected layers together, as a row of cards in which
 * card i stands for the i-th rule of each layer's list. The state lives in the rule nodes:
 * controls write to them through the undo manager, and the listener callbacks then refresh what is
 * shown. A card handles property changes itself, while the strip handles insertions and removals
 * by binding the cards again by index. Lists may differ in length, so ensureRuleCount fills the
 * short ones before a write that should reach every layer. Such an insertion runs rebuildRules at
 * once, so code that changes the lists first collects the nodes it needs.
 */
#include "ModulationUserRule.h"

#include "gui/pages/envelope/EnvEditorSection.h"
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "ModulationCodes.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "state/Identifiers.h"
#include "state/TextAndNumberHelpers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

#include <set>

namespace ids = murl::ids;

namespace
{
/** Four cards side by side fill the Mod page's width (432 px with their 1 px gaps). */
constexpr int ruleCardWidth = 107, ruleCardHeight = 110;

/** The envelope speed and offset targets, whose rules may be limited to sections. */
bool isEnvelopeTarget (int code)
{
    // Only these exact codes count: 200 passes, 201 does not. updateControls uses the result to
    // show or hide the range field.
    return code == 100 || code == 200 || code == 300 || code == 400 || code == 500 || code == 600;
}

/** The rule a list is filled up with: no source, no target. */
juce::ValueTree createDefaultRule()
{
    // The null undo managers are deliberate: the node is in no list yet, so the later appendChild
    // is the one step to undo. No range is set, and the card then shows "full".
    juce::ValueTree rule (ids::modrule);
    rule.setProperty (ids::source, 0, nullptr);
    rule.setProperty (ids::target, 0, nullptr);
    rule.setProperty (ids::min, 0.0, nullptr);
    rule.setProperty (ids::max, 0.0, nullptr);
    return rule;
}
} // namespace

//============================================================================== a rule card
ModulationUserRule::ModulationUserRule (murl::PluginEditor& editor)
    : murl::PluginComponent (&editor), valueRange (getModulationTargetRange (0, true))
{
    targetCaption.setFont (murl::makeFont (15.0f));
    targetCaption.setTooltip ("The target of this modulation rule.");
    addAndMakeVisible (targetCaption);

    const juce::String rangeTip ("Envelope modulations can be filtered by section/breakpoint index. ");
    const juce::String rangeExample ("Enter range filters like 0-4, 6, 8 to limit modulation to certain parts of an envelope.");
    rangeCaption.setFont (murl::lunokaFont13());
    rangeCaption.setTooltip (rangeTip + rangeExample);
    // Placed once here, since resized() leaves this caption alone.
    rangeCaption.setBounds (-4, 14, 40, 16);
    addAndMakeVisible (rangeCaption);

    rangeField.setFont (murl::lunokaFont13());
    rangeField.setJustificationType (juce::Justification::centredLeft);
    // One click opens the editor. The last argument, false, means that losing the focus keeps the
    // typed text instead of discarding it.
    rangeField.setEditable (true, true, false);
    rangeField.setTooltip (rangeTip + "\n" + rangeExample
                           + "\nIn the envelope editors these numbers can be showed using a button below the envelope graph.");
    rangeField.addListener (this);
    addAndMakeVisible (rangeField);

    for (auto* caption : { &minCaption, &maxCaption, &sourceCaption })
    {
        caption->setFont (murl::lunokaFont13());
        caption->setJustificationType (juce::Justification::centred);
        caption->setBorderSize ({});   // "source" needs the whole 42 px
        addAndMakeVisible (*caption);
    }

    minKnob.setTooltip ("The target value at minimum source value.");
    maxKnob.setTooltip ("The target value at maximum source value.");
    for (auto* knob : { &minKnob, &maxKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }

    sourceCombo.setTooltip (modulationSourceHelpText ("The modulation source to use for this modulation rule. ", true));
    sourceCombo.setTextWhenNothingSelected ("(empty)");
    sourceCombo.popupUpwards = true;
    sourceCombo.addListener (this);
    // This combo has no listener. It turns a target code into its text for targetCaption, and the
    // target itself is changed through the menu.
    targetCombo.setTextWhenNothingSelected ("(empty)");
    for (auto* combo : { &sourceCombo, &targetCombo })
    {
        combo->setEditableText (false);
        combo->setJustificationType (juce::Justification::centred);
        combo->setWantsKeyboardFocus (false);
        combo->setTextWhenNoChoicesAvailable ("(no choices)");
        addAndMakeVisible (*combo);
    }

    menuButton.setTooltip ("Click to open a menu that allows to change the target or duplicate/delete this modulation rule.");
    menuButton.setImages (murl::createMenuIcon (getSchemeColour (ids::buttoncontent)).get());
    menuButton.addListener (this);
    addAndMakeVisible (menuButton);

    // Set after the children are configured, because the size change runs resized(), which places
    // them.
    setSize (ruleCardWidth, ruleCardHeight);
    applySchemeColours (*this);
}

ModulationUserRule::~ModulationUserRule()
{
    rules.removeListener (this);
    sourceCombo.removeListener (this);
    rangeField.removeListener (this);
    menuButton.removeListener (this);
}

juce::String ModulationUserRule::normaliseRangeText (const juce::String& typed)
{
    // The set sorts the numbers and drops duplicates, so "6, 0-4, 6" becomes 0, 1, 2, 3, 4, 6 and
    // is written as "0-4,6".
    std::set<int> numbers;
    murl::parseNumberList (typed, numbers);
    return murl::formatNumberList (numbers);
}

juce::String ModulationUserRule::rangeFieldText (const juce::String& typed)
{
    // "full" is display text only. labelTextChanged stores the normalised list, which is empty in
    // that case.
    const auto text = normaliseRangeText (typed);
    return text.isEmpty() ? juce::String ("full") : text;
}

juce::ValueTree ModulationUserRule::firstValidRule() const
{
    // Entries of layers with fewer rules are invalid and skipped. Any valid entry will do for
    // finding this card's index, as all of them sit at the same one.
    for (int i = 0; i < rules.size(); ++i)
        if (auto rule = rules.getTree (i); rule.isValid())
            return rule;
    return {};
}

//============================================================================== binding and showing
void ModulationUserRule::attachToMVT (const murl::MultiValueTree& ruleNodes)
{
    rules = ruleNodes;   // keeps this card as listener
    rules.addListener (this);

    // A card is bound again on each rebuild, so the old items go first to avoid doubling them.
    targetCombo.clear (juce::dontSendNotification);
    addModulationTargetItems (*targetCombo.getRootMenu(), targetCombo, -1);
    fillModulationSourceCombo (sourceCombo, getDataGrandchild (ids::sampler, ids::params));

    // The order matters: showSource runs updateControls with the range held so far, then
    // showTarget sets valueRange for a shared target and runs it again, leaving the knobs on the
    // newly bound rules' range.
    showSource();
    showTarget();
    showRange();
}

void ModulationUserRule::multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree&, const juce::Identifier& property)
{
    // "min" and "max" need no branch, because the knobs are attached to those properties
    // themselves.
    if (property == ids::source)
        showSource();
    else if (property == ids::target)
        showTarget();
    else if (property == ids::range)
        showRange();
}

void ModulationUserRule::showSource()
{
    auto mixed = false;
    // Item ids are the code plus modulationItemOffset, which comboBoxChanged subtracts again.
    // Differing layers show "...", and a controller source is shown by its text instead of by an
    // item id. None of these updates notifies, so showing a value does not write it back.
    const auto source = (int) rules.getProperty (ids::source, mixed);

    if (mixed)
        sourceCombo.setText ("...", juce::dontSendNotification);
    else if (const auto controller = controllerSourceText (source); controller.isNotEmpty())
        sourceCombo.setText (controller, juce::dontSendNotification);
    else
        sourceCombo.setSelectedId (source + modulationItemOffset, juce::dontSendNotification);

    updateControls();
}

void ModulationUserRule::showTarget()
{
    auto mixed = false;
    const auto target = (int) rules.getProperty (ids::target, mixed);

    if (mixed)
    {
        targetCombo.setText ("...", juce::dontSendNotification);
    }
    else
    {
        targetCombo.setSelectedId (target + modulationItemOffset, juce::dontSendNotification);
        // valueRange must be set before updateControls, which attaches both knobs with it. With
        // mixed targets no single range applies, so the previous one is kept.
        valueRange = getModulationTargetRange (target, true);
        updateControls();
    }

    // The caption copies the combo's text, so it has to come after either branch has set it.
    targetCaption.setText (targetCombo.getText(), juce::dontSendNotification);
}

void ModulationUserRule::showRange()
{
    auto mixed = false;
    const auto range = rules.getProperty (ids::range, mixed).toString();
    // Set without notification, otherwise showing the stored list would call labelTextChanged and
    // write it again.
    rangeField.setText (mixed ? juce::String ("...") : rangeFieldText (range), juce::dontSendNotification);
}

void ModulationUserRule::updateControls()
{
    auto targetMixed = false, sourceMixed = false;
    const auto target = (int) rules.getProperty (ids::target, targetMixed);
    const auto source = (int) rules.getProperty (ids::source, sourceMixed);

    // All three start false, so mixed targets leave both knobs disabled and the range field
    // hidden.
    auto active = false, envelope = false, constant = false;
    if (! targetMixed)
    {
        // The knobs are attached only when the layers agree on a target, since one knob can show
        // only one range. The range may be null, so the arc origin is set only when there is one.
        auto* undoManager = getUndoManager();
        minKnob.attachToMVT (rules, ids::min, valueRange, undoManager);
        maxKnob.attachToMVT (rules, ids::max, valueRange, undoManager);
        if (valueRange != nullptr)
        {
            minKnob.setArcOriginFromRange (*valueRange);
            maxKnob.setArcOriginFromRange (*valueRange);
        }
        active = target != 0;
        envelope = isEnvelopeTarget (target);
    }
    // Differing sources leave `active` as the target set it: two layers with target 100 and
    // sources 1 and 5 keep their knobs enabled, with "min" and "max" both shown.
    if (! sourceMixed)
    {
        active = active && source != 0;
        constant = source == 5;
    }

    minKnob.setEnabled (active);
    minCaption.setText (constant ? "offset" : "min", juce::dontSendNotification);
    // A constant source has one value, the offset: no maximum to set.
    maxKnob.setEnabled (active);
    // This must come before resized(), which reads the maximum knob's visibility to decide where
    // the minimum knob goes.
    maxKnob.setVisible (! constant);
    maxCaption.setVisible (! constant);
    resized();
    rangeCaption.setVisible (envelope);
    rangeField.setVisible (envelope);
}

//============================================================================== edits
void ModulationUserRule::multiValueTreeWillChange (murl::MultiValueTree&, const juce::Identifier&)
{
    // Some selected layer lacks this rule: give the short lists default rules
    // up to this index. The strip rebuilds on the insertions and binds this
    // card again, so the write that announced itself goes to every layer.
    const auto rule = firstValidRule();
    // Outside a strip there is nothing to fill. Otherwise the count is this card's index plus one:
    // for index 2 and lists of 3 and 1 rules it is 3, and the second list gets two default rules.
    auto* strip = findParentComponentOfClass<ModulationUserRuleContent>();
    if (rule.isValid() && strip != nullptr)
        strip->ensureRuleCount (rule.getParent().indexOf (rule) + 1);
}

void ModulationUserRule::comboBoxChanged (juce::ComboBox* combo)
{
    // Id 0 means that no item is selected, as when the combo shows free text such as "...". Going
    // on would subtract the offset from it and store a code that stands for no item.
    if (combo != &sourceCombo || sourceCombo.getSelectedId() == 0)
        return;

    rules.setProperty (ids::source, sourceCombo.getSelectedId() - modulationItemOffset, getUndoManager());
}

void ModulationUserRule::labelTextChanged (juce::Label* label)
{
    if (label != &rangeField)
        return;

    // The normalised list is stored instead of the typed text, so equal selections are stored
    // alike however they were typed.
    rules.setProperty (ids::range, normaliseRangeText (rangeField.getText()), getUndoManager());
    showRange();   // also when the stored list was the same
}

juce::PopupMenu ModulationUserRule::createRuleMenu()
{
    auto mixed = false;
    const auto target = (int) rules.getProperty (ids::target, mixed);

    juce::PopupMenu targets;
    // With mixed targets, -1 is passed because there is no common current target.
    addModulationTargetItems (targets, *this, mixed ? -1 : target);

    juce::PopupMenu menu;
    menu.addSubMenu ("target", targets);
    // The menu is shown asynchronously and a rebuild may delete the card before an item is chosen.
    // The safe pointer is then null and the choice does nothing.
    juce::Component::SafePointer<ModulationUserRule> card (this);
    murl::PopupMenuCallback::addItem (menu, "duplicate rule", [card] { if (card != nullptr) card->duplicateRule(); });
    murl::PopupMenuCallback::addItem (menu, "delete rule", [card] { if (card != nullptr) card->deleteRule(); });
    return menu;
}

void ModulationUserRule::buttonClicked (juce::Button* button)
{
    if (button != &menuButton)
        return;

    juce::Component::SafePointer<ModulationUserRule> card (this);
    createRuleMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                    [card] (int result)
                                    {
                                        // JUCE reports 0 for a dismissed menu. Target items start
                                        // at modulationItemOffset, so smaller results are not
                                        // target codes and are ignored here.
                                        if (card != nullptr && result >= modulationItemOffset)
                                            card->changeTarget (result - modulationItemOffset);
                                    });
}

void ModulationUserRule::changeTarget (int code)
{
    // The index is needed to fill the short lists, and without a valid rule there is neither an
    // index nor anything to change.
    const auto first = firstValidRule();
    if (! first.isValid())
        return;

    // Completing short lists rebinds this card to the completed selection.
    if (auto* strip = findParentComponentOfClass<ModulationUserRuleContent>())
        strip->ensureRuleCount (first.getParent().indexOf (first) + 1);

    // Filling only lengthens lists, so the rebuild it causes removes no card and this one can go
    // on with its newly bound rules.
    auto* undoManager = getUndoManager();
    // Both values are converted before the target is written, because each rule's old range is
    // looked up from the target it still holds. For a code without a range the values stay as they
    // are and only the target changes.
    if (const auto* newRange = getModulationTargetRange (code, true))
    {
        for (int i = 0; i < rules.size(); ++i)
        {
            auto rule = rules.getTree (i);
            if (! rule.isValid())
                continue;

            // Looked up per rule, as the layers may have different targets. The same range object
            // means the values already fit. Otherwise a minimum a quarter of the way up the old
            // range ends a quarter of the way up the new one.
            const auto* oldRange = getModulationTargetRange ((int) rule[ids::target], true);
            if (oldRange == nullptr || oldRange == newRange)
                continue;

            for (const auto& property : { ids::min, ids::max })
                rule.setProperty (property, EnvEditorSection::convertAmount ((double) rule[property], *oldRange, *newRange), undoManager);
        }
    }

    // Written last, and to all layers. The property callback then reaches showTarget, which moves
    // the knobs to the new range.
    rules.setProperty (ids::target, code, undoManager);
}

void ModulationUserRule::duplicateRule()
{
    // The nodes are reference-counted handles, so they stay usable while the first insertion
    // rebuilds the strip and binds `rules` anew. Looping over `rules` itself would have it change
    // underneath the loop.
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < rules.size(); ++i)
        if (auto rule = rules.getTree (i); rule.isValid())
            nodes.push_back (rule);

    // Fetched before the first change, since afterwards the loop must not depend on the card.
    auto* undoManager = getUndoManager();
    for (auto& rule : nodes)
    {
        auto list = rule.getParent();
        // Inserting at the rule's own index puts the copy in front: a rule at index 2 gets its
        // copy at 2 and moves to 3 itself.
        list.addChild (rule.createCopy(), list.indexOf (rule), undoManager);
    }
}

void ModulationUserRule::deleteRule()
{
    // Collected first, as this card may not survive the loop. With two layers of three rules, the
    // first removal leaves the longest list at 3, but the second brings it to 2, and rebuildRules
    // then deletes the last card, which may be this one.
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < rules.size(); ++i)
        if (auto rule = rules.getTree (i); rule.isValid())
            nodes.push_back (rule);

    auto* undoManager = getUndoManager();
    for (auto& rule : nodes)
        rule.getParent().removeChild (rule, undoManager);
}

//============================================================================== layout
void ModulationUserRule::resized()
{
    // Halves are whole pixels: at width 107, w / 2 is 53, so the two knobs start at 4 and 60, and
    // a lone one at 32, each 42 wide.
    const auto w = getWidth(), h = getHeight();
    targetCaption.setBounds (-3, 2, w, 15);
    rangeField.setBounds (28, 15, w - 33, 14);
    // A lone offset knob sits in the middle.
    const auto minX = maxKnob.isVisible() ? w / 2 - 49 : w / 2 - 21;
    minCaption.setBounds (minX, 29, 42, 12);
    maxCaption.setBounds (w / 2 + 7, 29, 42, 12);
    // The knobs start at 38, three pixels above the lower edge of their captions, which end at 41.
    minKnob.setBounds (minX, 38, 42, 42);
    maxKnob.setBounds (w / 2 + 7, 38, 42, 42);
    sourceCaption.setBounds (w / 2 - 21, h - 32, 42, 12);
    sourceCombo.setBounds (2, h - 18, w - 4, 16);
    // Lies above the card's top edge, from -18 to -2, and is therefore clipped away. Only its text
    // is used.
    targetCombo.setBounds (2, -18, w - 4, 16);
    menuButton.setBounds (w - 18, 2, 16, 16);
}

void ModulationUserRule::paint (juce::Graphics& g)
{
    g.fillAll (getSchemeColour (ids::backgroundtop));
}

//============================================================================== the strip
ModulationUserRuleContent::ModulationUserRuleContent (murl::PluginEditor& editor)
    : murl::PluginComponent (&editor), pluginEditor (editor)
{
    addButton.setTooltip ("Click to add a modulation rule.");
    addButton.setButtonText ("+");
    // The cast selects the 0 to 255 alpha overload, so 64 makes the plus about a quarter opaque.
    // The other overload takes a float from 0 to 1.
    addButton.setImages (murl::createPlusIcon (getSchemeColour (ids::buttoncontent).withAlpha ((juce::uint8) 64)).get());
    addButton.setImageMargin (6.5f);   // the 13 px plus at its own size in the 32 px button
    addButton.setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtop));
    addButton.addListener (this);
    addAndMakeVisible (addButton);
    // Runs resized() and so layoutRules(). There is no parent yet, so this width stands until a
    // later layout finds one.
    setSize (428, 110);
}

ModulationUserRuleContent::~ModulationUserRuleContent()
{
    modulationLists.removeListener (this);
    addButton.removeListener (this);
}

void ModulationUserRuleContent::attachToMVT (const murl::MultiValueTree& lists)
{
    modulationLists = lists;   // keeps this strip as listener
    modulationLists.addListener (this);
    rebuildRules();
}

int ModulationUserRuleContent::getLongestRuleCount() const
{
    // A layer without a list gives an invalid tree, which has no children and so counts as 0. An
    // empty selection gives 0 as well.
    auto longest = 0;
    for (int i = 0; i < modulationLists.size(); ++i)
        longest = std::max (longest, modulationLists.getTree (i).getNumChildren());
    return longest;
}

bool ModulationUserRuleContent::ensureRuleCount (int count)
{
    // The lists are collected first: each insertion rebuilds the strip and
    // may bind it again.
    std::vector<juce::ValueTree> lists;
    // Invalid lists must be left out: they report 0 children and cannot take any, so the filling
    // loop below would not end on one.
    for (int i = 0; i < modulationLists.size(); ++i)
        if (auto list = modulationLists.getTree (i); list.isValid())
            lists.push_back (list);

    auto* undoManager = getUndoManager();
    auto added = false;
    for (auto& list : lists)
    {
        // The length is read anew each time round, so a list that is already long enough gets
        // nothing and repeated calls are harmless. With count 4, a list of 3 gets one rule and a
        // list of 1 gets three.
        while (list.getNumChildren() < count)
        {
            list.appendChild (createDefaultRule(), undoManager);
            added = true;
        }
    }
    return added;
}

void ModulationUserRuleContent::rebuildRules()
{
    const auto count = getLongestRuleCount();

    // Cards stand for positions, not for particular rules, so the surplus goes from the end
    // whichever rule was removed. The array owns the cards and deletes them here.
    while (cards.size() > count)
        cards.removeLast();

    while (cards.size() < count)
    {
        auto* card = cards.add (new ModulationUserRule (pluginEditor));
        addAndMakeVisible (card);
        card->addMouseListener (this, true);
    }

    // All cards are bound again, new or not, because an insertion or removal in the middle shifts
    // the rules behind it to other indices.
    for (int i = 0; i < count; ++i)
        cards[i]->attachToMVT (modulationLists.getChild (i));

    layoutRules();
    repaint();
}

void ModulationUserRuleContent::layoutRules()
{
    // Each card takes 107 px and a 1 px gap. Four cards bring x to 432, the button to 440 and its
    // right edge to 472, so the strip becomes at least 480 wide. Without cards the button sits at
    // 8.
    auto x = 0;
    for (auto* card : cards)
    {
        card->setTopLeftPosition (x, 0);
        x += card->getWidth() + 1;
    }

    addButton.setTopLeftPosition (x + 8, addButton.getY());

    // The strip fills its parent when the cards need less room. setSize may call resized() and so
    // this method again, but the second pass arrives at the same size, which triggers no further
    // call.
    if (auto* parent = getParentComponent())
        setSize (std::max (parent->getWidth(), addButton.getRight() + 8), getHeight());
}

void ModulationUserRuleContent::resized()
{
    // Sets the size and the vertical place, 39 at height 110. The x of 8 is provisional, as
    // layoutRules moves the button behind the last card.
    addButton.setBounds (8, getHeight() / 2 - 16, 32, 32);
    layoutRules();
}

bool ModulationUserRuleContent::showsHint()
{
    // The hint needs every selected list to be empty. A missing display setting reads as false and
    // hides it.
    return getLongestRuleCount() == 0 && (bool) getDataChild (ids::globalparams)[ids::showdisplayhints];
}

void ModulationUserRuleContent::paint (juce::Graphics& g)
{
    g.fillAll (getSchemeColour (ids::backgroundbottom));

    if (! showsHint())
        return;

    // The stand-in typeface has no left-arrow glyph: the arrow is drawn.
    const auto colour = getSchemeColour (ids::backgroundtop);
    // The hint is drawn only when there are no rules, so the button ends at 40 and this area
    // starts at 43.
    const juce::Rectangle<int> area (addButton.getRight() + 3, getHeight() / 2 - 9, 200, 16);
    const auto arrowY = (float) area.getCentreY();
    g.setColour (colour);
    // The line runs from right to left because drawArrow puts the head at its end, which then
    // points at the button. The text below starts 12 px in to stay clear of it.
    g.drawArrow ({ (float) area.getX() + 11.0f, arrowY, (float) area.getX() + 1.0f, arrowY }, 1.5f, 7.0f, 5.0f);
    g.setFont (murl::lunokaFont13());
    g.drawFittedText (" click to add modulation rule", area.withTrimmedLeft (12), juce::Justification::centredLeft, 1);
}

juce::PopupMenu ModulationUserRuleContent::createAddMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add Modulation Target");
    addModulationTargetItems (menu, addButton, -1);
    return menu;
}

void ModulationUserRuleContent::buttonClicked (juce::Button* button)
{
    if (button != &addButton)
        return;

    // Combines the button's x with the strip's top edge, in screen coordinates as the target area
    // requires.
    const auto screenPoint = localPointToGlobal (juce::Point<int> (addButton.getX(), 0));
    juce::Component::SafePointer<ModulationUserRuleContent> strip (this);
    // The button as target gives the menu the editor's scale; the area opens it at the button's left edge.
    createAddMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton)
                                       .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 }),
                                   [strip] (int result)
                                   {
                                       // The strip may be gone when the menu closes, and a
                                       // dismissed menu gives 0. Neither case may reach addRule.
                                       if (strip != nullptr && result >= modulationItemOffset)
                                           strip->addRule (result - modulationItemOffset);
                                   });
}

void ModulationUserRuleContent::addRule (int code)
{
    // A code without a range adds nothing, since there would be no middle to start from. The check
    // comes before the lists are touched.
    const auto* range = getModulationTargetRange (code, true);
    if (range == nullptr)
        return;

    // Taken before filling, as it becomes the new rule's index. With lists of 3 and 1 rules it is
    // 3, and both lists are then filled to 4.
    const auto index = getLongestRuleCount();
    ensureRuleCount (index + 1);

    auto newRules = modulationLists.getChild (index);
    auto* undoManager = getUndoManager();
    // The middle is a position within the range, so on a range that is not linear it need not be
    // the average of its ends. With both values equal, the rule has no span until one of them is
    // edited.
    const auto middle = (double) range->convertFrom0to1 (0.5f);
    // The target goes first, so the card's knobs have the new range when the two values arrive.
    // The source stays 0, which keeps the knobs disabled until one is chosen.
    newRules.setProperty (ids::target, code, undoManager);
    newRules.setProperty (ids::min, middle, undoManager);
    newRules.setProperty (ids::max, middle, undoManager);
    // Possible only now, because the insertions above created the card and laid it out.
    scrollCardIntoView (index);
}

void ModulationUserRuleContent::scrollCardIntoView (int index)
{
    // Nothing to scroll when the strip is in no viewport or no card has this index.
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr || ! juce::isPositiveAndBelow (index, cards.size()))
        return;

    // The card and, where the view has room, what follows it (the add button).
    const auto card = cards[index]->getBounds();
    // Example with a 432 px view at 0 and five cards in a 588 px strip: card 4 starts at 432,
    // wantedRight is min(588, 864) = 588, and the view moves to 156, showing the card and the add
    // button. The outer minimum keeps the card's left edge visible, so card 0 brings the view back
    // to 0.
    const auto viewWidth = viewport->getViewWidth();
    const auto wantedRight = std::min (getWidth(), card.getX() + viewWidth);
    const auto x = std::min (card.getX(), std::max (viewport->getViewPositionX(), wantedRight - viewWidth));
    viewport->setViewPosition (x, viewport->getViewPositionY());
}

void ModulationUserRuleContent::multiValueTreeChildAdded (murl::MultiValueTree&, juce::ValueTree&, juce::ValueTree&)
{
    // One insertion step may reach several layers, and each added node rebuilds the strip by
    // itself, so the card count is right in between too.
    rebuildRules();
}

void ModulationUserRuleContent::multiValueTreeChildRemoved (murl::MultiValueTree&, juce::ValueTree&, juce::ValueTree&)
{
    // A card goes only when the longest list shrinks. Until then the remaining cards are just
    // bound again to the shifted rules.
    rebuildRules();
}
