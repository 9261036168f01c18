/*
 * Turns modulation codes into menu items and texts. The two item functions return plain lists of
 * text, code and separator flag; the fill and add functions walk those lists and give each item
 * its code plus modulationItemOffset as id. Controller sources are kept apart, as a sub-menu built
 * from a table of numbers. Nothing here remembers what was filled, so a changed name shows up when
 * a menu is built again.
 */
#include "ModulationCodes.h"

#include "state/Identifiers.h"

namespace ids = murl::ids;

namespace
{
/** The fi ligature the filter targets start with. */
juce::String filterPrefix()   { return juce::String::charToString ((juce::juce_wchar) 0xFB01); }
} // namespace

const std::vector<int>& modulationControllerNumbers()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<int> numbers { 1, 2, 4, 7, 8, 10, 11, 12, 13, 64, 70, 71, 72, 73, 75 };
    return numbers;
}

std::vector<ModulationCodeItem> modulationSourceItems (const juce::String& userKnob1Name, const juce::String& userKnob2Name)
{
    // The list order is the menu order, while the codes are what gets stored: items may move, but
    // renumbering one would change the meaning of saved data.
    return { { "none", 0 },
             { "const", 5 },
             { "level abs", 1 },
             { "level rel", 4 },
             { "(user) " + userKnob1Name, 6 },
             { "(user) " + userKnob2Name, 7 },
             { "random/event", 10, true },
             { "random/layer", 11 },
             { "random/param", 12 },
             { "midi pitch", 20, true },
             { "midi pitchbend", 21 } };
}

std::vector<ModulationCodeItem> modulationTargetItems (const juce::String& customEnvelopeName)
{
    const auto fi = filterPrefix();
    return { { "gain", 1 },
             { "pitch", 2 },
             { "panorama", 9 },
             { fi + "lt freq", 3, true },
             { fi + "lt gain", 5 },
             { "filt bw", 4 },
             { "vol env speed", 100, true },
             { "vol env offset", 400 },
             { fi + "lt env speed", 300 },
             { fi + "lt env offset", 600 },
             { customEnvelopeName + " speed", 200 },
             { customEnvelopeName + " offset", 500 } };
}

juce::String controllerSourceText (int sourceCode)
{
    // Both limits are inclusive. Source 174 gives "midi cc #74"; source 5 gives an empty string.
    if (sourceCode < firstControllerSource || sourceCode > lastControllerSource)
        return {};
    return "midi cc #" + juce::String (sourceCode - firstControllerSource);
}

juce::String modulationSourceHelpText (const juce::String& lead, bool closingLineFeeds)
{
    // These lines are not generated from modulationSourceItems, so a change to the items has to be
    // carried over by hand.
    const juce::StringArray entries {
        "**none**: disable this rule",
        "**const**: use a fixed offset on the target",
        "**level abs**: the absolute event level normalized from a range of -60dB to 0dB",
        "**level rel**: the relative level between the two trigger thresholds",
        "**random/event**: a random value that is generated once per event. It is the same for all rules on all layers.",
        "**random/layer**: a random number that is generated once per layer. It is the same for all rules on this layer.",
        "**random/param**: a random value generated separately for each modulated parameter.",
        "**midi pitch**: the incoming midi pitch normalized to a range of 4 octaves. Midi C3 is the center value.",
        "**midi pitchbend**: midi pitch wheel value.",
        "**midi CC#**: some common midi controllers.",
    };
    return lead + "\n\n" + entries.joinIntoString ("\n") + (closingLineFeeds ? "\n\n" : "");
}

void fillModulationSourceCombo (juce::ComboBox& combo, juce::ValueTree names)
{
    combo.clear (juce::dontSendNotification);
    // The items go into the root menu itself because juce::ComboBox has no call of its own for
    // adding a sub-menu.
    auto& menu = *combo.getRootMenu();

    for (const auto& item : modulationSourceItems (names[ids::mod1name].toString(), names[ids::mod2name].toString()))
    {
        if (item.separatorBefore)
            menu.addSeparator();
        // With the offset "none" gets id 1000, since juce::ComboBox reserves id 0 for no
        // selection.
        menu.addItem (item.code + modulationItemOffset, item.text);
    }

    juce::PopupMenu controllers;
    // Controller 7 is source code 107 and so gets id 1107.
    for (const auto number : modulationControllerNumbers())
        controllers.addItem (firstControllerSource + number + modulationItemOffset, "#" + juce::String (number));
    menu.addSubMenu ("midi cc", controllers);
}

juce::String customEnvelopeNameFor (juce::Component& context)
{
    // The search begins at the parent of `context`, so a component not yet placed in its page gets
    // the fallback name.
    if (auto* naming = context.findParentComponentOfClass<CustomEnvelopeNaming>())
        return naming->getCustomEnvelopeName();
    return "mod env";
}

void addModulationTargetItems (juce::PopupMenu& menu, juce::Component& context, int currentTarget)
{
    for (const auto& item : modulationTargetItems (customEnvelopeNameFor (context)))
    {
        if (item.separatorBefore)
            menu.addSeparator();
        menu.addItem (item.code + modulationItemOffset, item.text, true, item.code == currentTarget);
    }
}
