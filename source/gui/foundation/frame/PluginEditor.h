#pragma once

#include "gui/foundation/drawing/ColorScheme.h"
#include "UndoGroupClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace murl
{
class FilterFactory;
class PresetGUIManager;
class LookNFeel;
class PluginProcessor;

/** Stores the host parameter index of a control as its "parameterid"
    property, so the host's query for the control under the mouse finds it. */
void setControlParameterIndex (juce::Component& component, int index);

//==============================================================================
/** The base of the plug-in's main editor.

    It holds handles on the processor's state tree and its "globalparams" node,
    the editor's colour scheme, the tooltip window (while "tooltips" is on) and
    the GUI timer (1000 / "guirate" ms) that closes undo transactions after idle
    time and drives the per-tick refresh. It counts itself into "editorsopen";
    the first open editor of the module installs the shared look-and-feel as
    the desktop default and the last one to close deletes it. Panes reach all
    of this through PluginComponent.

    Message thread only.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::ValueTree::Listener
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    //============================================================================== hooks
    /** The editor's filter factory (not owned by the caller); null by default. */
    virtual FilterFactory* getFilterFactory()       { return nullptr; }
    /** The menu of the main presets (the preset bar opens it); null by default. */
    virtual PresetGUIManager* getPresetManager()    { return nullptr; }
    /** Opens the product web page; nothing by default. */
    virtual void openWebsite() {}
    /** Removes a dimming overlay the editor shows; nothing by default. */
    virtual void removeBlocker() {}
    /** Makes the current preset portable; nothing by default. */
    virtual void makePresetPortable() {}
    /** Called on every GUI timer tick, after the undo grouping. */
    virtual void guiTick() {}
    /** While true the timer closes no undo transaction. */
    virtual bool isBusy()                           { return false; }

    //============================================================================== state and colours
    PluginProcessor& getPluginProcessor() const noexcept    { return pluginProcessor; }

    /** The scheme colour of `id`, else of `fallbackId`, else transparent black. */
    juce::Colour getSchemeColour (const juce::Identifier& id, const juce::Identifier& fallbackId = {}) const;

    /** The editor's colour scheme (the main editor registers its own ids in it). */
    ColorScheme& getColourScheme() noexcept                  { return *colourScheme; }

    /** Children of the state root; invalid when a link is missing. */
    juce::ValueTree getDataChild (const juce::Identifier& type) const;
    juce::ValueTree getDataGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB) const;
    juce::ValueTree getDataGreatGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB,
                                            const juce::Identifier& typeC) const;

    /** Runs a GUI command in the processor (appended to "guievents"). */
    void postGuiEvent (const juce::ValueTree& command);

    /** The host's query for the parameter under the mouse: -1 while exactly Alt
        is held (read from juce::ModifierKeys::currentModifiers); otherwise the
        "parameterid" of the first visible component at or above `component`
        that has one; -1 when none has. */
    int getControlParameterIndex (juce::Component& component) override;

    /** The plug-in format wrapping the processor: 1 VST2, 2 VST3, 3 AU, 5 AAX. */
    int getWrapperType() const;

    /** The build line of the settings pane: format, "x64 ", platform, and the
        compilation date as "%y%m%d ". */
    juce::String getBuildDescription() const;

    /** Copies the scheme's popup and tooltip colours onto the look-and-feel in
        use (the shared one unless the editor has its own), overwriting those of
        editors opened earlier. */
    void applySchemeToLookAndFeel();

    //============================================================================== timer and listeners
    /** One GUI tick: undo grouping, then guiTick(). */
    void timerCallback() override;

    /** Follows "tooltips" and "guirate"; a derived editor calls this first. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::TooltipWindow* getTooltipWindow() const noexcept   { return tooltipWindow.get(); }
    const UndoGroupClock& getUndoGroupClock() const noexcept { return undoGroupClock; }

    /** The module's shared look-and-feel while any editor is open, else null. */
    static LookNFeel* getSharedLookAndFeel() noexcept;
    /** The number of open editors of the module in this process. */
    static int getOpenEditorCount() noexcept;

protected:
    juce::ValueTree dataTree, globalParams;
    std::unique_ptr<ColorScheme> colourScheme;

private:
    /** Restarts the wheel countdown whenever the wheel moves over any child. */
    class MouseWheelCountdown final : public juce::MouseListener
    {
    public:
        explicit MouseWheelCountdown (UndoGroupClock& c) : clock (c) {}
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { clock.wheelMoved(); }

    private:
        UndoGroupClock& clock;
    };

    void updateTooltipWindow();
    void updateTimerRate();

    PluginProcessor& pluginProcessor;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    UndoGroupClock undoGroupClock;
    MouseWheelCountdown wheelCountdown { undoGroupClock };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace murl
