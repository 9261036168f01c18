/*
 * Keeps the layer list and the sound editor in step through the shared "slist" node, and offers
 * each key press to the list before the sound editor.
 */
#include "GeneratorPane.h"

#include "gui/pages/layers/SampleListDisplay.h"
#include "SoundEditor.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

namespace ids = murl::ids;

namespace
{
// A group comes or goes with its layers in one callback that names only the group, so testing for
// layers alone would miss them.
bool isLayerOrGroup (const juce::ValueTree& node)
{
    return murl::isLayer (node) || node.hasType (ids::sgroup);
}
} // namespace

GeneratorPane::GeneratorPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    layerList = std::make_unique<murl::SampleListDisplay> (editor);
    layerList->setName ("new component");
    addAndMakeVisible (*layerList);
    soundEditor = std::make_unique<SoundEditor> (editor);
    soundEditor->setName ("new component");
    addAndMakeVisible (*soundEditor);

    sampleList = getDataGrandchild (ids::sampler, ids::slist);
    sampleList.addListener (this);

    updateSelection();
    // Last, because resized() uses both children.
    setSize (610, 240);
}

GeneratorPane::~GeneratorPane()
{
    sampleList.removeListener (this);
}

void GeneratorPane::updateSelection()
{
    soundEditor->setSelection (getDataGrandchild (ids::sampler, ids::slist));
}

void GeneratorPane::resized()
{
    layerList->setBounds (0, 0, 180, getHeight());
    // Starts one pixel past the list, which leaves a thin gap: at 610 pixels wide the editor gets
    // 429.
    soundEditor->setBounds (181, 0, getWidth() - 181, getHeight());
}

bool GeneratorPane::keyPressed (const juce::KeyPress& key)
{
    if (layerList->keyPressed (key))
        return true;
    // A hidden sound editor gets no keys, so they stay free for the caller.
    return soundEditor->isVisible() && soundEditor->keyPressed (key);
}

void GeneratorPane::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (property == ids::selected && murl::isLayer (node))
        updateSelection();
}

void GeneratorPane::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (isLayerOrGroup (child))
        updateSelection();
}

void GeneratorPane::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (isLayerOrGroup (child))
        updateSelection();
}
