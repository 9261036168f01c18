#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The modulation source and target codes as the editor offers them. Every
    menu and combo item of a code c has the id c + modulationItemOffset; a
    chosen id i stands for the code i - modulationItemOffset, and id 0 (no
    choice) stands for none. Message thread.
*/
constexpr int modulationItemOffset = 1000;

/** One menu entry of a code list. */
struct ModulationCodeItem
{
    juce::String text;
    int code = 0;
    bool separatorBefore = false;   ///< a separator line comes before the item
};

/** The MIDI controllers offered as sources (code 100 + controller), in menu order. */
const std::vector<int>& modulationControllerNumbers();

/** The first code of the MIDI controller sources and the last one a rule can hold. */
constexpr int firstControllerSource = 100;
constexpr int lastControllerSource = 228;

/** The source items before the "midi cc" sub-menu, in order; the user knob
    items read "(user) " followed by the knob's name (empty names leave it alone). */
std::vector<ModulationCodeItem> modulationSourceItems (const juce::String& userKnob1Name, const juce::String& userKnob2Name);

/** The target items in menu order; the custom envelope's items are
    `customEnvelopeName` followed by " speed" and " offset". */
std::vector<ModulationCodeItem> modulationTargetItems (const juce::String& customEnvelopeName);

/** What a rule card shows for a stored source: "midi cc #N" for the
    controller codes 100..228, else empty (the combo's own item text). */
juce::String controllerSourceText (int sourceCode);

/** A source combo's tooltip: `lead`, an empty line and one line per source.
    With `closingLineFeeds` two more line feeds follow the list. */
juce::String modulationSourceHelpText (const juce::String& lead, bool closingLineFeeds);

/** Clears the combo's items and fills its menu with the source items and the
    "midi cc" sub-menu; the user knob names come from "mod1name" and
    "mod2name" of `names` (the sampler's "params" node). A later rename does
    not reach a filled combo. */
void fillModulationSourceCombo (juce::ComboBox& combo, juce::ValueTree names);

/** What names the custom envelope in the target items: the component that
    shows the Custom Env page beside the pages offering the targets (the
    sound editor). */
class CustomEnvelopeNaming
{
public:
    virtual ~CustomEnvelopeNaming() = default;

    /** The custom envelope's name as the target items show it. */
    virtual juce::String getCustomEnvelopeName() = 0;
};

/** Appends the target items to `menu`, each enabled, the one of
    `currentTarget` ticked (-1 ticks none). The custom envelope's name comes
    from the nearest CustomEnvelopeNaming above `context`, "mod env" outside
    one. */
void addModulationTargetItems (juce::PopupMenu& menu, juce::Component& context, int currentTarget);

/** The custom envelope's name the target items use for `context`. */
juce::String customEnvelopeNameFor (juce::Component& context);
