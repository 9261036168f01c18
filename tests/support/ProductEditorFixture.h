#pragma once

#include "gui/pages/shell/Drumvex3GUI.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"
#include "support/EditorGestures.h"
#include "support/FakeHostEnvironment.h"
#include "support/JucePrinters.h"
#include "support/SampleLayers.h"
#include "support/TemporarySchemeFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace drumvex3::test
{
/** Keeps a copy of every command node appended under "guievents" (the
    processor runs and removes each one at once). */
class GuiCommandRecorder final : private juce::ValueTree::Listener
{
public:
    explicit GuiCommandRecorder (juce::ValueTree guiEvents) : events (std::move (guiEvents))   { events.addListener (this); }
    ~GuiCommandRecorder() override                                                            { events.removeListener (this); }

    /** The recorded commands, oldest first. */
    const std::vector<juce::ValueTree>& commands() const noexcept   { return recorded; }
    void clear()                                                     { recorded.clear(); }

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent == events)
            recorded.push_back (child.createCopy());
    }

    juce::ValueTree events;
    std::vector<juce::ValueTree> recorded;
};

/** One entry of a layer list a test builds: its type ("sample", "synth1",
    "input"), whether it is selected, and optionally its custom envelope's
    target (-1: no "envmod" node). */
struct LayerSpec
{
    juce::Identifier type;
    bool selected = false;
    int customEnvelopeTarget = -1;
};

/** The product processor in a fresh home (with a scheme folder), a fake host
    environment, and its main editor with 100 ms GUI ticks; every command the
    editor posts is recorded. Gestures run with a mouse button held, and idle
    ticks then close the undo step as the editor does between gestures. */
class ProductEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<Drumvex3AudioProcessor>();
        processor->getGlobalParamsTree().setProperty (murl::ids::guirate, 10, nullptr);
        recorder = std::make_unique<GuiCommandRecorder> (processor->getGuiEventsTree());
        editor = std::make_unique<Drumvex3GUI> (*processor);
        undoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
        editor.reset();
        recorder.reset();
        processor.reset();
    }

    juce::UndoManager& undoManager()       { return processor->getUndoManager(); }
    juce::ValueTree params() const         { return processor->getParamsTree(); }
    juce::ValueTree eqParams() const       { return processor->getEqParams(); }
    juce::ValueTree layerList() const      { return processor->getRootGrandchild (murl::ids::sampler, murl::ids::slist); }
    const std::vector<juce::ValueTree>& commands() const   { return recorder->commands(); }

    static void pump (int ms = 20)         { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Replaces the layer list by the given layers (sample layers hold a short
        stored sample), lets the pool build their sounds and starts a new
        undo history. Returns the layer nodes in order. */
    std::vector<juce::ValueTree> setLayers (const std::vector<LayerSpec>& wanted)
    {
        auto list = layerList();
        list.removeAllChildren (nullptr);
        std::vector<juce::ValueTree> layers;

        for (const auto& layerWanted : wanted)
        {
            // Named as the layer list names the layers it adds.
            auto layer = layerWanted.type == murl::ids::sample ? storedSampleLayer (shortSample(), 48000.0)
                                                               : juce::ValueTree (layerWanted.type).setProperty (
                                                                     murl::ids::label, layerWanted.type == murl::ids::synth1 ? "Synth" : "Input", nullptr);
            if (layerWanted.customEnvelopeTarget >= 0)
                layer.appendChild (juce::ValueTree (murl::ids::envmod).setProperty (murl::ids::target, layerWanted.customEnvelopeTarget, nullptr), nullptr);
            layer.setProperty (murl::ids::selected, layerWanted.selected, nullptr);
            list.appendChild (layer, nullptr);
            layers.push_back (layer);
        }

        processor->getGenerator().rebuildSoundPool (false);
        undoManager().clearUndoHistory();
        deliverPostedMessages();    // the pages' asynchronous updates, as before a user sees them
        return layers;
    }

    /** Runs `action` as one user gesture, then lets the editor close the step. */
    template <typename Action>
    void gesture (Action&& action)
    {
        runGesture (environment, *editor, std::forward<Action> (action));
    }

    TemporarySchemeFolder schemes;
    FakeHostEnvironment environment;
    murl::HostEnvironment::ScopedOverride environmentOverride { environment };
    std::unique_ptr<Drumvex3AudioProcessor> processor;
    std::unique_ptr<GuiCommandRecorder> recorder;
    std::unique_ptr<Drumvex3GUI> editor;

private:
    static juce::AudioBuffer<float> shortSample()
    {
        juce::AudioBuffer<float> audio (1, 64);
        audio.clear();
        audio.setSample (0, 0, 0.5f);
        return audio;
    }
};
} // namespace drumvex3::test
