#pragma once

#include "gui/foundation/frame/PluginEditor.h"
#include "gui/pages/layers/SampleListItems.h"
#include "state/DataTree.h"

#include <functional>
#include <memory>

class Drumvex3AudioProcessor;
class DetectorPane;
class GeneratorPane;
class GlobalSettingsPane;

namespace murl
{
class DetectorFilterFactory;
class GearButton;
class GUIBlocker;
class IconButtonVT;
class PresetGUIManager;
class PresetSection;
class drumvexTabButton;
} // namespace murl

/**
    The product's main editor: the header (settings area with gear and name,
    preset bar, undo and redo, power), the DETECTOR and GENERATOR tabs with
    the detection lock and detector presets, one page beside them, and the
    settings pane over a dimming blocker. 640 x 270 pixels; the scalable
    wrapper scales it.

    The page shown is "eq" "params" "visible" (true: the detector page); tab
    clicks write it through the processor's undo manager, so a page switch is
    undoable. Message thread only.
*/
class Drumvex3GUI : public murl::PluginEditor,
                    public juce::ChangeListener,
                    public juce::Button::Listener,
                    public juce::FileDragAndDropTarget,
                    public murl::LayerFileAdding
{
public:
    explicit Drumvex3GUI (Drumvex3AudioProcessor& owner);
    ~Drumvex3GUI() override;

    /** Shows the settings pane over a new dimming blocker; a click on the
        blocker closes both. */
    void showGlobalSettings();
    /** Removes and deletes the blocker, when there is one. */
    void removeBlocker() override;

    /** Asks whether to make the current preset portable; " OK " posts "makepresetportable". */
    void makePresetPortable() override;
    /** The EQ display's mouse guides and falling MIDI markers, and the gear's turn. */
    void guiTick() override;
    /** True while an input recording runs (params "recinput"): its layers stay one undo step. */
    bool isBusy() override;

    /** Opens the detector presets' menu (made on first use) with the stored
        detector preset ticked. */
    void showDetectorPresetMenu();
    /** The detector presets' menu; null before its first use. */
    murl::PresetGUIManager* getDetectorPresetManager() const noexcept  { return detectorPresetManager.get(); }

    /** The clock of the gear's turn, in seconds (the high-resolution counter unless a test sets one). */
    void setClock (std::function<double()> secondsNow);

    /** Ctrl+S (taken, nothing done), undo, redo, the generator page's keys,
        and A: a test hit at the upper threshold. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** A click on the background deselects every layer and group. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The detector's filter kinds, made on first use and owned by the editor. */
    murl::FilterFactory* getFilterFactory() override;

    /** The main presets' menu (the preset bar and the file drop use it). */
    murl::PresetGUIManager* getPresetManager() override     { return presetManager.get(); }

    //============================================================================== sample files
    /** Makes a layer of each readable file of `paths` (others are skipped), in
        order, inserted into `parent` ("slist" or a group) from `index` on (-1:
        the end), and builds their sounds. With "selectsamplesonload" the new
        layers become the selection, the Waveform tab shows them and its view
        their whole length. */
    void addSampleFiles (const juce::StringArray& paths, juce::ValueTree parent, int index) override;
    /** Opens the "Load Samples..." chooser; its files follow the last selected
        layer (or go to the end of the list). */
    void addSamples() override;
    /** The end of the "Load Samples..." chooser (also cancelled, with no
        paths): remembers the folder and adds the files after the last
        selected layer, or at the end of the list. */
    void addChosenSampleFiles (const juce::StringArray& paths);
    /** The open "Load Samples..." chooser; null when none. */
    juce::FileChooser* getSampleChooser() const noexcept    { return sampleChooser.get(); }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** One audio file dropped while one sample layer is selected on the
        generator page replaces its sample; otherwise readable files become
        layers at the end. A single dropped preset file is loaded. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //============================================================================== parts, for tests and pages
    murl::drumvexTabButton& getDetectorTab() noexcept       { return *detectorTab; }
    murl::drumvexTabButton& getGeneratorTab() noexcept      { return *generatorTab; }
    murl::IconButtonVT& getUndoButton() noexcept            { return *undoButton; }
    murl::IconButtonVT& getRedoButton() noexcept            { return *redoButton; }
    murl::IconButtonVT& getPowerButton() noexcept           { return *powerButton; }
    murl::IconButtonVT& getDetectionLockButton() noexcept   { return *detectionLockButton; }
    murl::IconButtonVT& getDetectorPresetButton() noexcept  { return *detectorPresetButton; }
    juce::TextButton& getSettingsButton() noexcept          { return *settingsButton; }
    murl::GearButton& getGearButton() noexcept              { return *gearButton; }
    juce::Label& getProductName() noexcept                  { return *productName; }
    murl::PresetSection& getPresetBar() noexcept            { return *presetBar; }
    DetectorPane& getDetectorPage() noexcept                { return *detectorPage; }
    GeneratorPane& getGeneratorPage() noexcept              { return *generatorPage; }
    GlobalSettingsPane& getSettingsPane() noexcept          { return *settingsPane; }
    /** The blocker while the settings pane shows; null otherwise. */
    murl::GUIBlocker* getBlocker() const noexcept           { return blocker.get(); }

private:
    void addProductColours();
    void showPage (bool detector);
    void updateUndoButtons();
    void undo();
    void redo();
    void turnGear();
    void rebuildForNewScheme();

    Drumvex3AudioProcessor& productProcessor;
    juce::UndoManager& undoManager;

    std::unique_ptr<juce::TextButton> settingsButton;
    std::unique_ptr<murl::drumvexTabButton> generatorTab, detectorTab;
    std::unique_ptr<juce::Label> productName;
    std::unique_ptr<murl::GearButton> gearButton;
    std::unique_ptr<murl::PresetSection> presetBar;
    std::unique_ptr<murl::IconButtonVT> detectionLockButton;
    std::unique_ptr<GeneratorPane> generatorPage;
    std::unique_ptr<murl::IconButtonVT> detectorPresetButton, undoButton, redoButton, powerButton;

    juce::ValueTree eqParams;
    murl::DataTree params;

    std::unique_ptr<murl::PresetGUIManager> presetManager;
    std::unique_ptr<DetectorPane> detectorPage;
    std::unique_ptr<GlobalSettingsPane> settingsPane;
    std::unique_ptr<murl::GUIBlocker> blocker;
    std::unique_ptr<murl::DetectorFilterFactory> filterFactory;
    std::unique_ptr<murl::PresetGUIManager> detectorPresetManager;
    std::function<double()> clock;
    bool rebuildPosted = false;
    // The preview is shown by the chooser: the chooser goes first.
    std::unique_ptr<juce::FilePreviewComponent> samplePreview;
    std::unique_ptr<juce::FileChooser> sampleChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drumvex3GUI)
};
