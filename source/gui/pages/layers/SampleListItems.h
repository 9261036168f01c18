#pragma once

#include "gui/widgets/views/SelectableTreeItem.h"

/** The rows of the layer list's tree: the list itself ("slist", hidden by the
    layer list), its groups ("sgroup") and its layers ("sample", "synth1",
    "input"). Groups and layers draw their flash highlight and carry a row
    component on top; drags of layer rows move layers, group rows move groups
    (only to the top level), and layers dropped on an unselected top-level
    layer make a group with it. Message thread only. */

namespace murl
{
/** The drag description of a dragged layer row. */
inline constexpr const char* layerDragDescription = "SampleListDragSample";
/** The drag description of a dragged group row. */
inline constexpr const char* groupDragDescription = "SampleListDragSampleGroup";

/** What the layer list asks of the editor it is in: adding sample layers
    from files, which needs the editor's sample chooser and the processor's
    sample pool. The main editor answers; elsewhere the list adds no files. */
class LayerFileAdding
{
public:
    virtual ~LayerFileAdding() = default;

    /** Makes a layer of each readable file of `paths`, in order, inserted into
        `parent` ("slist" or a group) from `index` on (-1: the end). */
    virtual void addSampleFiles (const juce::StringArray& paths, juce::ValueTree parent, int index) = 0;
    /** Opens the chooser whose files become sample layers. */
    virtual void addSamples() = 0;
};

/** The alpha a highlight level paints with: 0 at or below 0, 255 at or above 1. */
juce::uint8 highlightAlpha (float level);

/** Fills a row's pill in "triggerlisthighlight" at the item's highlight level. */
void paintRowHighlight (SelectableTreeItem& item, juce::Graphics& g, int width, int height);

/** The item of a layer node: a row with its name and listen button. */
class SampleListSample : public SelectableTreeItem
{
public:
    using SelectableTreeItem::SelectableTreeItem;

    bool mightContainSubItems() override   { return false; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics& g, int width, int height) override   { paintRowHighlight (*this, g, width, height); }
    /** A layer of a selected group stays selected. */
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override   { return layerDragDescription; }
    /** Only an unselected top-level layer takes dragged layers (grouping with them). */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;
};
} // namespace murl

/** The hidden root item over the "slist" node. */
class SampleListRoot : public murl::SelectableTreeItem
{
public:
    using SelectableTreeItem::SelectableTreeItem;

    bool mightContainSubItems() override   { return true; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override   { return true; }
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;
    murl::SelectableTreeItem* createSubItem (const juce::ValueTree& child) override;
};

/** The item of an "sgroup" node: its openness is the group's "collapsed";
    selecting it selects its layers. */
class SampleListGroup : public murl::SelectableTreeItem
{
public:
    using SelectableTreeItem::SelectableTreeItem;

    bool mightContainSubItems() override   { return true; }
    void itemOpennessChanged (bool isNowOpen) override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics& g, int width, int height) override   { murl::paintRowHighlight (*this, g, width, height); }
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override   { return murl::groupDragDescription; }
    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    /** Layers may be dropped into a group, groups may not. */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    murl::SelectableTreeItem* createSubItem (const juce::ValueTree& child) override;
};
