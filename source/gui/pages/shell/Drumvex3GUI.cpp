/*
 * Builds and runs the main editor window: header, two tabs with their pages, settings pane, sample
 * loading, undo, keys and layout. The visible page is a property of the eq parameters; tab clicks
 * write it through the undo manager and the tree listener then switches the page, so undo and redo
 * move between pages too. Loading, undoing and redoing layers each end in a rebuild of the
 * generator's sound pool. A change of colour scheme replaces the whole editor with a new one over
 * the same processor. Work that finishes later holds safe pointers, because the editor or its
 * wrapper may be gone by then.
 */
#include "Drumvex3GUI.h"

#include "gui/pages/detector/DetectorPane.h"
#include "GeneratorPane.h"
#include "GlobalSettingsPane.h"
#include "gui/pages/common/ChooserFolders.h"
#include "PresetGUIManager.h"
#include "PresetSection.h"
#include "gui/pages/detector/EQDisplay.h"
#include "gui/pages/detector/EQPane.h"
#include "dsp/FastMath.h"
#include "gui/pages/sample/OpenSamplePreview.h"
#include "gui/pages/sample/SamplePane.h"
#include "SoundEditor.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/GUIBlocker.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/widgets/discrete/GearButton.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "platform/UntrustedFiles.h"
#include "processor/DataFolder.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "processor/PresetFiles.h"
#include "state/Identifiers.h"
#include "state/SampleLayerRef.h"
#include "state/SampleListOperations.h"
#include "gui/widgets/popups/ChooserPlacement.h"

namespace ids = murl::ids;

namespace
{
constexpr int powerParameterIndex = 6;   // the host's bypass slot
constexpr int tabStripWidth = 24, headerHeight = 28;
constexpr int detectorTabHeight = 126;
}

// The order matters: the product colours come before the first colour lookups, all children before
// setSize, and the pages and tabs before the first page switch.
Drumvex3GUI::Drumvex3GUI (Drumvex3AudioProcessor& owner)
    : murl::PluginEditor (owner), productProcessor (owner), undoManager (owner.getUndoManager())
{
    addProductColours();

    settingsButton = std::make_unique<juce::TextButton> ("settings");
    generatorTab = std::make_unique<murl::drumvexTabButton> ("GENERATOR");
    detectorTab = std::make_unique<murl::drumvexTabButton> ("DETECTOR");
    productName = std::make_unique<juce::Label> ("new label", "Drumvex3");
    gearButton = std::make_unique<murl::GearButton> ("settings");
    presetBar = std::make_unique<murl::PresetSection> (this);
    detectionLockButton = std::make_unique<murl::IconButtonVT> ("Detection Lock Button");

    settingsButton->setButtonText ({});
    settingsButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    settingsButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x004444ff));
    settingsButton->setTooltip ("Click to open the plugin settings and info page.");
    settingsButton->addListener (this);

    generatorTab->setName ("generator");
    generatorTab->setTooltip ("Generator settings. Edit layers of sounds that are rendered to the output based on the incoming trigger events.");
    detectorTab->setName ("new button");
    detectorTab->setTooltip ("Detector settings. How the incoming signal are converted to trigger events.");
    detectorTab->insetTop = false;
    // Both tabs share one radio group, so JUCE switches one off when the other goes on.
    for (auto* tab : { generatorTab.get(), detectorTab.get() })
    {
        tab->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        tab->setRadioGroupId (1);
        tab->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        tab->addListener (this);
    }

    productName->setFont (murl::makeFont (23.0f, juce::Font::bold));
    productName->setJustificationType (juce::Justification::centredLeft);
    productName->setEditable (false, false, false);
    productName->setColour (juce::Label::textColourId, getSchemeColour (ids::texttitle));

    gearButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    gearButton->setTooltip (settingsButton->getTooltip());
    // The link lets the gear turn while the mouse is over the wide settings button, not just over
    // the gear itself; turnGear reads it.
    gearButton->linkedComponent = settingsButton.get();
    gearButton->addListener (this);

    detectionLockButton->setImages (murl::createLockIcon (getSchemeColour (ids::buttoncontent)).get());
    detectionLockButton->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtopmost));
    detectionLockButton->setImageMargin (0.5f);
    detectionLockButton->setTooltip ("Detector settings lock button.\nIf this is toggled on, plugin-wide preset changes will not affect the detector settings.");

    // The adding order is the stacking order. The transparent settings button comes first and
    // therefore lies beneath the gear and the product name that share its area.
    for (juce::Component* c : { static_cast<juce::Component*> (settingsButton.get()), static_cast<juce::Component*> (generatorTab.get()),
                                static_cast<juce::Component*> (detectorTab.get()), static_cast<juce::Component*> (productName.get()),
                                static_cast<juce::Component*> (gearButton.get()), static_cast<juce::Component*> (presetBar.get()),
                                static_cast<juce::Component*> (detectionLockButton.get()) })
        addAndMakeVisible (c);

    generatorPage = std::make_unique<GeneratorPane> (*this);
    addAndMakeVisible (*generatorPage);

    detectorPresetButton = std::make_unique<murl::IconButtonVT> ("Detection Lock Button");
    detectorPresetButton->setImages (murl::createMenuIcon (getSchemeColour (ids::buttoncontent)).get());
    detectorPresetButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    detectorPresetButton->setTriggeredOnMouseDown (true);
    detectorPresetButton->onClick = [this] { showDetectorPresetMenu(); };
    detectorPresetButton->setTooltip ("Detector preset menu. Choose from different presets for all the detector settings or import/export detector settings.");

    undoButton = std::make_unique<murl::IconButtonVT> ("new button");
    redoButton = std::make_unique<murl::IconButtonVT> ("new button");
    for (auto [button, direction] : { std::pair { undoButton.get(), false }, std::pair { redoButton.get(), true } })
    {
        button->setImages (murl::createUndoIcon (direction, getSchemeColour (ids::buttoncontent)).get());
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        button->setImageMargin (1.0f);
    }

    powerButton = std::make_unique<murl::IconButtonVT> ("new button");
    powerButton->setButtonText ("E");
    powerButton->setTooltip ("Enable plugin audio processing. When disabled, the audio goes through the plugin unaltered. Supported hosts hook up plugin bypass to this button.");

    for (auto* c : { detectorPresetButton.get(), undoButton.get(), redoButton.get(), powerButton.get() })
        addAndMakeVisible (c);

    eqParams = getDataGrandchild (ids::eq, ids::params);
    params.setTree (getDataChild (ids::params), &undoManager);

    presetManager = std::make_unique<murl::PresetGUIManager> (dataTree, juce::String(), murl::presetFileExtension,
                                                              murl::PresetMenuLevel::full, murl::getPresetFolder(),
                                                              ids::loadprogram, ids::exportprogram, ids::progname);

    generatorTab->setClickingTogglesState (true);
    detectorTab->setClickingTogglesState (true);

    detectorPage = std::make_unique<DetectorPane> (*this);
    // Both the detector page and the settings pane are added hidden. The stored page property
    // decides further down whether the detector shows; the settings pane waits for
    // showGlobalSettings.
    addChildComponent (*detectorPage);
    settingsPane = std::make_unique<GlobalSettingsPane> (*this);
    addChildComponent (*settingsPane);

    // Clicks on the name fall through to the settings button beneath it, so the name opens the
    // settings as well.
    productName->setInterceptsMouseClicks (false, false);

    powerButton->setClickingTogglesState (true);
    powerButton->onClick = [this]
    {
        // The parameter means bypass while the button means enabled, so the two are opposites:
        // with bypass false the button is lit, and a click sets bypass to true.
        params[ids::bypass] = ! (bool) params[ids::bypass].getValue();
    };
    params.addPropertyCallback (ids::bypass, [this] (const juce::var& value)
                                {
                                    // The state is set without a notification because JUCE would
                                    // otherwise report it as a click, and onClick would flip the
                                    // parameter again.
                                    powerButton->setToggleState (! (bool) value, juce::dontSendNotification);
                                });
    murl::setControlParameterIndex (*powerButton, powerParameterIndex);

    // JUCE calls resized() from within setSize, and resized() dereferences the buttons, the preset
    // bar and both pages. A child that is placed there must be created above this line.
    setSize (Drumvex3AudioProcessor::editorWidth, Drumvex3AudioProcessor::editorHeight);
    setOpaque (true);

    detectionLockButton->setClickingTogglesState (true);
    detectionLockButton->attachToProperty (params.getTree(), ids::detectionlock, &undoManager);

    // A scheme file may list the product's own colours too: read it again.
    colourScheme->load (globalParams[ids::guicolorscheme].toString());

    // A copied ValueTree refers to the same node, so the comparison with eqParams in the listener
    // holds. The direct call applies the stored page at start-up, when no property change would
    // announce it.
    auto visibleTree = eqParams;
    valueTreePropertyChanged (visibleTree, ids::visible);

    const juce::String modifier ("Ctrl");
    undoButton->setTooltip ("**Undo** the last step.\nShortcut: " + modifier + "-Z");
    redoButton->setTooltip ("**Redo** the last undo step.\nShortcut: Shift-" + modifier + "-Z, " + modifier + "-Y");

    powerButton->setImages (murl::createPowerIcon (getSchemeColour (ids::buttoncontent)).get());
    powerButton->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtop));
    powerButton->setImageMargin (1.5f);

    // The undo manager reports later changes only, so the buttons are also updated once by hand
    // for the history that already exists.
    undoManager.addChangeListener (this);
    updateUndoButtons();

    undoButton->onClick = [this] { undo(); };
    redoButton->onClick = [this] { redo(); };

    // An empty function selects the system clock. This also stamps the gear button, which must
    // exist by now.
    setClock ({});
}

Drumvex3GUI::~Drumvex3GUI()
{
    // The chooser shows the preview: it must not outlive it.
    sampleChooser.reset();
    samplePreview.reset();
    // The undo manager comes from the processor and lives on after this editor, so it must not
    // keep a pointer to it.
    undoManager.removeChangeListener (this);
}

//============================================================================== sample files
void Drumvex3GUI::addSampleFiles (const juce::StringArray& paths, juce::ValueTree parent, int index)
{
    // A negative index appends to the end of the parent.
    if (index < 0)
        index = parent.getNumChildren();

    auto settings = getDataChild (ids::globalparams);
    const bool selectNew = settings[ids::selectsamplesonload];
    auto sampler = getDataChild (ids::sampler);
    // The old selection is cleared before anything is added, so that only the new layers end up
    // selected. It is left alone when the setting is off.
    if (selectNew)
        murl::setAllSelectedExcept (sampler.getChildWithName (ids::slist), false, &undoManager, {});

    auto& samplePane = generatorPage->getSoundEditor().getSamplePane();
    juce::Array<juce::ValueTree> added;
    juce::Array<juce::File> refused;
    // Walking backwards while inserting at one fixed index keeps the order of the files. For A, B,
    // C at index 2, C goes in first, B pushes it to 3, then A pushes both on, which leaves A, B, C
    // at 2, 3, 4. Refused files are inserted at the front for the same reason.
    for (int i = paths.size(); --i >= 0;)
    {
        const auto file = murl::fileFromStoredPath (paths[i]);
        if (! samplePane.canReadFile (file))
        {
            refused.insert (0, file);
            continue;
        }
        juce::ValueTree layer (ids::sample);
        // The path is set without the undo manager while the layer is still outside the tree.
        // Adding the finished child is the recorded step, so an undo takes out the layer as a
        // whole.
        layer.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        parent.addChild (layer, index, &undoManager);
        added.add (layer);
    }
    samplePane.showRefusedFiles (refused);
    if (added.isEmpty())
        return;

    // One rebuild serves the whole batch. It comes before the loop below, which asks the layers
    // for their length and sample rate.
    productProcessor.getGenerator().rebuildSoundPool (false);

    if (! selectNew)
        return;

    // The view will span the longest new sample, but at least 10 ms. Files of 44100 frames at
    // 44100 and 96000 frames at 48000 last 1000 and 2000 ms, so the range becomes 0 to 2000.
    float longestMs = 10.0f;
    for (auto& layer : added)
    {
        layer.setProperty (ids::selected, true, &undoManager);
        const murl::SampleLayerRef ref (layer);
        longestMs = std::max (longestMs, (float) ref.getLength() * 1000.0f / (float) ref.getSamplerate());
    }
    auto samplerParams = sampler.getChildWithName (ids::params);
    auto viewRange = samplerParams.getChildWithName (ids::visrange);
    viewRange.setProperty (ids::min, 0.0, &undoManager);
    viewRange.setProperty (ids::max, (double) longestMs, &undoManager);
    params.getTree().setProperty (ids::soundedittab, 0, &undoManager);
}

void Drumvex3GUI::addSamples()
{
    const auto startFolder = murl::chooserStartFolder (murl::ChooserKind::loadSamples,
                                                       murl::ChooserFolderSources::fromSettings (getDataChild (ids::globalparams)));

    // An earlier chooser still points at the old preview, so it goes first, before samplePreview
    // is replaced below.
    sampleChooser.reset();
    auto& samplePane = generatorPage->getSoundEditor().getSamplePane();
    auto preview = std::make_unique<OpenSamplePreview> (*this, samplePane.getFormatManager());
    murl::matchComponentScale (*this, *preview);
    samplePreview = std::move (preview);

    // JUCE's own browser: the native choosers of this platform show no preview.
    sampleChooser = std::make_unique<juce::FileChooser> ("Load Samples...", startFolder, samplePane.getSampleFileWildcard(), false);
    // The call returns at once and the callback comes when the user has finished, hence the safe
    // pointer in place of a plain this.
    sampleChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectMultipleItems,
                                [safe = juce::Component::SafePointer<Drumvex3GUI> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safe == nullptr)
                                        return;
                                    juce::StringArray paths;
                                    for (const auto& file : chooser.getResults())
                                        paths.add (file.getFullPathName());
                                    safe->addChosenSampleFiles (paths);
                                },
                                samplePreview.get());
    murl::placeOpenFileChooserOn (*this);
}

void Drumvex3GUI::addChosenSampleFiles (const juce::StringArray& paths)
{
    auto settings = getDataChild (ids::globalparams);
    const auto folder = paths.isEmpty() ? juce::String() : juce::File (paths[paths.size() - 1]).getParentDirectory().getFullPathName();
    settings.setProperty (ids::samplechooserpath, folder, &undoManager);

    auto sampleList = getDataGrandchild (ids::sampler, ids::slist);
    std::vector<juce::ValueTree> selected;
    if (murl::collectLayers (sampleList, selected, true) == 0)
        return addSampleFiles (paths, sampleList, -1);

    // New layers go right behind the last selected one and into the same parent, which need not be
    // the top list. If that layer has index 3, the files start at index 4. The place is worked out
    // before addSampleFiles changes the selection.
    const auto& last = selected.back();
    auto parent = last.getParent();
    addSampleFiles (paths, parent, parent.indexOf (last) + 1);
}

bool Drumvex3GUI::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every drag is accepted here; filesDropped sorts out presets, readable audio and refused
    // files once the names are dropped.
    return true;
}

void Drumvex3GUI::filesDropped (const juce::StringArray& files, int, int)
{
    // A preset alone is loaded, not refused as audio.
    if (files.size() == 1 && presetManager->loadPresetFile (murl::fileFromStoredPath (files[0])))
        return;

    auto sampleList = getDataGrandchild (ids::sampler, ids::slist);
    std::vector<juce::ValueTree> selected;
    murl::collectLayers (sampleList, selected, true);

    // A single file replaces the sound of a layer only if the generator page shows and exactly one
    // layer, of the sample type, is selected. Any other drop is appended to the end of the top
    // list; unlike in the file chooser, the selection does not set the place.
    if (generatorPage->isVisible() && files.size() == 1 && selected.size() == 1 && selected.front().hasType (ids::sample))
    {
        auto& samplePane = generatorPage->getSoundEditor().getSamplePane();
        const auto file = murl::fileFromStoredPath (files[0]);
        if (samplePane.canReadFile (file))
            samplePane.replaceSampleWithFile (selected.front(), file);
        else
            samplePane.showRefusedFiles ({ file });
    }
    else
    {
        addSampleFiles (files, sampleList, -1);
    }
}

void Drumvex3GUI::addProductColours()
{
    // The detector's marks in the brand's copper (0.72, 0.42, 0.11 of full scale).
    constexpr juce::uint32 copper = 0x00b86b1c;
    auto& scheme = getColourScheme();
    scheme.setColour (ids::triggermarker.toString(), juce::Colour (0xff000000));
    scheme.setColour (ids::triggermarkerretrigger.toString(), juce::Colour (0xff008000));
    scheme.setColour (ids::triggermarkermidi.toString(), juce::Colour (0xff000000 | copper));
    scheme.setColour (ids::triggerlisthighlight.toString(), juce::Colour (0xffffa500));
    scheme.setColour (ids::midinoteonfreq.toString(), juce::Colour (0x80000000 | copper));
    scheme.setColour (ids::midirangefreq.toString(), juce::Colour (0x20000000 | copper));
    scheme.setColour (ids::midinoteonfreqoutside.toString(), juce::Colour (0x60808080));
}

//============================================================================== pages
void Drumvex3GUI::showPage (bool detector)
{
    // The tabs follow the property here and must not report clicks: a notification would reach
    // buttonClicked, which writes the same property again.
    detectorTab->setToggleState (detector, juce::dontSendNotification);
    generatorTab->setToggleState (! detector, juce::dontSendNotification);
    detectorPage->setVisible (detector);
    generatorPage->setVisible (! detector);
}

void Drumvex3GUI::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    murl::PluginEditor::valueTreePropertyChanged (tree, property);

    // ValueTree comparison asks whether both refer to the same node, not whether their contents
    // match, so an equal-looking tree elsewhere does not switch the page.
    if (tree == eqParams && property == ids::visible)
        showPage ((bool) tree[property]);
    else if (tree == globalParams && property == ids::guicolorscheme)
        rebuildForNewScheme();
}

void Drumvex3GUI::rebuildForNewScheme()
{
    // The whole editor is rebuilt in the new colours, later: this call may
    // come from a control of the editor that is about to be deleted. The
    // change arrives twice (the editor listens to the root and to
    // "globalparams"), and one rebuild is enough.
    if (rebuildPosted)
        return;
    rebuildPosted = true;

    // Read now, because this editor may no longer exist when the posted call runs; for the same
    // reason the lambda captures no this.
    const bool settingsShowing = settingsPane->getParentComponent() != nullptr && settingsPane->isVisible();

    juce::Component::SafePointer<juce::Component> wrapper (getParentComponent());
    auto& owner = productProcessor;

    juce::MessageManager::callAsync ([wrapper, &owner, settingsShowing]
    {
        auto* scalable = dynamic_cast<murl::ScalablePluginEditor*> (wrapper.getComponent());

        // The safe pointer is null if the window was closed in the meantime. The processor
        // reference is used only after this test has passed.
        if (scalable == nullptr)
            return;

        // The constructor reads the scheme name from the shared state, so the new editor starts in
        // the new colours without being told about them.
        auto newEditor = std::make_unique<Drumvex3GUI> (owner);
        // The pane can be centred before the editor is on screen, since the constructor has
        // already set its size.
        if (settingsShowing)
            newEditor->showGlobalSettings();

        scalable->replaceEditor (std::move (newEditor));
    });
}

void Drumvex3GUI::buttonClicked (juce::Button* button)
{
    // JUCE tells a radio tab that a click on the other one switched it off
    // as if it had been clicked itself: a click leaves a tab on.
    const bool isTab = button == generatorTab.get() || button == detectorTab.get();
    if (isTab && ! button->getToggleState())
        return;

    if (button == settingsButton.get() || button == gearButton.get())
    {
        showGlobalSettings();
    }
    else if (button == generatorTab.get())
    {
        // A true value means that the detector page is showing. Clearing it is enough here, as the
        // tree listener then swaps the pages.
        if ((bool) eqParams[ids::visible])
        {
            eqParams.setProperty (ids::visible, false, &undoManager);
        }
        else
        {
            // Already on the generator page: back to the instance's output settings.
            murl::setAllSelectedExcept (getDataGrandchild (ids::sampler, ids::slist), false, &undoManager, {});
            params[ids::soundedittab] = 5;
        }
        // Either tab click also switches listening off, whether or not the page changes.
        eqParams.setProperty (ids::listen, false, &undoManager);
    }
    else if (button == detectorTab.get())
    {
        eqParams.setProperty (ids::listen, false, &undoManager);
        eqParams.setProperty (ids::visible, true, &undoManager);
    }
}

//============================================================================== undo
void Drumvex3GUI::updateUndoButtons()
{
    undoButton->setEnabled (undoManager.canUndo());
    redoButton->setEnabled (undoManager.canRedo());
}

void Drumvex3GUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManager)
        updateUndoButtons();
}

void Drumvex3GUI::undo()
{
    undoManager.undo();
    // Layers that came back need their sounds (and "storage") at once.
    productProcessor.getGenerator().rebuildSoundPool (false);
}

void Drumvex3GUI::redo()
{
    undoManager.redo();
    productProcessor.getGenerator().rebuildSoundPool (false);
}

//============================================================================== keys and clicks
bool Drumvex3GUI::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // The key code, not the typed character: with Ctrl held that is a control character.
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    // The modifier sets are matched exactly, so that Ctrl-Shift-S or Ctrl-Alt-Z, for instance, is
    // not taken for the shorter shortcut.
    const bool ctrlOnly = modifiers.isCtrlDown() && ! modifiers.isShiftDown() && ! modifiers.isAltDown();
    const bool ctrlShiftOnly = modifiers.isCtrlDown() && modifiers.isShiftDown() && ! modifiers.isAltDown();

    if (ctrlOnly && letter == 's')
        return true;    // taken so that hosts do not save their project while the editor has focus
    if (ctrlOnly && letter == 'z')
    {
        undo();
        return true;
    }
    if ((ctrlShiftOnly && letter == 'z') || (ctrlOnly && letter == 'y'))
    {
        redo();
        return true;
    }

    // The generator page sees keys only while it is the chosen page, and only after the shortcuts
    // above. It also comes before the trigger key below, so it can claim a plain A for itself.
    if (! (bool) eqParams[ids::visible] && generatorPage->keyPressed (key))
        return true;

    if (! modifiers.isAnyModifierKeyDown() && letter == 'a')
    {
        // Plays a test hit just at the upper detection threshold: the level is stored in dB and
        // the event wants a gain, so -20 dB becomes about 0.1. The release is posted straight
        // after the press, in that order.
        const auto thresholdDb = (float) getDataGrandchild (ids::trig, ids::params)[ids::thresholdmax];
        juce::ValueTree down (ids::tdmousedown);
        down.setProperty (ids::gain, (double) murl::fastDbToGain (thresholdDb), nullptr);
        postGuiEvent (down);
        postGuiEvent (juce::ValueTree (ids::tdmouseup));
        return true;
    }
    // An unhandled key is passed on by JUCE to the parent component.
    return false;
}

void Drumvex3GUI::mouseDown (const juce::MouseEvent&)
{
    // JUCE delivers a click here when no child component took it, so pressing on the bare
    // background clears the layer selection.
    murl::setAllSelectedExcept (getDataGrandchild (ids::sampler, ids::slist), false, &undoManager, {});
}

//============================================================================== presets
void Drumvex3GUI::showDetectorPresetMenu()
{
    const auto folder = Drumvex3AudioProcessor::getDetectorPresetFolder();
    // Created on the first use and kept, so the folder passed in counts only for that first call.
    if (detectorPresetManager == nullptr)
        detectorPresetManager = std::make_unique<murl::PresetGUIManager> (dataTree, "Detector Presets", "xml",
                                                                          murl::PresetMenuLevel::reduced, folder,
                                                                          ids::loaddetectorpreset, ids::savedetectorpreset,
                                                                          ids::detectorpreset);

    detectorPresetManager->showPresetMenu (detectorPresetButton.get(), {});
}

void Drumvex3GUI::makePresetPortable()
{
    // The box does not block. The answer arrives later, perhaps after the editor has gone, and a
    // yes merely posts an event; the preset is not changed here.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Make Preset Portable")
                                      .withMessage ("Do you want change the current preset to make it as portable as possible?\n"
                                                    "Input filter and threshold settings will be copied from the init preset.\n"
                                                    "All sample view ranges will be reset.")
                                      .withButton (" OK ")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [safe = juce::Component::SafePointer<Drumvex3GUI> (this)] (int result)
                                  {
                                      // 1 is the first button (" OK "); 0 is Cancel or a closed box.
                                      if (safe != nullptr && result == 1)
                                          safe->postGuiEvent (juce::ValueTree (ids::makepresetportable));
                                  });
}

bool Drumvex3GUI::isBusy()
{
    return (bool) params[ids::recinput].getValue();
}

//============================================================================== tick
void Drumvex3GUI::setClock (std::function<double()> secondsNow)
{
    clock = secondsNow != nullptr ? std::move (secondsNow)
                                  : [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    // The stamp is taken again from the new clock. The difference between two unrelated clocks
    // would otherwise be added to the phase at the next tick and throw the gear far off.
    gearButton->lastTickSeconds = clock();
}

void Drumvex3GUI::guiTick()
{
    if (detectorPage->isVisible())
    {
        // Guide updates wait until the detector page shows. The display is redrawn on each tick
        // only as long as the time stamp has not passed the end of its MIDI marker, which spares
        // repaints when nothing moves.
        auto& eqDisplay = detectorPage->getEQPane().getDisplay();
        eqDisplay.applyPendingGuideUpdates();
        const auto timestamp = (double) params[ids::timestamp].getValue();
        if (timestamp <= eqDisplay.midiMarkerEndTime)
            eqDisplay.repaint();
    }
    turnGear();
}

void Drumvex3GUI::turnGear()
{
    // The turn is timed, not counted in ticks: one turn a second at any redraw rate.
    auto& gear = *gearButton;
    const auto now = clock();
    const auto previous = gear.lastTickSeconds;
    // Stamped on every tick, even when the gear rests and the function returns early. Otherwise
    // the first step after a rest of 40 seconds would count all of them as turning time.
    gear.lastTickSeconds = now;

    const auto* companion = gear.linkedComponent.get();
    const bool hovered = gear.getState() != juce::Button::buttonNormal
                         || (companion != nullptr && companion->isMouseOver (true));
    const bool active = gear.isEnabled() && hovered;
    // Only a gear at phase 0 stays at rest. One that is left in mid-turn keeps going until it
    // completes the turn below.
    if (! active && gear.phase == 0.0f)
        return;

    // Phase counts turns. At 0.98 a tick of 0.04 s gives 1.02: a hovered gear carries on at 0.02,
    // so no time is lost, while one that is no longer hovered stops at 0.
    gear.phase += (float) (now - previous);
    if (gear.phase >= 1.0f)
        gear.phase = active ? std::fmod (gear.phase, 1.0f) : 0.0f;   // the gear finishes its turn and rests
    gear.repaint();
}

//============================================================================== settings pane
void Drumvex3GUI::showGlobalSettings()
{
    if (blocker == nullptr)
        blocker = std::make_unique<murl::GUIBlocker>();

    // The blocker goes on top of the present children and the pane is then brought in front of it,
    // so that the pane takes clicks while the rest of the editor is covered.
    addAndMakeVisible (*blocker);
    // Closing takes the pane out of the editor but does not delete it, so it may have to be added
    // again when the settings are reopened.
    if (settingsPane->getParentComponent() != this)
        addChildComponent (*settingsPane);
    settingsPane->setVisible (true);

    blocker->setBounds (getLocalBounds());
    settingsPane->setCentrePosition (getLocalBounds().getCentre());
    settingsPane->toFront (true);

    blocker->onClick = [pane = juce::Component::SafePointer<GlobalSettingsPane> (settingsPane.get())]
    {
        if (pane == nullptr)
            return;

        if (auto* gui = pane->findParentComponentOfClass<Drumvex3GUI>())
            gui->removeBlocker();
        if (auto* parent = pane->getParentComponent())
            parent->removeChildComponent (pane);
    };
}

void Drumvex3GUI::removeBlocker()
{
    // Calling this without a blocker does nothing. Only the blocker is dropped, not the pane; the
    // next showGlobalSettings makes a new one.
    if (blocker == nullptr)
        return;

    removeChildComponent (blocker.get());
    blocker.reset();
}

murl::FilterFactory* Drumvex3GUI::getFilterFactory()
{
    // Made on the first request. The editor keeps the object and later calls return the same
    // pointer, so callers must neither delete it nor hold it longer than the editor.
    if (filterFactory == nullptr)
        filterFactory = std::make_unique<murl::DetectorFilterFactory>();
    return filterFactory.get();
}

//============================================================================== layout
void Drumvex3GUI::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (getSchemeColour (ids::backgroundbottom));
    // The editor is declared opaque, so the two rectangles together have to cover it fully. This
    // one starts at row 25 and the header strip, painted second, covers rows 0 to 26, so the
    // overlap leaves no gap.
    g.fillRect (-2, 25, w + 4, h - 23);
    g.setColour (getSchemeColour (ids::backgroundmiddle));
    g.fillRect (-2, 0, w + 4, 27);
}

void Drumvex3GUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    settingsButton->setBounds (0, 1, 140, 26);
    gearButton->setBounds (3, 3, 22, 22);
    productName->setBounds (22, 0, 125, 26);

    // The bar's name field is centred in the editor.
    presetBar->setBounds (0, 0, 250, 18);
    const auto& nameField = presetBar->getNameLabel();
    presetBar->setTopLeftPosition (w / 2 - nameField.getWidth() / 2 - nameField.getX(), 5);

    // Undo and redo hang on the right end of the bar, so they must be placed after it.
    undoButton->setBounds (presetBar->getRight() + 4, 4, 20, 20);
    redoButton->setBounds (undoButton->getRight(), 4, 20, 20);
    powerButton->setBounds (w - 24, 4, 20, 20);

    detectorTab->setBounds (0, headerHeight, tabStripWidth, detectorTabHeight);
    const auto tab = detectorTab->getBounds();
    // The detector tab carries a small button at each end, both inset by 3 pixels. For a tab 24
    // wide from 28 to 154 they are 18 by 18, the lock at y 31 and the preset menu at y 133. The
    // max calls keep sizes from going negative in a small tab.
    const auto inset = std::min (tab.getHeight(), 24);
    detectionLockButton->setBounds (tab.getX() + 3, tab.getY() + 3, std::max (tab.getWidth() - 6, 0), std::max (inset - 6, 0));
    detectorPresetButton->setBounds (tab.getX() + 3, tab.getBottom() - inset + 3, std::max (tab.getWidth() - 6, 0), std::max (inset - 6, 0));

    detectorPage->setBounds (tabStripWidth + 1, headerHeight, w - tabStripWidth - 1, h - headerHeight);
    // Takes whatever height is left below the detector tab and a one-pixel gap: from y 155 down to
    // the bottom edge.
    generatorTab->setBounds (0, tab.getBottom() + 1, tabStripWidth, h - tab.getBottom() - 1);
    // Both pages occupy the same area; showPage makes one of them visible at a time.
    generatorPage->setBounds (detectorPage->getBounds());
}
