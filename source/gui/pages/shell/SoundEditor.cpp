/*
 * Shows one of eight editing pages for the selected layers and builds the tab bar that chooses
 * between them. A new layer list goes to setSelection, which decides the tabs, lays them out and
 * ends in setTab; a tab click only writes the requested page to params, and the property listener
 * then calls setTab. The visibility of a tab button doubles as the record of whether its page is
 * offered, so setTab can judge a request only after the bar is laid out. Resizing runs the whole
 * selection path again.
 */
#include "SoundEditor.h"

#include "gui/pages/sound/LayerFilterPane.h"
#include "gui/pages/layers/LayerSortTab.h"
#include "gui/pages/detector/LevelsTab.h"
#include "gui/pages/sound/ModEnvPane.h"
#include "gui/pages/sound/ModulationTab.h"
#include "gui/pages/sound/OscVolEnvelopeTab.h"
#include "gui/pages/detector/RecordingTab.h"
#include "gui/pages/sample/SamplePane.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "state/Identifiers.h"
#include "state/MultiValueTree.h"
#include "state/SampleListOperations.h"

namespace ids = murl::ids;

namespace
{
constexpr int tabBarHeight = 22;

// Counts the layers by node type: two samples and one synth give samples 2, synths 1, inputs 0.
// Other node types are not counted.
struct LayerKinds
{
    int samples = 0, synths = 0, inputs = 0;

    explicit LayerKinds (const murl::MultiValueTree& layers)
    {
        for (int i = 0; i < layers.size(); ++i)
        {
            const auto layer = layers.getTree (i);
            samples += layer.hasType (ids::sample) ? 1 : 0;
            synths += layer.hasType (ids::synth1) ? 1 : 0;
            inputs += layer.hasType (ids::input) ? 1 : 0;
        }
    }
};

/** The requested page; a value a damaged state may hold outside 0..7 reads as 0. */
int requestedTab (const juce::ValueTree& params)
{
    const auto tab = (int) params[ids::soundedittab];
    return juce::isPositiveAndBelow (tab, (int) SoundEditor::numTabs) ? tab : 0;
}
} // namespace

SoundEditor::SoundEditor (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    // Files page and button under the same Tab value, whatever the order of the calls below. All
    // eight values need a call, because the loops further down dereference every slot.
    const auto addTab = [this] (int tab, juce::Component& page, const juce::String& text)
    {
        pages[(size_t) tab] = &page;
        tabButtons[(size_t) tab] = std::make_unique<murl::drumvexTabButton> (text);
    };

    samplePane = std::make_unique<SamplePane> (editor);
    addTab (waveformTab, *samplePane, "Waveform");
    oscillatorPage = std::make_unique<OscVolEnvelopeTab> (editor);
    addTab (oscillatorTab, *oscillatorPage, "Oscillator");
    filterPage = std::make_unique<LayerFilterPane> (editor);
    addTab (filterTab, *filterPage, "Filter");
    modulationPage = std::make_unique<ModulationTab> (editor);
    addTab (modTab, *modulationPage, "Mod");
    levelsPage = std::make_unique<LevelsTab> (editor);
    addTab (levelsTab, *levelsPage, "Levels & Output");
    customEnvPage = std::make_unique<ModEnvPane> (editor);
    addTab (customEnvTab, *customEnvPage, "Custom Env");
    sortMixPage = std::make_unique<LayerSortTab> (editor);
    addTab (sortMixTab, *sortMixPage, "Sort/Mix");
    recordingPage = std::make_unique<RecordingTab> (editor);
    addTab (recordTab, *recordingPage, "Record Samples");
    tabButtons[waveformTab]->insetLeft = false;

    for (auto& button : tabButtons)
    {
        button->addListener (this);
        button->setOrientation (0);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        addChildComponent (*button);
    }
    for (auto* page : pages)
        addChildComponent (page);

    closeButton = std::make_unique<murl::IconButtonVT> ("new button");
    addAndMakeVisible (*closeButton);
    closeButton->setTooltip ("Deselect this sample and close the sample editor.");
    closeButton->addListener (this);
    closeButton->setImages (murl::createCloseIcon (getSchemeColour (ids::buttoncontent)).get());
    closeButton->setImageMargin (1.0f);
    closeButton->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundmiddle));
    closeButton->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    filterTypeChooser = std::make_unique<murl::MultiValueTreeWidgetAdapter<murl::ComboBoxVT>> ("filterTypeTab");
    filterTypeChooser->setColour (juce::ComboBox::backgroundColourId, getSchemeColour (ids::backgroundtopmost));
    filterTypeChooser->setColour (juce::ComboBox::textColourId, getSchemeColour (ids::buttoncontent));
    filterTypeChooser->setColour (juce::ComboBox::arrowColourId, getSchemeColour (ids::buttoncontent));
    filterTypeChooser->setColour (juce::PopupMenu::backgroundColourId, getSchemeColour (ids::popupbackground));
    // As a child of the Filter tab's button the chooser moves and hides with that tab, while the
    // filter page fills and binds it.
    tabButtons[filterTab]->addAndMakeVisible (*filterTypeChooser);
    filterPage->setTabTypeCombo (filterTypeChooser.get());

    // This runs resized(), which places closeButton, so the button has to exist by now. The layer
    // list is still an invalid tree, so no selection is built yet.
    setSize (444, 240);

    params = getDataChild (ids::params);
    params.addListener (this);
}

SoundEditor::~SoundEditor()
{
    params.removeListener (this);
    sampleList.removeListener (this);
}

int SoundEditor::measureTabText (const juce::String& text)
{
    return murl::makeFont (14.0f).getStringWidth (text);
}

void SoundEditor::setTabText (int tab, const juce::String& text)
{
    auto& button = *tabButtons[(size_t) tab];
    if (button.getButtonText() != text)
        button.setButtonText (text);   // repaints
}

//============================================================================== selection
void SoundEditor::setSelection (const juce::ValueTree& layerList)
{
    // The old list is let go before the assignment; a handle that still had listeners would carry
    // them to the new tree and report a redirection. When resized() passes sampleList itself, one
    // registration remains as before.
    sampleList.removeListener (this);
    sampleList = layerList;
    sampleList.addListener (this);

    closeButton->setVisible (true);
    // Every tab starts out as not offered, and only those put in entries come back. Levels &
    // Output is never among them, so setTab reaches it solely as the fallback for an empty
    // selection.
    for (auto& button : tabButtons)
        button->setVisible (false);

    const murl::MultiValueTree selected (sampleList, true);
    const LayerKinds kinds (selected);
    std::vector<TabEntry> entries;

    if (selected.size() > 0)
    {
        if (kinds.synths == 0 && kinds.inputs == 0)
            entries.push_back ({ tabButtons[waveformTab].get(), 0 });

        setTabText (oscillatorTab, kinds.synths > 0 ? "Osc/Vol Env" : "Vol Env");
        entries.push_back ({ tabButtons[oscillatorTab].get(), 0 });

        setTabText (filterTab, "FILTER");
        // The extra 36 pixels make room for the type chooser inside the tab. The page is bound
        // even while hidden, because that chooser stays in view beside the other layer tabs.
        entries.push_back ({ tabButtons[filterTab].get(), measureTabText ("FILTER") + 36 });
        filterPage->attachToMVT (selected);

        // The width is measured from a fixed text, since the tab's name follows the envelope's
        // target and may change without a new layout.
        entries.push_back ({ tabButtons[customEnvTab].get(), measureTabText ("PITCH ENV") });
        customEnvPage->attachToMVT (selected.getChildWithName (ids::envmod), selected, selected.getChildWithName (ids::envvol));

        setTabText (modTab, "MOD");
        entries.push_back ({ tabButtons[modTab].get(), 0 });

        if (selected.size() > 1)
            entries.push_back ({ tabButtons[sortMixTab].get(), 0 });

        // Names the Custom Env tab as if the target had just changed. This has to follow the
        // attachment above, because the name is read from the page.
        if (auto envelope = selected.getTree (0).getChildWithName (ids::envmod); envelope.isValid())
            valueTreePropertyChanged (envelope, ids::target);
    }
    else
    {
        entries.push_back ({ tabButtons[recordTab].get(), 0 });
        closeButton->setVisible (true);
    }

    layOutTabBar (entries);

    auto& filterButton = *tabButtons[filterTab];
    // The text moves left by half of the 36 extra pixels and the chooser takes the right end: in a
    // tab 80 wide and 22 high it starts at x 39, is 38 wide and 14 high, and leaves 3 pixels free.
    // The limits keep its size from going negative in a squeezed tab.
    filterButton.textOffset = { -18.0f, 0.0f };
    filterButton.repaint();
    const auto m = std::min (filterButton.getWidth(), 44);
    filterTypeChooser->setBounds (filterButton.getWidth() - m + 3, 4, std::max (m - 6, 0), std::max (filterButton.getHeight() - 8, 0));

    setTab (requestedTab (params));
}

void SoundEditor::layOutTabBar (const std::vector<TabEntry>& entries)
{
    // With no entries the share below would divide by zero and the unsigned loop index would wrap
    // round.
    if (entries.empty())
        return;

    const auto availableWidth = getWidth() - std::min (getWidth(), closeButton->getWidth() + 1);
    const auto barHeight = std::min (getHeight(), tabBarHeight);

    std::vector<int> widths;
    int sum = 0;
    for (const auto& entry : entries)
    {
        widths.push_back (entry.width != 0 ? entry.width : measureTabText (entry.button->getButtonText()));
        sum += widths.back();
    }

    // Every tab gets its text width and an equal share of what is left (a
    // negative share when the texts do not fit); the first takes the rest.
    const auto extra = (availableWidth - sum) / (int) entries.size();
    // Works from the right edge leftwards. With 423 pixels free, five tabs and texts of 320
    // together, the share is 103 / 5 = 20; tabs 4 to 1 get their text plus 20, and the first gets
    // its own plus 23, the division's remainder included.
    auto remaining = availableWidth;

    for (auto i = entries.size() - 1; i > 0; --i)
    {
        const auto w = std::max (0, std::min (remaining, widths[i] + extra));
        entries[i].button->setVisible (true);
        entries[i].button->setBounds (remaining - w, 0, w, barHeight);
        remaining -= w;
    }

    entries.front().button->setVisible (true);
    entries.front().button->setBounds (0, 0, std::max (remaining, 0), barHeight);
}

// For several layers the Waveform tab's visibility tells whether synths or inputs are among them,
// so the bar must already be built for this selection.
int SoundEditor::fallbackTab (const murl::MultiValueTree& selected) const
{
    if (selected.size() == 0)
        return levelsTab;
    if (selected.size() == 1)
        return selected.getTree (0).hasType (ids::sample) ? waveformTab : oscillatorTab;
    return tabButtons[waveformTab]->isVisible() ? waveformTab : oscillatorTab;
}

void SoundEditor::setTab (int tab)
{
    if (! juce::isPositiveAndBelow (tab, (int) numTabs))
        tab = waveformTab;

    const murl::MultiValueTree selected (sampleList, true);

    if (! tabButtons[(size_t) tab]->isVisible() && tab != recordTab)
        tab = fallbackTab (selected);

    if (currentTab == recordTab && tab != recordTab)
    {
        // Run-time state, never undone: an undo or redo that leaves the page
        // must stop the recording too, and JUCE drops undoable writes made
        // while it undoes.
        params.setProperty (ids::recinput, false, nullptr);
    }

    currentTab = tab;

    // In an editor 240 high, Levels & Output covers all 240 pixels, Record Samples starts at 23,
    // and the other pages start at 22.
    auto top = tab == levelsTab ? 0 : std::min (getHeight(), tabBarHeight);
    if (tab == recordTab && getHeight() - top >= 1)
        ++top;
    pages[(size_t) tab]->setBounds (0, top, getWidth(), getHeight() - top);

    for (int i = 0; i < numTabs; ++i)
    {
        pages[(size_t) i]->setVisible (i == tab);
        // No notification, as a click callback from here would write the shown page back to params
        // as a new request.
        tabButtons[(size_t) i]->setToggleState (i == tab, juce::dontSendNotification);
    }

    // The Record tab shows only while its page does: it is never offered
    // beside the layer tabs, and a request that left it must not leave it on top of them.
    tabButtons[recordTab]->setVisible (tab == recordTab);

    // These pages are bound when shown, so they pick up the current selection here. Filter and
    // Custom Env are missing because setSelection binds them: their tabs need the data even while
    // the pages are hidden.
    switch (tab)
    {
        case waveformTab:   samplePane->attachToMVT (sampleList); break;
        case oscillatorTab: oscillatorPage->attachToMVT (selected); break;
        case modTab:        modulationPage->attachToMVT (selected); break;
        case levelsTab:     closeButton->setVisible (false); break;
        case recordTab:     closeButton->setVisible (true); break;
        default: break;
    }
}

juce::String SoundEditor::getCustomEnvelopeName()
{
    auto target = customEnvPage->getTargetText();
    if (target == "none")
        target = {};
    return target.isNotEmpty() && target != "..." ? target + " env" : juce::String ("cust env");
}

//============================================================================== component
void SoundEditor::paint (juce::Graphics& g)
{
    g.fillAll (getSchemeColour (ids::backgroundbottom));

    // The active tab joins the page below it (the Record tab stands alone).
    for (int i = 0; i < numTabs; ++i)
    {
        const auto& button = *tabButtons[(size_t) i];
        if (! button.getToggleState() || ! button.isVisible() || i == recordTab)
            continue;

        const auto band = (float) std::min (button.getHeight(), 2);
        g.setColour (getSchemeColour (ids::backgroundtop));
        g.fillRect (juce::Rectangle<float> ((float) button.getX(), (float) button.getBottom() - band, (float) button.getWidth(), band + 2.0f));
    }
}

void SoundEditor::resized()
{
    // Placed first, because layOutTabBar takes this button's width plus one pixel off the room for
    // the tabs.
    closeButton->setBounds (getWidth() - 21, 1, 20, 20);
    if (sampleList.hasType (ids::slist))
        setSelection (sampleList);
}

void SoundEditor::buttonClicked (juce::Button* button)
{
    auto* undoManager = getUndoManager();

    if (button == closeButton.get())
    {
        // Deselecting comes before the page request: the write to params calls setTab at once,
        // which would fall back to a layer page if layers were still selected.
        murl::setAllSelectedExcept (sampleList, false, undoManager, {});
        params.setProperty (ids::soundedittab, (int) levelsTab, undoManager);
        return;
    }

    // Only the request is written, through the undo manager, so undoing it brings the earlier page
    // back by way of the listener.
    for (int i = 0; i < numTabs; ++i)
        if (button == tabButtons[(size_t) i].get())
            params.setProperty (ids::soundedittab, i, undoManager);
}

void SoundEditor::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // Changes anywhere below the layer list arrive here too. Comparing node with params keeps a
    // property of the same name elsewhere from switching the page.
    if (node.hasType (ids::envmod) && property == ids::target)
        setTabText (customEnvTab, getCustomEnvelopeName());
    else if (node == params && property == ids::soundedittab)
        setTab (requestedTab (params));
}
