#pragma once

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"
#include "support/AssertionLog.h"
#include "support/FakeHostEnvironment.h"
#include "support/TemporarySchemeFolder.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace drumvex3::test
{
/** A main editor of a chosen size that paints two scheme colours: the whole
    area in "backgroundmiddle" and a marker rectangle in "selectionmain", and
    a line of text in each embedded face below it for a person to look at. */
class PaintingEditor : public murl::PluginEditor
{
public:
    static constexpr int width = 1000, height = 600;
    static inline const juce::Rectangle<int> marker { 100, 100, 200, 100 };

    explicit PaintingEditor (murl::PluginProcessor& p) : PluginEditor (p)   { setSize (width, height); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getSchemeColour (murl::ids::backgroundmiddle));
        g.setColour (getSchemeColour (murl::ids::selectionmain));
        g.fillRect (marker);

        g.setColour (getSchemeColour (murl::ids::textmain));
        g.setFont (murl::makeFont (15.0f));
        g.drawText ("Drumvex3 editor frame: find the flow", 100, 300, 800, 20, juce::Justification::centredLeft);
        g.setFont (murl::makeFont (15.0f, juce::Font::bold));
        g.drawText ("Bold: find the flow", 100, 330, 800, 20, juce::Justification::centredLeft);
    }

    bool busy = false;
    int ticks = 0;
    bool isBusy() override      { return busy; }
    void guiTick() override     { ++ticks; }
};

/** A fresh home with a scheme folder, a fake host environment (VST3, unknown
    host, no button held) and the framework's test product. */
class EditorTest : public ::testing::Test
{
protected:
    TemporarySchemeFolder schemes;
    FakeHostEnvironment environment;
    murl::HostEnvironment::ScopedOverride environmentOverride { environment };
    TestProduct processor;

    juce::ValueTree globalParams() const   { return processor.getGlobalParamsTree(); }
    juce::ValueTree params() const         { return processor.getParamsTree(); }
    int editorsOpen() const                { return static_cast<int> (params()[murl::ids::editorsopen]); }

    std::unique_ptr<PaintingEditor> openEditor()   { return std::make_unique<PaintingEditor> (processor); }
};

/** An open editor of type `EditorType` to which a test adds the components it
    draws, so that they find their scheme colours; all are closed after the test. */
template <typename EditorType = PaintingEditor>
class ComponentsInEditorTest : public EditorTest
{
protected:
    std::unique_ptr<EditorType> editor = std::make_unique<EditorType> (processor);
    std::vector<std::unique_ptr<juce::Component>> owned;

    void TearDown() override
    {
        owned.clear();
        editor.reset();
    }

    /** Adds `component` to the editor at `bounds`, visible, and keeps it. */
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds)
    {
        auto& c = *component;
        c.setBounds (bounds);
        editor->addAndMakeVisible (c);
        owned.push_back (std::move (component));
        return c;
    }

    juce::Colour scheme (const juce::Identifier& id) const   { return editor->getSchemeColour (id); }
};
} // namespace drumvex3::test
