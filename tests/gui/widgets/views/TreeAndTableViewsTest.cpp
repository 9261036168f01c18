/*
 * Tests the list and tree views and the helpers that route mouse input around them: selection and
 * background clicks in the tree, tree items that follow their ValueTree node, mouse calls
 * forwarded from a row to its owner, presses outside a table's rows, and the sharing of the wheel
 * between a scrolling list and the controls in it. Mouse handlers are called directly with made-up
 * events, so no window needs to receive input. Small recorders count or list what arrives, and
 * tests compare these records before and after each step.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/views/CustomTableListBox.h"
#include "gui/widgets/views/CustomTreeView.h"
#include "gui/widgets/views/MouseListenerDetour.h"
#include "gui/widgets/views/SelectableTreeItem.h"
#include "gui/widgets/views/ViewportWheelTimer.h"
#include "gui/widgets/bound/kvKnob.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace
{
using namespace drumvex3::test;
using MK = juce::ModifierKeys;
namespace ids = murl::ids;

/** An item that mirrors its node's children, as the layer list's items do. */
class NodeItem : public murl::SelectableTreeItem
{
public:
    using SelectableTreeItem::SelectableTreeItem;

    // Answered from the node, so it holds even before the sub-items have been built.
    bool mightContainSubItems() override   { return node.getNumChildren() > 0; }
    int getItemHeight() const override     { return 20; }

    // Rebuilds one level: the new items get no sub-items until they are refreshed themselves.
    // clearSubItems deletes the old items, so pointers taken from getSubItem earlier are no longer
    // valid afterwards.
    void refreshSubItems() override
    {
        ++refreshes;
        clearSubItems();

        for (auto child : node)
            addSubItem (new NodeItem (child));
    }

    // Counts rebuilds, so tests can tell a change that was acted on from one that was ignored.
    int refreshes = 0;
};

struct TreeRecorder : murl::CustomTreeViewListener
{
    int background = 0, right = 0;
    void treeViewBackgroundClicked (const juce::MouseEvent&) override   { ++background; }
    void treeViewRightClicked (const juce::MouseEvent&) override        { ++right; }
};

class TreeViewTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        root.appendChild (juce::ValueTree ("sample").setProperty (ids::label, "kick", nullptr), nullptr);
        root.appendChild (juce::ValueTree ("sample").setProperty (ids::label, "snare", nullptr), nullptr);
        item = new NodeItem (root);
        // The constructor does not build sub-items, so the first build is asked for here. It
        // counts as refresh number 1 in the totals below.
        item->refreshSubItems();
        view.setRootItem (item);
        view.setDefaultOpenness (true);
        // Root and two samples at 20 px each fill y = 0 to 60, which leaves y = 250 on the empty
        // background.
        view.setBounds (0, 0, 200, 300);
        view.listener = &recorder;
    }

    void TearDown() override
    {
        // A TreeView does not own its root item, so the item is detached first and then deleted;
        // the other order would leave the view with a dangling pointer.
        view.setRootItem (nullptr);
        delete item;
        WidgetTest::TearDown();
    }

    // `held` applies through ScopedModifiers while the call runs, whereas `eventModifiers` travels
    // in the event itself.
    void press (juce::Point<float> at, MK held = {}, MK eventModifiers = MK (MK::leftButtonModifier))
    {
        ScopedModifiers modifiers (held);
        view.mouseDown (makeMouseEvent (view, at, eventModifiers));
    }

    juce::ValueTree root { "group" };
    NodeItem* item = nullptr;
    murl::CustomTreeView view;
    TreeRecorder recorder;
};

TEST_F (TreeViewTest, BackgroundClickFirstClearsTheSelectionThenReports)
{
    // The second argument false keeps other items selected, so both end up selected.
    item->getSubItem (0)->setSelected (true, false);
    item->getSubItem (1)->setSelected (true, false);

    // With something selected, the click is used up by clearing it; the listener hears just the
    // next click, when nothing is left to clear.
    press ({ 100, 250 });
    EXPECT_EQ (view.getNumSelectedItems(), 0);
    EXPECT_EQ (recorder.background, 0);

    press ({ 100, 250 });
    EXPECT_EQ (recorder.background, 1);
}

TEST_F (TreeViewTest, RightClicksModifiersAndItemRows)
{
    item->getSubItem (0)->setSelected (true, false);

    press ({ 100, 250 }, {}, MK (MK::rightButtonModifier));
    EXPECT_EQ (recorder.right, 1);
    EXPECT_EQ (view.getNumSelectedItems(), 1) << "a right click keeps the selection";

    for (auto held : { MK::ctrlModifier, MK::shiftModifier, MK::altModifier })
        press ({ 100, 250 }, MK (held));

    EXPECT_EQ (view.getNumSelectedItems(), 1) << "modifier clicks on the empty area do nothing";

    // y = 10 is inside the root's row (0 to 20), so the view neither clears the selection nor
    // reports a background click.
    press ({ 100, 10 });
    EXPECT_EQ (view.getNumSelectedItems(), 1) << "rows handle their own presses";
    EXPECT_EQ (recorder.background, 0);

    view.listener = nullptr;
    // With a selection the press would merely clear it; emptying it first makes the press take the
    // path that would call the listener.
    view.clearSelectedItems();
    press ({ 100, 250 }); // no listener: nothing to call
}

TEST_F (TreeViewTest, ItemNamesAndChildChangesKeepACollapsedGroupClosed)
{
    // The name is the node's type followed by its label; the group has no label, so its type
    // stands alone.
    EXPECT_EQ (item->getSubItem (0)->getUniqueName(), "samplekick");
    EXPECT_EQ (item->getUniqueName(), "group");

    struct Case { bool collapsed; bool expectOpen; };
    for (const auto& c : { Case { true, false }, Case { false, true } })
    {
        // Set before the counts are taken, so the difference below comes from the added child
        // alone.
        root.setProperty (ids::collapsed, c.collapsed, nullptr);
        const auto refreshesBefore = item->refreshes;
        const auto childrenBefore = item->getNumSubItems();

        root.appendChild (juce::ValueTree ("sample").setProperty (ids::label, "hat", nullptr), nullptr);
        EXPECT_EQ (item->refreshes, refreshesBefore + 1);
        EXPECT_EQ (item->getNumSubItems(), childrenBefore + 1);
        // The collapsed property decides the openness after a rebuild: the first pass leaves the
        // item closed, the second opens it again.
        EXPECT_EQ (item->isOpen(), c.expectOpen) << "collapsed " << c.collapsed;
    }

    // A ValueTree listener also hears changes deeper in the tree, so the item has to compare the
    // parent with its own node. The total stays at 3: the first build and the two added children.
    root.getChild (0).appendChild (juce::ValueTree ("sample"), nullptr);
    EXPECT_EQ (item->refreshes, 3) << "only changes of its own node";

    // Moving and removing a child each cause one rebuild, which takes the total from 3 to 5.
    root.moveChild (0, 1, nullptr);
    root.removeChild (0, nullptr);
    EXPECT_EQ (item->refreshes, 5);
}

TEST_F (TreeViewTest, PluginEditorIsFoundThroughTheViewsPane)
{
    // The view has no parent yet, so there is no pane to lead to an editor.
    EXPECT_EQ (item->getPluginEditor(), nullptr);

    struct Pane : juce::Component, murl::PluginComponent {} pane;
    editor->addAndMakeVisible (pane);
    pane.addAndMakeVisible (view);
    EXPECT_EQ (item->getPluginEditor(), editor.get());
    // The view belongs to the fixture and outlives the local pane, so it is taken out before the
    // pane goes.
    pane.removeChildComponent (&view);
}

//==============================================================================
/** Notes which mouse calls reach it, and where. */
struct MouseRecorder : juce::Component
{
    std::vector<std::pair<juce::String, juce::Point<float>>> calls;
    // Stores the position relative to the event's own component, which shows whether the event was
    // converted.
    void note (const char* what, const juce::MouseEvent& e)   { calls.emplace_back (what, e.position); }
    void mouseMove (const juce::MouseEvent& e) override        { note ("move", e); }
    void mouseDown (const juce::MouseEvent& e) override        { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override        { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override          { note ("up", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override   { note ("wheel", e); }
    void mouseEnter (const juce::MouseEvent& e) override       { note ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override        { note ("exit", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
};

TEST (MouseListenerDetour, PassesPressesDragsAndWheelMovesToTheTargetInItsCoordinates)
{
    MouseRecorder target;
    target.setBounds (0, 0, 200, 200);
    juce::Component row;
    target.addAndMakeVisible (row);
    row.setBounds (10, 40, 100, 16);
    murl::MouseListenerDetour detour (target);

    // The row sits at (10, 40) in the target, so (5, 3) in the row must arrive as (15, 43).
    const auto e = makeMouseEvent (row, { 5.0f, 3.0f });
    detour.mouseMove (e);
    detour.mouseDown (e);
    detour.mouseDrag (e);
    detour.mouseUp (e);
    detour.mouseWheelMove (e, {});
    // These last three calls must leave no record: eight calls go in and five come out, in the
    // same order.
    detour.mouseEnter (e);
    detour.mouseExit (e);
    detour.mouseDoubleClick (e);

    const std::vector<std::pair<juce::String, juce::Point<float>>> expected {
        { "move", { 15.0f, 43.0f } }, { "down", { 15.0f, 43.0f } }, { "drag", { 15.0f, 43.0f } },
        { "up", { 15.0f, 43.0f } }, { "wheel", { 15.0f, 43.0f } } };
    EXPECT_EQ (target.calls, expected) << "entering, leaving and double clicks stay with the row";
}

//==============================================================================
struct Rows : juce::TableListBoxModel
{
    // Three rows of 20 px end 60 px below the header, so an offset of 55 hits the third row and 65
    // misses them all.
    int getNumRows() override { return 3; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
};

struct TableRecorder : CustomTableListBoxListener
{
    int background = 0;
    void tableBackgroundClicked (const juce::MouseEvent&) override   { ++background; }
};

TEST (CustomTableListBox, ReportsPressesOutsideEveryRow)
{
    Rows rows;
    CustomTableListBox table ("t", &rows);
    table.getHeader().addColumn ("c", 1, 100);
    table.setRowHeight (20);
    table.setBounds (0, 0, 200, 200);
    TableRecorder recorder;
    table.listener = &recorder;
    const auto headerHeight = table.getHeaderHeight();

    struct Case { float x, y; int reports; };
    // The last case has the height of the first row, but x = 200 is just past the last pixel
    // column, 199, and so counts as outside.
    const Case cases[] = {
        { 50.0f, (float) headerHeight + 5.0f, 0 },    // first row
        { 50.0f, (float) headerHeight + 55.0f, 0 },   // third row
        { 50.0f, (float) headerHeight + 65.0f, 1 },   // below the last row
        { 200.0f, (float) headerHeight + 5.0f, 1 },   // x equal to the width
    };

    for (const auto& c : cases)
    {
        recorder.background = 0;
        table.mouseDown (makeMouseEvent (table, { c.x, c.y }));
        EXPECT_EQ (recorder.background, c.reports) << c.x << ", " << c.y;
    }
}

//==============================================================================
class ViewportWheelTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        content.setSize (300, 1000);
        // The false leaves ownership with the fixture; the viewport must not delete a member. The
        // content is larger than the view both ways, so there is room to scroll in either
        // direction.
        viewport.setViewedComponent (&content, false);
        viewport.setBounds (0, 0, 200, 200);
        content.addAndMakeVisible (slider);
        slider.setBounds (10, 10, 40, 60);
        content.addAndMakeVisible (plain);
        plain.setBounds (100, 10, 40, 60);
    }

    void TearDown() override
    {
        // Detaches the slider and the plain component without deleting them, as they are fixture
        // members too.
        content.removeAllChildren();
        WidgetTest::TearDown();
    }

    /** A wheel event over `under`, as the viewport receives it (eventComponent the viewport). */
    void wheelOver (juce::Component& under, float dx, float dy)
    {
        auto details = wheelDetails (dy);
        details.deltaX = dx;
        const auto now = juce::Time::getCurrentTime();
        // The viewport is the event component and `under` the original one. The position is the
        // same for every call, so the original component is what tells the viewport whose wheel it
        // is.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 20, 20 }, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &viewport, &under, now, { 20, 20 }, now, 1, false);
        viewport.mouseWheelMove (e, details);
    }

    murl::ViewportWheelTimer viewport;
    juce::Component content, plain;
    murl::kvKnob slider { "K" };
};

TEST_F (ViewportWheelTest, SlidersKeepVerticalWheelAfterAPauseAndLoseItWhileScrolling)
{
    EXPECT_FALSE (viewport.wasScrolledRecently()) << "the time stamp starts at 0";

    // A stamp of 0 counts as long ago, so the slider keeps the wheel and the stamp stays
    // untouched. A negative delta would move the view down.
    wheelOver (slider, 0.0f, -0.5f);
    EXPECT_EQ (viewport.getViewPositionY(), 0) << "after a pause the slider keeps the wheel";
    EXPECT_EQ (viewport.lastWheelScrollTime, 0);

    wheelOver (plain, 0.0f, -0.5f);
    EXPECT_GT (viewport.getViewPositionY(), 0) << "a plain component: the list scrolls";
    EXPECT_TRUE (viewport.wasScrolledRecently());

    const auto scrolled = viewport.getViewPositionY();
    // This follows the last scroll at once, so the slider is treated as part of the moving list
    // and the view goes on.
    wheelOver (slider, 0.0f, -0.5f);
    EXPECT_GT (viewport.getViewPositionY(), scrolled) << "while scrolling the slider does not catch it";

    // Moves the stamp 400 ms back to stand for a pause without waiting; that is long enough for
    // controls to keep the wheel again.
    viewport.lastWheelScrollTime = murl::ViewportWheelTimer::nowMs() - 400;
    // The property gives a plain component the slider's claim on the vertical wheel.
    plain.getProperties().set ("grabvertwheel", true);
    const auto before = viewport.getViewPositionY();
    wheelOver (plain, 0.0f, -0.5f);
    EXPECT_EQ (viewport.getViewPositionY(), before) << "\"grabvertwheel\" keeps it too";
}

TEST_F (ViewportWheelTest, HorizontalWheelScrollsWheneverThereIsRoom)
{
    // The stamp is still 0, the state in which the slider would keep a vertical wheel, yet a
    // horizontal one scrolls: the claim covers the vertical direction only.
    wheelOver (slider, -0.5f, 0.0f);
    EXPECT_GT (viewport.getViewPositionX(), 0);
}

TEST_F (ViewportWheelTest, ContentThatFitsTakesNoWheelAtAll)
{
    // Smaller than the 200 x 200 view, so there is nothing to scroll. The unchanged stamp shows
    // that the event was not counted as a scroll either.
    content.setSize (100, 100);
    wheelOver (plain, 0.0f, -0.5f);
    EXPECT_EQ (viewport.lastWheelScrollTime, 0);

    viewport.setViewedComponent (nullptr, false);
    wheelOver (plain, 0.0f, -0.5f); // no viewed component: ignored
    EXPECT_EQ (viewport.lastWheelScrollTime, 0);
}
} // namespace
