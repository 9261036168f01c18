/*
 * Runs the common part of an editor's life: it connects to the processor's state tree, loads the
 * colour scheme and keeps the tooltip window and GUI timer in step with the global parameters. The
 * constructor applies the settings once; after that, tree callbacks follow changes and timer ticks
 * close undo transactions before the derived editor's own refresh. All open editors share one
 * look-and-feel, whose life is tied to a count of editors. The destructor undoes the registrations
 * and gives up that share.
 */
#include "PluginEditor.h"

#include "LookNFeel.h"
#include "platform/HostEnvironment.h"
#include "processor/DataFolder.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"

namespace murl
{
namespace
{
    // Steps from 0 to 1 and from 1 to 0 mark when sharedLookNFeel is created and deleted, so each
    // constructed editor must count exactly once in each direction.
    std::atomic<int> openEditorCount { 0 };
    LookNFeel* sharedLookNFeel = nullptr; // owned; message thread only

    constexpr int tooltipDelayMs = 1000;
    constexpr int doubleClickTimeoutMs = 300;

    /** JUCE's tooltip window, quiet while the mouse drags: a drag held still
        longer than the delay would otherwise bring the dragged control's tip
        up over what it edits. JUCE checks only the modifier keys, which not
        every platform's events keep up to date during a drag; the mouse
        source itself knows its buttons. */
    class QuietWhileDraggingTooltipWindow : public juce::TooltipWindow
    {
    public:
        using juce::TooltipWindow::TooltipWindow;

        juce::String getTipFor (juce::Component& component) override
        {
            // An empty string means no tip. Outside a drag, the base class still applies its own
            // conditions.
            if (juce::Desktop::getInstance().getMainMouseSource().isDragging())
                return {};
            return juce::TooltipWindow::getTipFor (component);
        }
    };

    juce::File schemeFolder()
    {
        const auto path = getDataFolderChildPath ("ColorSchemes");
        return path.isNotEmpty() ? juce::File (path) : juce::File();
    }

    void installSharedLookAndFeel()
    {
        sharedLookNFeel = new LookNFeel();
        // The desktop doesn't take ownership, so the object must live until the default is
        // replaced in deleteSharedLookAndFeel.
        juce::Desktop::getInstance().setDefaultLookAndFeel (sharedLookNFeel);
        // Fonts resolved before would otherwise keep the system face.
        juce::Typeface::clearTypefaceCache();
        juce::MouseEvent::setDoubleClickTimeout (doubleClickTimeoutMs);
    }

    void deleteSharedLookAndFeel()
    {
        // The desktop lets go of the object before it is deleted, so it never refers to a dead
        // look-and-feel.
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        delete std::exchange (sharedLookNFeel, nullptr);
        juce::Typeface::clearTypefaceCache();
    }
} // namespace

void setControlParameterIndex (juce::Component& component, int index)
{
    component.getProperties().set (ids::parameterid, index);
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), pluginProcessor (processorToUse)
{
    // fetch_add returns the old count: the first editor sees 0 + 1 == 1 and installs, a second
    // sees 2 and doesn't. This comes before applySchemeToLookAndFeel, which would otherwise write
    // into JUCE's built-in default.
    if (openEditorCount.fetch_add (1) + 1 == 1)
        installSharedLookAndFeel();

    dataTree = processorToUse.getRootTree();
    // A listener on the root hears changes in the whole tree, so a change in globalParams arrives
    // through both registrations. The handlers must tolerate being run twice.
    dataTree.addListener (this);
    globalParams = dataTree.getChildWithName (ids::globalparams);
    globalParams.addListener (this);

    colourScheme = std::make_unique<ColorScheme> (schemeFolder());
    colourScheme->load (globalParams[ids::guicolorscheme].toString());

    processorToUse.editorOpened();

    // Listeners report only later changes, so the current settings are applied by hand here. The
    // scheme must be loaded before its colours are copied.
    updateTimerRate();
    updateTooltipWindow();
    applySchemeToLookAndFeel();

    // `true` includes events of all nested children; without it, wheel moves over a control would
    // not reach the undo clock.
    addMouseListener (&wheelCountdown, true);
}

PluginEditor::~PluginEditor()
{
    removeMouseListener (&wheelCountdown);
    pluginProcessor.editorClosed();

    // fetch_sub also returns the old count, so only the last editor gets 1 - 1 == 0.
    if (openEditorCount.fetch_sub (1) - 1 == 0)
        deleteSharedLookAndFeel();

    tooltipWindow.reset();
    // Listeners belong to the individual ValueTree handle, so they are removed through the same
    // members that registered them, before those are emptied.
    dataTree.removeListener (this);
    globalParams.removeListener (this);
    dataTree = {};
    globalParams = {};
    colourScheme.reset();
    stopTimer();
}

LookNFeel* PluginEditor::getSharedLookAndFeel() noexcept    { return sharedLookNFeel; }
int PluginEditor::getOpenEditorCount() noexcept             { return openEditorCount.load(); }

//==============================================================================
juce::Colour PluginEditor::getSchemeColour (const juce::Identifier& id, const juce::Identifier& fallbackId) const
{
    // Covers calls before the constructor has made the scheme and after the destructor has reset
    // it.
    if (colourScheme == nullptr)
        return juce::Colour (0x00000000);

    return colourScheme->getColour (id.toString(), fallbackId.isValid() ? fallbackId.toString() : juce::String());
}

juce::ValueTree PluginEditor::getDataChild (const juce::Identifier& type) const
{
    return dataTree.getChildWithName (type);
}

juce::ValueTree PluginEditor::getDataGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB) const
{
    return getChildOfChild (dataTree, typeA, typeB);
}

juce::ValueTree PluginEditor::getDataGreatGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB,
                                                      const juce::Identifier& typeC) const
{
    // Asking an invalid tree for a child gives another invalid tree, so a link missing at an
    // earlier level needs no test.
    return getDataGrandchild (typeA, typeB).getChildWithName (typeC);
}

void PluginEditor::postGuiEvent (const juce::ValueTree& command)
{
    // Without a `guievents` node the command is dropped silently.
    if (dataTree.getChildWithName (ids::guievents).isValid())
        pluginProcessor.postGuiEvent (command);
}

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // Masking drops the mouse button flags: Alt with the left button held still equals Alt, while
    // Alt+Shift doesn't and goes on to the search.
    const auto keys = juce::ModifierKeys::currentModifiers.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;

    if (keys == juce::ModifierKeys::altModifier)
        return -1;

    // The innermost index wins, so one set on a container serves children that have none. A hidden
    // component is passed over, but its parents are still tried.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isVisible())
            if (const auto* value = c->getProperties().getVarPointer (ids::parameterid))
                return static_cast<int> (*value);

    return -1;
}

int PluginEditor::getWrapperType() const
{
    return pluginProcessor.getWrapperTypeCode();
}

juce::String PluginEditor::getBuildDescription() const
{
    juce::String wrapper;

    switch (getWrapperType())
    {
        case juce::AudioProcessor::wrapperType_VST:     wrapper = "vst "; break;
        case juce::AudioProcessor::wrapperType_VST3:    wrapper = "vst3 "; break;
        case juce::AudioProcessor::wrapperType_AudioUnit: wrapper = "au "; break;
        case juce::AudioProcessor::wrapperType_AAX:     wrapper = "aax "; break;
        default:                                        wrapper = " "; break;
    }

    // A VST3 build reads "vst3 x64 linux " plus six date digits and a space; an unlisted format
    // starts with a single space.
    return wrapper + "x64 " + "linux " + juce::Time::getCompilationDate().formatted ("%y%m%d ");
}

void PluginEditor::applySchemeToLookAndFeel()
{
    auto& lnf = getLookAndFeel();
    const auto popupText = getSchemeColour (ids::popuptext);

    lnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, getSchemeColour (ids::selectionlist));
    // Replaces the scheme's own alpha with 252 of 255, about 99% opaque. The cast picks the byte
    // overload; the float one expects 0 to 1.
    lnf.setColour (juce::PopupMenu::backgroundColourId, getSchemeColour (ids::popupbackground).withAlpha ((juce::uint8) 252));
    lnf.setColour (juce::PopupMenu::textColourId, popupText);
    lnf.setColour (juce::PopupMenu::highlightedTextColourId, popupText);
    lnf.setColour (juce::PopupMenu::headerTextColourId, popupText);
    lnf.setColour (LookNFeel::tooltipTextColourId, getSchemeColour (ids::tooltiptext));
    lnf.setColour (LookNFeel::tooltipBackgroundColourId, getSchemeColour (ids::tooltipbackground));
}

//==============================================================================
void PluginEditor::timerCallback()
{
    if (undoGroupClock.tick (getTimerInterval(), HostEnvironment::get().isAnyMouseButtonDown(), isBusy()))
    {
        auto& undoManager = pluginProcessor.getUndoManager();

        // Edits made since the last break form one undo step, and the next edit starts another.
        // With nothing recorded there is no step to close.
        if (undoManager.getNumActionsInCurrentTransaction() > 0)
            undoManager.beginNewTransaction();
    }

    // Coming last, edits made by guiTick fall into the new transaction when one was just begun.
    guiTick();
}

void PluginEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // ValueTree equality compares the node, not its contents, so a property of the same name
    // elsewhere in the tree is ignored.
    if (tree == globalParams)
    {
        if (property == ids::tooltips)
            updateTooltipWindow();
        else if (property == ids::guirate)
            updateTimerRate();
    }
}

void PluginEditor::updateTooltipWindow()
{
    const bool wanted = globalParams[ids::tooltips];

    // Leaves a matching state alone, so a repeated callback doesn't rebuild the window and lose a
    // tip on display.
    if (wanted == (tooltipWindow != nullptr))
        return;

    if (wanted)
    {
        tooltipWindow = std::make_unique<QuietWhileDraggingTooltipWindow> (this, tooltipDelayMs);
        // JUCE then paints the editor beneath the tip, which a translucent background needs.
        tooltipWindow->setOpaque (false);
    }
    else
    {
        tooltipWindow.reset();
    }
}

void PluginEditor::updateTimerRate()
{
    // Starting a running timer just changes its interval; timerCallback reads the interval at each
    // tick, so undo timing follows the new rate.
    startTimer (PluginProcessor::getGuiTimerInterval (globalParams[ids::guirate]));
}
} // namespace murl
