/*
 * Shows about texts and links on the left and the plugin-wide preferences on the right, with the
 * "globalparams" node as the one store of the settings. Toggles and storage buttons are attached
 * to their properties directly. The three combo boxes make a round trip instead: a property change
 * sets the box's text, the box notifies later, and comboBoxChanged() writes the parsed value back.
 * The trip ends by itself, because storing an equal value causes no further change. The list of
 * colour schemes is read from disk when the pane's visibility changes.
 */
#include "GlobalSettingsPane.h"

#include <cmath>

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/pages/shell/WebAddresses.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/RadioButtonGroupVT.h"
#include "gui/widgets/popups/DesktopOpenerAlert.h"
#include "processor/DataFolder.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/TextAndNumberHelpers.h"

namespace ids = murl::ids;

namespace
{
// Limits for typed numbers: the scale in percent and the redraws per second. parseSettingNumber()
// applies them before a value reaches the settings node.
constexpr double lowestScale = 25.0, highestScale = 500.0, lowestRate = 1.0, highestRate = 250.0;

const char* const aboutLines = "\nDrum trigger and replacement\n\n"
                               "Copyright Brumvale\nAll rights reserved.";

// Changes the texts in place and keeps the item ids, so a selection made by id stays valid.
void replaceBlanksWithThinSpaces (juce::ComboBox& box)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        box.changeItemText (box.getItemId (i), box.getItemText (i).replace (" ", murl::thinSpace()));
}
} // namespace

GlobalSettingsPane::GlobalSettingsPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    closeButton = std::make_unique<murl::IconButtonVT> ("new button");
    aboutLabel = std::make_unique<juce::Label> ("new label");
    storageButtons = std::make_unique<murl::RadioButtonGroupVT> (&editor);
    tooltipsToggle = std::make_unique<juce::ToggleButton> ("tooltips");
    updateCheckButton = std::make_unique<juce::TextButton> ("new button");
    manualButton = std::make_unique<juce::TextButton> ("new button");
    sectionLabel = std::make_unique<juce::Label> ("new label", "GLOBAL");
    selectNewLayersToggle = std::make_unique<juce::ToggleButton> ("select new layers");
    versionLabel = std::make_unique<juce::Label> ("new label", juce::String ("Brumvale Drumvex3 ") + murl::PluginProcessor::pluginVersion);
    websiteButton = std::make_unique<juce::TextButton> ("new button");
    storageLabel = std::make_unique<juce::Label> ("new label", "default sample storage");
    scaleBox = std::make_unique<murl::ComboBoxLargeItems> ("new combo box");
    scaleLabel = std::make_unique<juce::Label> ("new label", "gui scale");
    rateBox = std::make_unique<murl::ComboBoxLargeItems> ("new combo box");
    rateLabel = std::make_unique<juce::Label> ("new label", "redraw rate");
    schemeBox = std::make_unique<murl::ComboBoxLargeItems> ("new combo box");
    schemeLabel = std::make_unique<juce::Label> ("new label", "color scheme");
    presetSwitchTailsToggle = std::make_unique<juce::ToggleButton> ("preset switch tails");
    dataHintsToggle = std::make_unique<juce::ToggleButton> ("data hints");

    // Fetched before the attachments below, which tie the controls to this node.
    globalParams = getDataChild (ids::globalparams);
    auto* undoManager = getUndoManager();

    closeButton->setImages (murl::createCloseIcon (getSchemeColour (ids::buttoncontent)).get());
    closeButton->setImageMargin (1.0f);
    closeButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton->setTooltip ("Close the info/preferences dialog.");

    aboutLabel->setText (editor.getBuildDescription() + "\n" + aboutLines, juce::dontSendNotification);
    aboutLabel->setFont (murl::makeFont (15.0f));
    aboutLabel->setJustificationType (juce::Justification::centredTop);
    aboutLabel->setColour (juce::Label::textColourId, getSchemeColour (ids::buttoncontent));

    storageButtons->attachWithParamRange (0.0f, globalParams, ids::defaultstorage, &storageRange, undoManager);
    storageButtons->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtopmost));
    storageButtons->setColour (juce::TextButton::textColourOnId, getSchemeColour (ids::buttoncontent));
    storageButtons->setColour (juce::TextButton::textColourOffId, getSchemeColour (ids::buttoncontent));
    storageButtons->setTooltip ("Choose how newly loaded sample files get stored initially.\n");
    storageButtons->getButton (0)->setTooltip ("Save the waveform data inside presets/songs. This will make preset/song files larger, but samples cannot be lost and easily be loaded on other machines as everything is contained in the preset.");
    storageButtons->getButton (1)->setTooltip ("Just store the local file system path of the added files. This makes presets/songs smaller and no space gets wasted from using the same sample multiple times.");

    // Each toggle with the property it edits and its tooltip; a new on/off setting needs a row
    // here, and its own place in the layout.
    const std::tuple<juce::ToggleButton*, juce::Identifier, const char*> toggles[] {
        { tooltipsToggle.get(), ids::tooltips, "When enabled, tooltips are displayed for most controls if the mouse keeps hovering over them for a while." },
        { selectNewLayersToggle.get(), ids::selectsamplesonload, "When new sound layers are created, select them right after creation/loading of a sample." },
        { presetSwitchTailsToggle.get(), ids::presetswitchtails, "If enabled, already triggered sounds play to their ends when a new preset is loaded. \n**Note:** This uses more CPU and memory during switches." },
        { dataHintsToggle.get(), ids::showdisplayhints, "Display hints on displays on how to create content if there is none." }
    };
    for (const auto& [toggle, property, tooltip] : toggles)
    {
        // Changes only the component's name; the visible text is the one given to the constructor.
        toggle->setName ("new toggle button");
        toggle->setTooltip (tooltip);
        toggle->setColour (juce::ToggleButton::textColourId, getSchemeColour (ids::textmain));
        toggle->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtopmost));
        // The toggle now shares its state with the property: a click is stored through the undo
        // manager, and a change from elsewhere, such as an undo, moves the toggle. That is why
        // valueTreePropertyChanged() has no branch for these four.
        toggle->getToggleStateValue().referTo (globalParams.getPropertyAsValue (property, undoManager));
    }

    const std::tuple<juce::TextButton*, const char*, const char*> links[] {
        { updateCheckButton.get(), "update check..", "Launch your default browser to check online whether a new version is online and list the improvements of newer versions." },
        { manualButton.get(), "view manual..", "Opens your default pdf reader application and loads the Drumvex3 manual." },
        { websiteButton.get(), "Brumvale website..", "Displays the Brumvale home page in your default browser." }
    };
    for (const auto& [button, text, tooltip] : links)
    {
        // Replaces the "new button" text from the constructor, which would otherwise show.
        button->setButtonText (text);
        button->setTooltip (tooltip);
        button->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtop));
        button->setColour (juce::TextButton::textColourOnId, getSchemeColour (ids::textmain));
        button->setColour (juce::TextButton::textColourOffId, getSchemeColour (ids::textmain));
    }

    versionLabel->setFont (murl::makeFont (18.0f, juce::Font::bold));
    versionLabel->setJustificationType (juce::Justification::centred);
    versionLabel->setColour (juce::Label::textColourId, getSchemeColour (ids::buttoncontent));

    sectionLabel->setFont (murl::makeFont (15.0f).withExtraKerningFactor (0.03f));
    sectionLabel->setJustificationType (juce::Justification::centredLeft);
    storageLabel->setFont (murl::makeFont (15.0f));
    storageLabel->setJustificationType (juce::Justification::centred);
    storageLabel->setTooltip ("Choose how newly loaded waveform data gets stored initially.");
    for (auto* label : { sectionLabel.get(), storageLabel.get(), scaleLabel.get(), rateLabel.get(), schemeLabel.get() })
        label->setColour (juce::Label::textColourId, getSchemeColour (ids::textmain));

    // The third column is only the text a box shows while it has no selection and no text; it does
    // not set the property.
    const std::tuple<murl::ComboBoxLargeItems*, juce::Label*, const char*, const char*> boxes[] {
        { scaleBox.get(), scaleLabel.get(), "100 %", "The scale at which to draw the user interface. On windows, tweaking this setting helps to work around scaling problems in various hosts. Changing the scale might lead to a bad window size. In that case reopen the plugin editor window. " },
        { rateBox.get(), rateLabel.get(), "20", "The number of interface redraws per second. A slow computer might not be able to reach high rates. High refresh rates will only work well with small host audio buffer sizes." },
        { schemeBox.get(), schemeLabel.get(), "Bright", "Choose from the included color schemes. Custom schemes can be created by editing/renaming the xml scheme files inside the Drumvex3 data folder." }
    };
    for (const auto& [box, label, nothingSelected, tooltip] : boxes)
    {
        // Scale and rate accept typed numbers, so their text has to be parsed and clamped. The
        // scheme can only be picked from the list, so its text is stored as it is.
        box->setEditableText (box != schemeBox.get());
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected (juce::String (nothingSelected).replace (" ", murl::thinSpace()));
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->setTooltip (tooltip);
        box->setColour (juce::ComboBox::textColourId, getSchemeColour (ids::buttoncontent));
        box->setColour (juce::ComboBox::backgroundColourId, getSchemeColour (ids::backgroundtopmost));
        box->setColour (juce::ComboBox::arrowColourId, getSchemeColour (ids::buttoncontent));
        box->addListener (this);
        label->setFont (murl::makeFont (15.0f));
        label->setJustificationType (juce::Justification::centredRight);
        label->setTooltip (tooltip);
    }
    // Ids start at 1 because a combo box keeps 0 for "nothing selected".
    scaleBox->addItemList ({ "50 %", "75 %", "100 %", "125 %", "150 %", "200 %" }, 1);
    rateBox->addItemList ({ "20", "30", "60" }, 1);
    // setText() selects an item only when the texts are equal, and scaleText() writes a thin space
    // before the percent sign. With an ordinary blank in the items, a stored 100 would show as
    // free text and the "100 %" item would not be ticked. The rate items hold no blanks and stay
    // as they are.
    replaceBlanksWithThinSpaces (*scaleBox);
    replaceBlanksWithThinSpaces (*rateBox);
    // Starting entries only; fillSchemeBox() clears them and lists the files it finds.
    schemeBox->addItemList ({ "Bright", "Dark" }, 1);

    for (auto* label : { aboutLabel.get(), sectionLabel.get(), versionLabel.get(), storageLabel.get(), scaleLabel.get(),
                         rateLabel.get(), schemeLabel.get() })
        label->setEditable (false, false, false);

    // The casts give the list one element type. The toggles are absent because their shared values
    // need no click handler.
    for (auto* button : { static_cast<juce::Button*> (closeButton.get()), static_cast<juce::Button*> (updateCheckButton.get()),
                          static_cast<juce::Button*> (manualButton.get()), static_cast<juce::Button*> (websiteButton.get()) })
        button->addListener (this);

    for (juce::Component* c : { static_cast<juce::Component*> (closeButton.get()), static_cast<juce::Component*> (aboutLabel.get()),
                                static_cast<juce::Component*> (storageButtons.get()), static_cast<juce::Component*> (tooltipsToggle.get()),
                                static_cast<juce::Component*> (updateCheckButton.get()), static_cast<juce::Component*> (manualButton.get()),
                                static_cast<juce::Component*> (sectionLabel.get()), static_cast<juce::Component*> (selectNewLayersToggle.get()),
                                static_cast<juce::Component*> (versionLabel.get()), static_cast<juce::Component*> (websiteButton.get()),
                                static_cast<juce::Component*> (storageLabel.get()), static_cast<juce::Component*> (scaleBox.get()),
                                static_cast<juce::Component*> (scaleLabel.get()), static_cast<juce::Component*> (rateBox.get()),
                                static_cast<juce::Component*> (rateLabel.get()), static_cast<juce::Component*> (schemeBox.get()),
                                static_cast<juce::Component*> (schemeLabel.get()), static_cast<juce::Component*> (presetSwitchTailsToggle.get()),
                                static_cast<juce::Component*> (dataHintsToggle.get()) })
        addAndMakeVisible (c);

    // A listener hears only of later changes, so the stored scale and rate are passed through the
    // same handler once by hand. The scheme box gets its text in fillSchemeBox().
    globalParams.addListener (this);
    for (const auto& property : { ids::guiscale, ids::guirate })
        valueTreePropertyChanged (globalParams, property);

    // The rounded corners leave some pixels unpainted, so the parent must draw behind the pane.
    setOpaque (false);
    // Calls resized(), which uses nearly all the controls, so it must come after they are made.
    setSize (430, 230);
    // resized() does not place this toggle. At the width of 430 its left edge of 281 equals the w
    // - 149 of the other toggles, and 46 fills the row between 26 and 66.
    dataHintsToggle->setBounds (281, 46, 120, 18);
}

GlobalSettingsPane::~GlobalSettingsPane()
{
    // The node can outlive the pane, so it must not keep a pointer to it.
    globalParams.removeListener (this);
}

// Reads the leading number and ignores what follows, so "80 %" gives 80. Text without a number
// counts as 0 and ends at the lowest limit: "abc" gives 25 for the scale and 1 for the rate. A
// typed 900 for the scale becomes 500.
double GlobalSettingsPane::parseSettingNumber (const juce::String& text, double lowest, double highest)
{
    // "nan" reads as NaN, which no clamp catches: it counts as no number at all.
    const auto value = text.getDoubleValue();
    return juce::jlimit (lowest, highest, std::isnan (value) ? 0.0 : value);
}

// Cuts the fraction, so 112.9 shows as "112 %". The thin space has to match the one in the scale
// box's items.
juce::String GlobalSettingsPane::scaleText (double scale)
{
    return juce::String ((int) scale) + murl::thinSpace() + "%";
}

//============================================================================== settings
void GlobalSettingsPane::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears of changes in nodes below the one it is attached to; those are
    // not settings of this pane.
    if (tree != globalParams)
        return;

    // The box's own notification (asynchronous) then writes the value back, clamped.
    if (property == ids::guiscale)
        scaleBox->setText (scaleText ((double) tree[property]), juce::sendNotificationAsync);
    else if (property == ids::guirate)
        rateBox->setText (juce::String ((int) (double) tree[property]), juce::sendNotificationAsync);
    else if (property == ids::guicolorscheme)
        schemeBox->setText (tree[property].toString(), juce::sendNotificationAsync);
}

// Runs both after a user's choice and after a text set by valueTreePropertyChanged(). A stored
// scale of 900 shows as "900 %", is written back as 500, shows as "500 %", and the next write of
// 500 changes nothing.
void GlobalSettingsPane::comboBoxChanged (juce::ComboBox* box)
{
    auto* undoManager = getUndoManager();
    // The text is used and not the selected id, since a typed number that matches no item has the
    // id 0.
    const auto text = box->getText();

    if (box == scaleBox.get())
        globalParams.setProperty (ids::guiscale, parseSettingNumber (text, lowestScale, highestScale), undoManager);
    else if (box == rateBox.get())
        globalParams.setProperty (ids::guirate, parseSettingNumber (text, lowestRate, highestRate), undoManager);
    else if (box == schemeBox.get())
        globalParams.setProperty (ids::guicolorscheme, text, undoManager);
}

// JUCE calls this when the pane is shown and also when it is hidden, so the list is refilled in
// both cases and picks up scheme files added or renamed since.
void GlobalSettingsPane::visibilityChanged()
{
    fillSchemeBox();
}

// Lists the scheme files by name and then shows the stored scheme. Without an editor the box keeps
// its present entries.
void GlobalSettingsPane::fillSchemeBox()
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;

    // Silent, because a notification here would let comboBoxChanged() store the emptied text as
    // the colour scheme.
    schemeBox->clear (juce::dontSendNotification);
    const auto& folder = editor->getColourScheme().getFolder();
    // With no usable folder the list stays empty, but the stored name is still shown below.
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
    {
        juce::StringArray names;
        // Takes files directly in the folder, not in its subfolders; "Dark.xml" becomes the entry
        // "Dark".
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            names.add (file.getFileNameWithoutExtension());
        // Natural order compares numbers by value, so "Scheme 2" comes before "Scheme 10".
        names.sortNatural();

        // The id is the position plus one, as 0 is not a valid item id. An empty name is skipped
        // because a combo box item needs text, which only leaves a gap in the ids.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty())
                schemeBox->addItem (names[i], i + 1);
    }
    // Ticks the matching entry, or shows the name as plain text when no file has it, so a missing
    // scheme file does not alter the setting. The later notification writes back the same name.
    schemeBox->setText (globalParams[ids::guicolorscheme].toString(), juce::sendNotificationAsync);
}

//============================================================================== links and close
void GlobalSettingsPane::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // The dimming blocker goes first, then the pane. The parent is looked up only afterwards
        // and may be null.
        if (auto* editor = getPluginEditor())
            editor->removeBlocker();
        // Only detaches the pane and does not delete it: the editor owns it and can show it again.
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }
    else if (button == updateCheckButton.get())
    {
        // Through the desktop opener, which reaps the handler it starts.
        murl::openOrTellFailure (juce::URL (murl::updateCheckPage()).withParameter ("v", murl::PluginProcessor::pluginVersion).toString (true),
                                 "the update check page", *this);
    }
    else if (button == manualButton.get())
    {
        openManual();
    }
    else if (button == websiteButton.get())
    {
        murl::openOrTellFailure (murl::makerHomePage(), "the Brumvale website", *this);
    }
}

void GlobalSettingsPane::openManual()
{
    const auto dataFolder = murl::getDataFolderPath();
    // An empty data folder path gives an empty file, which fails the test below and leads to the
    // message, so no child path is built from nothing.
    const auto manual = dataFolder.isEmpty() ? juce::File() : juce::File (dataFolder).getChildFile ("Drumvex3 Manual.pdf");

    // Through the argument-list opener: a shell would run an executable file of that name.
    if (manual.getFullPathName().isNotEmpty() && manual.existsAsFile())
        return murl::openOrTellFailure (manual.getFullPathName(), "the manual", *this);

    // Returns at once and does not block the message thread; no callback is given because the
    // single button needs no answer.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Manual pdf file not found.")
                                      .withMessage ("Please run the Drumvex3 installer again to re-install the manual pdf to the right location.")
                                      .withButton (" OK ")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

//============================================================================== layout
void GlobalSettingsPane::paint (juce::Graphics& g)
{
    // Two columns (about texts on the left, settings on the right) inside one
    // thin outline; the half-pixel insets keep the hairline on whole pixels.
    constexpr float line = 0.87f, half = line / 2.0f, leftColumnEnd = 252.0f, rightColumnStart = 250.0f, corner = 6.0f;
    const auto w = (float) getWidth();
    // The height inside the outline: 230 gives 229.13. It stops at 0 so that a very low pane gives
    // no negative size.
    const auto c = std::max ((float) getHeight() - line, 0.0f);
    // The radius shrinks to half the height when the pane is lower than two corners; at the normal
    // size it stays 6.
    const auto r = std::min (c / 2.0f, corner);

    juce::Path left;
    // The width is reduced by the inset, so the right edge lies exactly at 252. Only the two left
    // corners are round.
    left.addRoundedRectangle (half, half, leftColumnEnd - half, c, r, r, true, false, true, false);
    g.setColour (getSchemeColour (ids::backgroundtopmost));
    g.fillPath (left);

    juce::Path right;
    // Starts at 250 and is painted second, so it covers the last two pixels of the left column and
    // no gap can show between the two. Only the right corners are round.
    right.addRoundedRectangle (rightColumnStart, half, std::max (w - half - rightColumnStart, 0.0f), c, corner, corner,
                               false, true, false, true);
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillPath (right);

    g.setColour (getSchemeColour (ids::backgroundbottommost));
    // Drawn last so that it covers the outer edges of both fills.
    g.drawRoundedRectangle (half, half, w - line, c, corner, line);
}

void GlobalSettingsPane::resized()
{
    // Settings are placed from the right edge and the bottom buttons from the lower edge, while
    // the about texts have fixed places. The combo box labels end at w - 82, exactly where their
    // boxes begin, in rows 22 pixels apart; moving one means moving the other.
    const auto w = getWidth(), h = getHeight();
    closeButton->setBounds (w - 24, 4, 20, 20);
    aboutLabel->setBounds (2, 33, 256, 146);
    storageButtons->setBounds (w - 159, 130, 150, 18);
    tooltipsToggle->setBounds (w - 149, 26, 100, 18);
    updateCheckButton->setBounds (128, h - 27, 100, 20);
    manualButton->setBounds (75, h - 53, 100, 20);
    sectionLabel->setBounds (w - 178, 4, 80, 17);
    selectNewLayersToggle->setBounds (w - 149, 66, 123, 18);
    versionLabel->setBounds (2, 8, 246, 25);
    websiteButton->setBounds (22, h - 27, 100, 20);
    storageLabel->setBounds (w - 170, 114, 160, 17);
    scaleBox->setBounds (w - 82, 161, 60, 17);
    scaleLabel->setBounds (w - 178, 161, 96, 17);
    rateBox->setBounds (w - 82, 183, 60, 17);
    rateLabel->setBounds (w - 178, 183, 96, 17);
    schemeBox->setBounds (w - 82, 205, 60, 17);
    schemeLabel->setBounds (w - 178, 205, 96, 17);
    presetSwitchTailsToggle->setBounds (w - 149, 86, 140, 18);
}
