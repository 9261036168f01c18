/*
 * Runs the layer list of a real product editor through marks, keys, menus, mouse, drag and drop,
 * rows and edits, and compares the result as text. Most tests write a list in a short notation,
 * where brackets enclose a group and `*` marks a selected entry, let the fixture turn it into
 * layers with silent sounds, act on the rows and print the list back. The processor's value tree
 * is the shared state: rows are looked up from its nodes, and edits, undo steps and recorded
 * commands are read after each action. Rows follow some changes only after the message loop has
 * run, hence the `pump()` calls between a change and a lookup. The flash level and alpha tests
 * need no editor.
 */
#include "support/ProductEditorFixture.h"
#include "support/MessageLoop.h"

#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/layers/SampleListDisplay.h"
#include "gui/pages/layers/SampleListMarks.h"
#include "gui/pages/layers/SampleListRows.h"
#include "platform/LocatedDataCollector.h"
#include "support/ComponentSnapshot.h"
#include "support/PopupMenuEntries.h"
#include "support/SampleListNotation.h"
#include "support/SyntheticMouse.h"
#include "support/TemporaryFolder.h"
#include "support/WavFiles.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** The generator page's layer list in the product editor. Layers made by
    `makeList` carry sounds (stored samples) and the labels of the notation
    of parseList(). */
class SampleListDisplayTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        ProductEditorTest::SetUp();
        // Written without an undo manager, so hiding this part of the page leaves no step in the
        // history.
        eqParams().setProperty (ids::visible, false, nullptr);
        pump();
    }

    // Asks `editor` on each call, so the accessors stay right after a test replaces the editor. A
    // reference kept from before such a replacement would dangle.
    murl::SampleListDisplay& display()   { return editor->getGeneratorPage().getLayerList(); }
    murl::CustomTreeView& view()         { return display().getTreeView(); }

    /** Replaces the layer list by `text` (parseList()'s notation), builds the
        sounds, lays the rows out and starts a new undo history. */
    void makeList (const std::string& text)
    {
        // A ValueTree is a handle to shared data, so changing `list` changes the list that the
        // processor and the editor see.
        auto list = layerList();
        list.removeAllChildren (nullptr);
        const auto parsed = parseList (text);
        // Every layer gets the same 64 silent samples. Tests tell sounds apart by the id in
        // `storage`, not by what they contain.
        juce::AudioBuffer<float> audio (1, 64);
        audio.clear();
        for (int i = 0; i < parsed.getNumChildren(); ++i)
        {
            auto entry = parsed.getChild (i).createCopy();
            // Starts from a stored sample and copies the parsed properties over it, so a parsed
            // value wins over one the stored layer already had. The type of the parsed node is not
            // carried over: even a layer labelled "Synth" in the notation becomes a stored sample
            // here.
            const auto toLayer = [&] (const juce::ValueTree& parsedLayer)
            {
                auto layer = storedSampleLayer (audio, 48000.0);
                for (int p = 0; p < parsedLayer.getNumProperties(); ++p)
                    layer.setProperty (parsedLayer.getPropertyName (p), parsedLayer[parsedLayer.getPropertyName (p)], nullptr);
                return layer;
            };
            if (entry.hasType (ids::sgroup))
            {
                // Only the group's properties are copied. Its members are built anew by `toLayer`,
                // because the parsed ones have no sounds. `[ ]` gives a group without children.
                juce::ValueTree group (ids::sgroup);
                group.copyPropertiesFrom (entry, nullptr);
                for (const auto& member : entry)
                    group.appendChild (toLayer (member), nullptr);
                list.appendChild (group, nullptr);
            }
            else
            {
                list.appendChild (toLayer (entry), nullptr);
            }
        }
        // The pool is rebuilt once all layers are in place, and the history is cleared after that.
        // Tests rely on this order: an undo can then reach only what the test itself did, and
        // `canUndo()` is false until it does something.
        processor->getGenerator().rebuildSoundPool (false);
        undoManager().clearUndoHistory();
        pump();
    }

    /** The layer labelled `label`, or the entry at "#i". */
    juce::ValueTree node (const juce::String& label)
    {
        // "#2" is the third top-level entry: the index counts from 0 and includes groups, even
        // empty ones. It names a position, so after a move or removal the same text can mean
        // another entry.
        return label.startsWithChar ('#') ? layerList().getChild (label.substring (1).getIntValue()) : layerLabelled (layerList(), label);
    }

    /** The row item of a node. */
    murl::SelectableTreeItem* itemOf (const juce::ValueTree& target)
    {
        // Walks only the rows the tree shows now, so a member of a closed group gives null. Trees
        // compare by identity, which keeps two layers with equal properties apart. Look the item
        // up again after the rows have been rebuilt, as the old pointer may be gone.
        for (int row = 0; row < view().getNumRowsInTree(); ++row)
            if (auto* item = dynamic_cast<murl::SelectableTreeItem*> (view().getItemOnRow (row)); item != nullptr && item->getNode() == target)
                return item;
        return nullptr;
    }

    // The row's content is the first child of the component the tree view holds for the item.
    // Gives null when the node has no row, the row has no component or the content is not a `Row`.
    template <typename Row>
    Row* rowOf (const juce::ValueTree& target)
    {
        auto* item = itemOf (target);
        auto* holder = item != nullptr ? view().getItemComponent (item) : nullptr;
        return holder != nullptr && holder->getNumChildComponents() > 0 ? dynamic_cast<Row*> (holder->getChildComponent (0)) : nullptr;
    }

    /** The middle of a row in the tree view's coordinates. */
    juce::Point<int> middleOf (const juce::ValueTree& target)
    {
        // The position of an open group covers its members too, so the height is cut to the item's
        // own row; otherwise the middle would fall on a member. The node must have a row, as the
        // item is not checked for null.
        auto* item = itemOf (target);
        return item->getItemPosition (true).withHeight (item->getItemHeight()).getCentre();
    }

    // The `storage` values of the preview commands in the order they were sent. A positive test
    // value is a sound id; a group is sent as a negative number, -1 for the first group that has
    // members, -2 for the second.
    std::vector<int> previewsSent() const
    {
        std::vector<int> values;
        for (const auto& command : commands())
            if (command.hasType (ids::slistpreview))
                values.push_back ((int) command[ids::storage]);
        return values;
    }

    // Looks through all commands recorded since the last `recorder->clear()`, so a test has to
    // clear the recorder before the action it checks.
    bool testHitSent() const
    {
        return std::any_of (commands().begin(), commands().end(), [] (const auto& c) { return c.hasType (ids::tdmousedown); });
    }

    // Prints the tree, not the rows: a change that reached only the tree view's items would not
    // show here.
    std::string list()   { return printList (layerList()); }
};

/** The texts and enabled flags of a menu's items. */
std::vector<std::pair<juce::String, bool>> menuItems (const juce::PopupMenu& menu)
{
    // Pairs in menu order let a test compare a whole menu at once, including the order of its
    // entries.
    std::vector<std::pair<juce::String, bool>> items;
    for (const auto& entry : menuEntries (menu))
        items.emplace_back (entry.text, entry.enabled);
    return items;
}

// `character` is the text that comes with the key. With Ctrl held, a letter arrives as its control
// code, so Ctrl+A is passed with 1 and Ctrl+D with 4, while a plain A carries 'a'.
juce::KeyPress keyWith (int code, int modifiers, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}
} // namespace

//============================================================================== numbers and flashes
TEST_F (SampleListDisplayTest, NumbersSkipEmptyGroupsAndMembersAndAnOpenGroupsFrameSpansItsMembers)
{
    // Entries by index: a is 0, the empty group 1, the open group 2, the group closed below 3 and
    // f 4. Five entries give four numbers, so the closed group is "#3" but is numbered 3 only
    // because the empty one is left out.
    makeList ("a [ ] [ b c ] [ d e ] f");
    node ("#3").setProperty (ids::collapsed, true, nullptr);
    pump();

    const auto numbers = murl::layermarks::entryNumbers (view());
    ASSERT_EQ (numbers.size(), 4u);
    // Measured after the pump, since closing "#3" moves f up by the two rows of its members.
    const auto rowTop = [&] (const char* label) { return (float) itemOf (node (label))->getItemPosition (true).getY(); };
    struct Expected { int number; float top; float frameHeight; };
    // Rows are 16 high and a frame is 3 less than the rows it spans, starting 1.5 below the top:
    // 16 - 3 = 13 for one row, 3 * 16 - 3 = 45 for the open group with two members.
    const Expected expected[] = {
        { 1, rowTop ("a"), 13.0f },
        { 2, rowTop ("#2"), 3 * 16 - 3.0f },   // the open group with its two members
        { 3, rowTop ("#3"), 13.0f },           // closed: only its header
        { 4, rowTop ("f"), 13.0f },
    };
    // Taken from the viewport's visible width, which leaves out a scroll bar. The frames end 2.5
    // before it (-16 + 0.5 + 13), so a view 160 wide puts the right edge at 157.5, and members'
    // indentation plays no part.
    const auto viewWidth = (float) view().getViewport()->getViewWidth();
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        EXPECT_EQ (numbers[i].number, expected[i].number);
        EXPECT_FLOAT_EQ (numbers[i].frame.getY(), expected[i].top + 1.5f) << i;
        EXPECT_FLOAT_EQ (numbers[i].frame.getHeight(), expected[i].frameHeight) << i;
        EXPECT_FLOAT_EQ (numbers[i].frame.getRight(), viewWidth - 16.0f + 0.5f + 13.0f) << "at the right end of the row";
        EXPECT_FALSE (numbers[i].smallFont);
    }

    makeList ("a b c d e f g h i j k");
    // Eleven entries put 9, 10 and 11 at indices 8 to 10, which pins the change to the small font
    // at the first number with two digits.
    const auto many = murl::layermarks::entryNumbers (view());
    ASSERT_EQ (many.size(), 11u);
    EXPECT_FALSE (many[8].smallFont) << "9";
    EXPECT_TRUE (many[9].smallFont) << "10";
    EXPECT_TRUE (many[10].smallFont) << "11";
}

TEST (SampleListFlashes, LevelsFadeOverHalfASecondAndALaterEventReplacesAnEarlierOne)
{
    using murl::SoundPlaybackEvent;
    // An event is written as time, sound id and strength; `levels` is the whole expected map, with
    // faded sounds still in it at 0.
    struct Row { const char* what; std::vector<SoundPlaybackEvent> events; double now; std::map<int, float> levels; };
    // The level is the strength times 1 - 2 * (now - time), kept from going below 0 or above the
    // strength: 0.8 at 1.0 gives 0.8 * 0.5 = 0.4 at 1.25. In the last row "later" means later in
    // the vector: sound 3 has events at 1.0 and then 0.5, and at 1.0 the second one has just faded
    // to 0, although the first would be full.
    const std::vector<Row> rows {
        { "at its time", { { 1.0, 3, 1.0f } }, 1.0, { { 3, 1.0f } } },
        { "an event after the time stamp is full", { { 1.0, 3, 1.0f } }, 0.9, { { 3, 1.0f } } },
        { "a quarter second on: half", { { 1.0, 3, 0.8f } }, 1.25, { { 3, 0.4f } } },
        { "half a second on: nothing", { { 1.0, 3, 1.0f } }, 1.5, { { 3, 0.0f } } },
        { "long after: nothing", { { 1.0, 3, 1.0f } }, 9.0, { { 3, 0.0f } } },
        { "the later event of a sound counts", { { 1.0, 3, 1.0f }, { 0.5, 3, 1.0f }, { 1.0, 4, 0.5f } }, 1.0, { { 3, 0.0f }, { 4, 0.5f } } },
    };
    for (const auto& row : rows)
    {
        const auto levels = murl::layermarks::flashLevelsAt (row.events, row.now);
        // Compared before the lookups so that an extra id fails too, and so that `at()` below is
        // not left to report a missing one by throwing.
        ASSERT_EQ (levels.size(), row.levels.size()) << row.what;
        for (const auto& [id, level] : row.levels)
            EXPECT_NEAR (levels.at (id), level, 1.0e-6f) << row.what;
    }

    const std::map<int, float> levels { { 1, 0.25f }, { 2, 0.75f } };
    juce::ValueTree group (ids::sgroup);
    // Sounds 1 and 2 have levels, 5 has none, and the child added after the loop has no `storage`
    // at all. The last two look alike but give different answers below.
    for (int id : { 1, 2, 5 })
        group.appendChild (juce::ValueTree (ids::sample).setProperty (ids::storage, id, nullptr), nullptr);
    group.appendChild (juce::ValueTree (ids::sample), nullptr);
    EXPECT_EQ (murl::layermarks::rowFlashLevel (group, levels), 0.75f) << "the strongest member";
    // An empty group answers 0, not "no value", so its row is set dark instead of keeping what it
    // showed.
    EXPECT_EQ (murl::layermarks::rowFlashLevel (juce::ValueTree (ids::sgroup), levels), 0.0f);
    EXPECT_EQ (murl::layermarks::rowFlashLevel (group.getChild (2), levels), 0.0f) << "a sound that did not play";
    // "No value" tells the caller to leave the row alone, where 0 would switch its highlight off.
    EXPECT_EQ (murl::layermarks::rowFlashLevel (group.getChild (3), levels), std::nullopt) << "a layer without sound keeps its level";

    const std::vector<SoundPlaybackEvent> two { { 1.0, 1, 1.0f }, { 2.0, 2, 0.5f } };
    // The blob is the plain array of records. With three stray bytes behind two records, the count
    // has to round down to 2, and nothing may be read from the incomplete tail.
    juce::MemoryBlock oddSize (two.data(), sizeof (SoundPlaybackEvent) * 2);
    oddSize.append ("xyz", 3);
    EXPECT_EQ (murl::layermarks::playbackEventsFromBlob (juce::var (oddSize)).size(), 2u) << "whole records only";
    EXPECT_EQ (murl::layermarks::playbackEventsFromBlob (juce::var (oddSize))[1].soundId, 2);
    // A var that holds text instead of binary data gives no events, rather than having its
    // characters read as records.
    EXPECT_TRUE (murl::layermarks::playbackEventsFromBlob (juce::var ("text")).empty());
}

TEST (SampleListFlashes, HighlightAlpha)
{
    struct Row { float level; int alpha; };
    // The expected values fit the level times 255, rounded: 0.25 gives 63.75 and so 64, 0.5 gives
    // 127.5 and so 128. Levels outside 0 to 1 are held at the ends, since an alpha beyond 255
    // would not fit a byte.
    for (const auto& row : { Row { -1.0f, 0 }, Row { 0.0f, 0 }, Row { 0.25f, 64 }, Row { 0.5f, 128 }, Row { 1.0f, 255 }, Row { 2.0f, 255 } })
        EXPECT_EQ ((int) murl::highlightAlpha (row.level), row.alpha) << row.level;
}

TEST_F (SampleListDisplayTest, RowsFlashFromThePublishedEventsAndAGroupWithItsStrongestMember)
{
    makeList ("a [ b c ] [ d e ]");
    node ("#2").setProperty (ids::collapsed, true, nullptr);
    pump();
    // Sound ids are given out when the list is made, so they are read from the layers and not
    // written down as numbers.
    const auto soundOf = [&] (const char* label) { return (int) node (label)[ids::storage]; };
    // All four start at 10.0, so only strength sets the rows apart. d gets no event, which leaves
    // e to light its closed group alone.
    const std::vector<murl::SoundPlaybackEvent> events {
        { 10.0, soundOf ("a"), 1.0f }, { 10.0, soundOf ("b"), 0.5f }, { 10.0, soundOf ("c"), 1.0f }, { 10.0, soundOf ("e"), 1.0f } };
    processor->getRootGrandchild (ids::trig, ids::playbackevents).setProperty (ids::vd, murl::toDisplayBlob (events), nullptr);
    ASSERT_EQ (display().getPlaybackEvents().size(), 4u);

    // A quarter second on halves each strength: a goes from 1.0 to 0.5 and b from 0.5 to 0.25,
    // while c's 0.5 decides for the group. There is no pump before the checks, so the rows have to
    // take the new levels as the time stamp is written.
    params().setProperty (ids::timestamp, 10.25, nullptr);
    EXPECT_FLOAT_EQ (itemOf (node ("a"))->getHighlightLevel(), 0.5f);
    EXPECT_FLOAT_EQ (itemOf (node ("b"))->getHighlightLevel(), 0.25f);
    EXPECT_FLOAT_EQ (itemOf (node ("#1"))->getHighlightLevel(), 0.5f) << "the group shows its strongest member";
    EXPECT_FLOAT_EQ (itemOf (node ("#2"))->getHighlightLevel(), 0.5f) << "a closed group flashes too";
    EXPECT_EQ (itemOf (node ("e")), nullptr) << "the member of a closed group has no row";

    params().setProperty (ids::timestamp, 10.5, nullptr);
    EXPECT_FLOAT_EQ (itemOf (node ("a"))->getHighlightLevel(), 0.0f);
    EXPECT_FLOAT_EQ (itemOf (node ("#1"))->getHighlightLevel(), 0.0f);
}

//============================================================================== keys and menus
TEST_F (SampleListDisplayTest, KeysOfTheListThroughTheEditorFireNoTestHit)
{
    // `used` is what the editor's `keyPressed` returns. `previewed` holds labels because the sound
    // ids do not exist until `makeList` has run for the case.
    struct Case
    {
        const char* what;
        std::string before;
        juce::KeyPress key;
        bool used;
        std::string after;
        std::vector<const char*> previewed; // the labels whose sounds are previewed
        bool testHit;
    };
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // With nothing selected, A is still used, but by the editor for its test hit; with a selection
    // it previews and must not hit as well. Delete acts only without modifiers: with Shift, Ctrl
    // or Alt the key is left unused and the list unchanged.
    const Case cases[] = {
        { "Ctrl+A on an empty list", "", keyWith ('a', ctrl, 1), true, "", {}, false },
        { "A with nothing selected goes on (the test hit)", "a b", keyWith ('a', 0, 'a'), true, "a b", {}, true },
        { "A previews the selection", "a* b", keyWith ('a', 0, 'a'), true, "a* b", { "a" }, false },
        { "Ctrl+A selects everything", "a [ b c ]", keyWith ('a', ctrl, 1), true, "a* [ b* c* ]*", {}, false },
        { "Delete removes", "a* b", keyWith (juce::KeyPress::deleteKey, 0), true, "b", {}, false },
        { "Backspace removes", "a b*", keyWith (juce::KeyPress::backspaceKey, 0), true, "a", {}, false },
        { "Shift+Delete", "a* b", keyWith (juce::KeyPress::deleteKey, shift), false, "a* b", {}, false },
        { "Ctrl+Delete", "a* b", keyWith (juce::KeyPress::deleteKey, ctrl), false, "a* b", {}, false },
        { "Alt+Delete", "a* b", keyWith (juce::KeyPress::deleteKey, alt), false, "a* b", {}, false },
        { "Ctrl+D duplicates", "a* b", keyWith ('d', ctrl, 4), true, "a a* b", {}, false },
    };
    for (const auto& c : cases)
    {
        makeList (c.before);
        // Read before the key is pressed, while all labelled layers are sure to be in the list.
        std::vector<int> sounds;
        for (auto label : c.previewed)
            sounds.push_back ((int) node (label)[ids::storage]);
        recorder->clear();
        EXPECT_EQ (editor->keyPressed (c.key), c.used) << c.what;
        EXPECT_EQ (list(), c.after) << c.what;
        EXPECT_EQ (previewsSent(), sounds) << c.what;
        EXPECT_EQ (testHitSent(), c.testHit) << c.what;
    }

    // The list's own answers, before the editor's test hit.
    makeList ("");
    // Asked directly, because the editor also returns true when its test hit takes the key, so its
    // answer does not tell who used it.
    EXPECT_TRUE (display().keyPressed (keyWith ('a', ctrl, 1))) << "Ctrl+A on an empty list is consumed";
    EXPECT_FALSE (undoManager().canUndo()) << "and changes nothing";
    makeList ("a b");
    EXPECT_FALSE (display().keyPressed (keyWith ('a', 0, 'a'))) << "A with nothing selected is not consumed";

    // Ctrl+A, then A: each group and top-level layer once, no member alone.
    makeList ("a [ b c ] d [ e f ]");
    recorder->clear();
    EXPECT_TRUE (editor->keyPressed (keyWith ('a', ctrl, 1)));
    EXPECT_TRUE (editor->keyPressed (keyWith ('a', 0, 'a')));
    // The order counts: the groups come first as -1 and -2, then the top-level layers a and d,
    // although a stands before both groups in the list. b, c, e and f are selected too but sound
    // only through their groups.
    EXPECT_EQ (previewsSent(), (std::vector<int> { -1, -2, (int) node ("a")[ids::storage], (int) node ("d")[ids::storage] }));
    EXPECT_FALSE (testHitSent());
}

TEST_F (SampleListDisplayTest, TheLayerMenuEnablesWhatTheSelectionAllows)
{
    using Items = std::vector<std::pair<juce::String, bool>>;
    // Builds the full expected menu from four facts: `group` picks the text of the fifth item,
    // `many` enables it, `some` enables duplicate, delete and deselect, and `notAll` enables
    // "select all". With "a* b" only `some` and `notAll` hold, so "create group" is shown but
    // disabled.
    const auto menu = [&] (bool group, bool some, bool many, bool notAll)
    {
        return Items { { "add sample layer..", true }, { "add synth layer", true }, { "add input layer", true },
                       { "record samples..", true }, { group ? "ungroup" : "create group", many },
                       { "duplicate selection", some }, { "delete selection", some },
                       { "select all", notAll }, { "deselect", some } };
    };
    struct Case { const char* what; std::string list; Items items; };
    const Case cases[] = {
        { "an empty list: the first four", "", menu (false, false, false, false) },
        { "nothing selected", "a b", menu (false, false, false, true) },
        { "one selected", "a* b", menu (false, true, false, true) },
        { "all selected", "a* b*", menu (false, true, true, false) },
        { "a group selected", "[ a* b* ]* c", menu (true, true, true, true) },
    };
    for (const auto& c : cases)
    {
        makeList (c.list);
        EXPECT_EQ (menuItems (display().createLayerMenu()), c.items) << c.what;
    }

    // The items act on the list as it is when chosen.
    makeList ("a* b* c");
    // A fresh menu is made for every choice, since the same item reads "create group" or "ungroup"
    // depending on the selection. Members stay selected through both, which is why the second
    // choice leads back to the starting list.
    chooseEntry (display().createLayerMenu(), "create group");
    EXPECT_EQ (list(), "[ a* b* ]* c");
    chooseEntry (display().createLayerMenu(), "ungroup");
    EXPECT_EQ (list(), "a* b* c");
    chooseEntry (display().createLayerMenu(), "select all");
    EXPECT_EQ (list(), "a* b* c*");
    chooseEntry (display().createLayerMenu(), "deselect");
    EXPECT_EQ (list(), "a b c");
}

TEST_F (SampleListDisplayTest, ARightClickOnASelectedRowOpensTheLayerMenuAndKeepsTheSelection)
{
    makeList ("a* b c*");
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 0);
    // The tree view's content component gets the event, as it is the one that handles clicks on
    // rows. It moves when the list scrolls, so its position is subtracted: a row middle at y 40
    // with the content at -32 becomes 72.
    auto& content = *view().getViewport()->getViewedComponent();
    const auto at = middleOf (node ("c")).toFloat() - content.getPosition().toFloat();
    content.mouseDown (makeMouseEvent (content, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // The menu opens at once; counted before its timer can close it (a headless
    // display never gives it focus).
    EXPECT_EQ (modal.getNumModalComponents(), 1) << "the layer menu";
    // An ordinary click on c would leave it as the only selected row; here a has to stay selected
    // as well.
    EXPECT_EQ (list(), "a* b c*");
}

TEST_F (SampleListDisplayTest, ClicksOnTheEmptyListOpenTheChooserAndTheStripDeselects)
{
    makeList ("");
    EXPECT_EQ (editor->getSampleChooser(), nullptr);
    click (view(), { 90.0f, 100.0f });
    EXPECT_NE (editor->getSampleChooser(), nullptr) << "a click into the empty list opens the sample chooser";
    // Dismissing a modal component finishes through the message loop, so the pump has to follow
    // before the next list is made.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump (30);

    makeList ("a* [ b* c* ]*");
    // Sent to the display itself at 10 above its bottom edge, outside the rows. The four selected
    // entries are cleared inside one gesture, so a single undo brings them all back.
    gesture ([&] { display().mouseDown (makeMouseEvent (display(), { 100.0f, (float) display().getHeight() - 10.0f })); });
    EXPECT_EQ (list(), "a [ b c ]");
    undoManager().undo();
    EXPECT_EQ (list(), "a* [ b* c* ]*") << "one undo step";
}

//============================================================================== items
TEST_F (SampleListDisplayTest, SelectionAndOpennessFollowTheTreeBothWays)
{
    makeList ("a [ b c ] d");
    // This pointer is used again after the property write to d, so such a write must not rebuild
    // the rows.
    auto* a = itemOf (node ("a"));
    gesture ([&] { a->setSelected (true, true); });
    EXPECT_EQ (list(), "a* [ b c ] d") << "a click writes \"selected\"";

    // Written to the tree and not to the item, to check the other direction. It adds to the
    // selection, unlike the click above, which asks for the others to be deselected.
    node ("d").setProperty (ids::selected, true, &undoManager());
    EXPECT_TRUE (itemOf (node ("d"))->isSelected()) << "a property change selects the row";
    EXPECT_TRUE (a->isSelected()) << "and keeps the others";

    // Selecting a group selects its layers; a layer of a selected group stays selected.
    gesture ([&] { itemOf (node ("#1"))->setSelected (true, true); });
    EXPECT_EQ (list(), "a [ b* c* ]* d");
    auto* b = itemOf (node ("b"));
    // The group is still selected, so the member refuses: the row and the property both have to
    // stay as they were, or the two would disagree.
    b->setSelected (false, false);
    EXPECT_TRUE (b->isSelected());
    EXPECT_TRUE ((bool) node ("b")[ids::selected]);

    // Closing a group writes "collapsed"; its undo reopens it without writing again.
    auto* group = itemOf (node ("#1"));
    gesture ([&] { group->setOpen (false); });
    EXPECT_TRUE ((bool) node ("#1")[ids::collapsed]);
    undoManager().undo();
    pump();
    EXPECT_TRUE (itemOf (node ("#1"))->isOpen());
    // If reopening the row wrote `collapsed` back through the undo manager, that would count as a
    // new action and discard the redo step.
    EXPECT_TRUE (undoManager().canRedo()) << "no write during the undo";
    undoManager().redo();
    EXPECT_FALSE (itemOf (node ("#1"))->isOpen());

    // Closing one of two selected groups closes the other.
    makeList ("[ a* b* ]* [ c* d* ]* [ e f ]");
    gesture ([&] { itemOf (node ("#0"))->setOpen (false); });
    EXPECT_TRUE ((bool) node ("#1")[ids::collapsed]);
    EXPECT_FALSE ((bool) node ("#2")[ids::collapsed]) << "an unselected group keeps its openness";
    // Both groups are opened again without undo, so the next part starts with every group open.
    node ("#0").setProperty (ids::collapsed, false, nullptr);
    node ("#1").setProperty (ids::collapsed, false, nullptr);
    pump();

    // A collapsed group stays closed when a layer is added to it.
    node ("#1").setProperty (ids::collapsed, true, nullptr);
    // Adding a child changes the rows; openness then has to come from `collapsed`, since a new
    // item could otherwise start open and show c.
    node ("#1").appendChild (juce::ValueTree (ids::synth1).setProperty (ids::label, "s", nullptr), nullptr);
    pump();
    EXPECT_FALSE (itemOf (node ("#1"))->isOpen());
    EXPECT_EQ (itemOf (node ("c")), nullptr);
}

TEST_F (SampleListDisplayTest, AnEditorOpenedOnAListShowsItsRowsSelectionAndOpenness)
{
    makeList ("a* [ b c ] [ d e ] f");
    node ("#2").setProperty (ids::collapsed, true, nullptr);
    // Destroys the old editor first. Assigning the new one directly would construct it while the
    // old one is still attached to the processor.
    editor.reset();
    editor = std::make_unique<Drumvex3GUI> (*processor);
    pump();

    EXPECT_EQ (view().getNumRowsInTree(), 6) << "a, the open group and its two members, the closed group, f";
    EXPECT_TRUE (itemOf (node ("a"))->isSelected());
    EXPECT_TRUE (itemOf (node ("#1"))->isOpen());
    EXPECT_FALSE (itemOf (node ("#2"))->isOpen());
}

TEST_F (SampleListDisplayTest, DropsThroughTheTreeView)
{
    // Calls the tree view's drop handler directly with a position in its own coordinates, so no
    // real drag is needed. Which entries move comes from the selection; the description only says
    // whether layers or groups are dragged.
    const auto dropRows = [&] (const juce::String& description, juce::Point<int> at)
    {
        view().itemDropped (juce::DragAndDropTarget::SourceDetails (description, &view(), at));
        pump();
    };

    // Layers dropped on the middle of an unselected top-level layer: a random group there, that layer first.
    makeList ("a* b c d*");
    gesture ([&] { dropRows (murl::layerDragDescription, middleOf (node ("c"))); });
    // c was entry 2, but a has left the top level, so the new group stands at index 1, where its
    // mode is read.
    EXPECT_EQ (list(), "b [ c a* d* ]");
    EXPECT_EQ ((int) node ("#1")[ids::sgroupmode], 0);
    undoManager().undo();
    EXPECT_EQ (list(), "a* b c d*") << "one undo step";

    // Layers dragged out of a group that keeps one: the group dissolves.
    makeList ("[ a* b ] c");
    // Five above the bottom edge lies below the last row, which puts the layer at the end of the
    // list. b would be alone in its group, so it takes the group's place.
    dropRows (murl::layerDragDescription, { 50, view().getHeight() - 5 });
    EXPECT_EQ (list(), "b c a*");

    // A group row is refused by groups and layers: it moves among the entries, never into one.
    makeList ("[ a* b* ]* c [ d e ]");
    const auto& root = display().getRootItem();
    const juce::DragAndDropTarget::SourceDetails groupDrag (murl::groupDragDescription, &view(), {});
    EXPECT_FALSE (itemOf (node ("#2"))->isInterestedInDragSource (groupDrag));
    EXPECT_FALSE (itemOf (node ("c"))->isInterestedInDragSource (groupDrag));
    // The root accepts what the rows refuse, so a dragged group still has somewhere to go. The
    // question is not a const method, hence the cast.
    EXPECT_TRUE (const_cast<SampleListRoot&> (root).isInterestedInDragSource (groupDrag));
    dropRows (murl::groupDragDescription, { 50, view().getHeight() - 5 });
    EXPECT_EQ (list(), "c [ d e ] [ a* b* ]*");

    // A selected layer or a layer inside a group takes no layers.
    makeList ("a* b [ c d ]");
    const juce::DragAndDropTarget::SourceDetails layerDrag (murl::layerDragDescription, &view(), {});
    EXPECT_FALSE (itemOf (node ("a"))->isInterestedInDragSource (layerDrag));
    // b is the only one that is both unselected and at the top level. A drop on a layer makes a
    // group, which for c would mean a group within a group.
    EXPECT_TRUE (itemOf (node ("b"))->isInterestedInDragSource (layerDrag));
    EXPECT_FALSE (itemOf (node ("c"))->isInterestedInDragSource (layerDrag));
}

TEST_F (SampleListDisplayTest, FilesDroppedOnTheTreeBecomeLayersAtTheDropIndex)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    juce::StringArray files;
    for (auto name : { "x.wav", "y.wav" })
    {
        const auto file = folder.folder.getChildFile (name);
        ASSERT_TRUE (writeWavFile (file, audio, 44100.0, 16));
        files.add (file.getFullPathName());
    }
    // Finds the layers made from files by their `filepath`, which the layers of `makeList` do not
    // have, and returns where they stand in `parent`.
    const auto newLayers = [&] (const juce::ValueTree& parent)
    {
        std::vector<int> indices;
        for (int i = 0; i < parent.getNumChildren(); ++i)
            if (parent.getChild (i).hasProperty (ids::filepath))
                indices.push_back (i);
        return indices;
    };

    // On the lower half of a group's first member: inside the group, after it (a layer refuses files).
    makeList ("a [ b c ] d");
    // A row is 16 high, so the middle plus 4 is 12 down, in the lower part of b: the files go in
    // behind it, at 1 and 2, and c moves to 3.
    auto at = middleOf (node ("b")).translated (0, 4);
    view().filesDropped (files, at.x, at.y);
    EXPECT_EQ (newLayers (node ("#1")), (std::vector<int> { 1, 2 }));
    EXPECT_TRUE (node ("#1").getChild (1).hasProperty (ids::storage)) << "the new layers get their sounds";

    // On the middle of a closed group: inside it, at the top.
    makeList ("a [ b c ] d");
    node ("#1").setProperty (ids::collapsed, true, nullptr);
    pump();
    // The middle of a group's header means "into the group", not "beside it", even while its
    // members are hidden; b and c move behind the new layers.
    at = middleOf (node ("#1"));
    view().filesDropped (files, at.x, at.y);
    EXPECT_EQ (newLayers (node ("#1")), (std::vector<int> { 0, 1 }));

    // Between two top-level layers: there, in the list.
    makeList ("a d");
    // 13 down the row of a, so the files go between a and d at the top level, and d moves to 3.
    at = middleOf (node ("a")).translated (0, 5);
    view().filesDropped (files, at.x, at.y);
    EXPECT_EQ (newLayers (layerList()), (std::vector<int> { 1, 2 }));
}

//============================================================================== rows
TEST_F (SampleListDisplayTest, GroupRowsRenameUngroupAndSetTheModeOfEverySelectedGroup)
{
    // Three of the four groups are selected; the third stays out to show which actions reach it.
    makeList ("[ a b ]* [ c d ]* [ e f ] [ g h ]*");
    auto* row = rowOf<SampleListGroupContent> (node ("#0"));
    ASSERT_NE (row, nullptr);
    // The synchronous notification runs the rename inside the gesture, so the three labels change
    // as one undo step. A later notification would fall outside it.
    gesture ([&] { row->getNameLabel().setText ("Toms", juce::sendNotificationSync); });
    std::vector<juce::String> labels;
    for (const auto& group : layerList())
        labels.push_back (group[ids::label].toString());
    EXPECT_EQ (labels, (std::vector<juce::String> { "Toms", "Toms", "Group", "Toms" }));
    undoManager().undo();
    EXPECT_EQ (node ("#1")[ids::label].toString(), "Group") << "one undo step";

    // The menu result 1002 sets mode 2. The menu belongs to the unselected third group, and the
    // choice reaches that group as well as the three selected ones, so all four change.
    SampleListGroupContent::applyModeMenuChoice (node ("#2"), 1002, &undoManager());
    std::vector<int> modes;
    for (const auto& group : layerList())
        modes.push_back ((int) group[ids::sgroupmode]);
    EXPECT_EQ (modes, (std::vector<int> { 2, 2, 2, 2 }));

    // Leaves the last group unselected, so that the ungrouping below has one it must not touch.
    node ("#3").setProperty (ids::selected, false, nullptr);
    SampleListGroupContent::applyModeMenuChoice (node ("#2"), 0, &undoManager());
    EXPECT_EQ (list(), "[ a b ]* [ c d ]* [ e f ] [ g h ]") << "a dismissed menu changes nothing";
    // 10 is the result for ungrouping. The third group goes because its menu was used, the first
    // two because they are selected; their layers move up into their places in order.
    SampleListGroupContent::applyModeMenuChoice (node ("#2"), 10, &undoManager());
    EXPECT_EQ (list(), "a b c d e f [ g h ]") << "ungroup on an unselected row: it and the selected groups";
}

TEST_F (SampleListDisplayTest, ListenButtonsPostTheGroupOrTheLayerSound)
{
    makeList ("[ ] [ a b ] c [ d e ]");
    // A layer without `storage` has no sound to name, so its button must send nothing, not a
    // default id such as 0.
    node ("c").removeProperty (ids::storage, nullptr);
    pump();
    recorder->clear();

    // Entry 3 is the third group but the second with members, so it is sent as -2. Counting the
    // empty one would give -3.
    auto* second = rowOf<SampleListGroupContent> (node ("#3"));
    ASSERT_NE (second, nullptr);
    second->buttonClicked (&second->getListenButton());
    rowOf<SampleListGroupContent> (node ("#0"))->buttonClicked (&rowOf<SampleListGroupContent> (node ("#0"))->getListenButton());
    auto* layer = rowOf<murl::SampleListSampleContent> (node ("a"));
    layer->buttonClicked (&layer->getListenButton());
    auto* withoutSound = rowOf<murl::SampleListSampleContent> (node ("c"));
    withoutSound->buttonClicked (&withoutSound->getListenButton());

    EXPECT_EQ (previewsSent(), (std::vector<int> { -2, (int) node ("a")[ids::storage] }))
        << "the empty group is not counted and posts nothing; a layer without sound posts nothing";
    // Listening only sends commands; an undo step here would mean that it had changed the list.
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (SampleListDisplayTest, RowLayoutAndAMissingSampleInRedWithItsPath)
{
    makeList ("a b");
    node ("b").setProperty (ids::filepath, "/Volumes/Samples/Kit/b.wav", nullptr).setProperty (ids::samplenotfound, true, nullptr);
    // The two properties are set before this, so the rebuilt row already finds them when it picks
    // its colour and tooltip.
    layerList().appendChild (juce::ValueTree (ids::synth1), nullptr);   // rebuilds the rows
    pump();
    auto* row = rowOf<murl::SampleListSampleContent> (node ("b"));
    ASSERT_NE (row, nullptr);
    const auto invalid = display().getSchemeColour (ids::invaliddata), text = display().getSchemeColour (ids::textmain);
    const auto nameColour = [] (murl::SampleListSampleContent& content)
    {
        return content.getNameLabel().findColour (juce::Label::textColourId);
    };
    EXPECT_EQ (nameColour (*row), invalid);
    EXPECT_TRUE (row->getNameLabel().getTooltip().contains ("missing")) << row->getNameLabel().getTooltip();
    EXPECT_TRUE (row->getNameLabel().getTooltip().contains ("/Volumes/Samples/Kit/b.wav")) << row->getNameLabel().getTooltip();
    EXPECT_EQ (nameColour (*rowOf<murl::SampleListSampleContent> (node ("a"))), text);

    // The file is read again (a reload): the row says so at once.
    node ("b").removeProperty (ids::samplenotfound, nullptr);
    // The row may learn of the change through the message loop, so this waits for the colour.
    // `row` is still in use, so the change has to update it in place and not replace it.
    EXPECT_TRUE (pumpUntil ([&] { return nameColour (*row) == text; }));
    EXPECT_FALSE (row->getNameLabel().getTooltip().contains ("missing"));

    struct Case { int width; juce::Rectangle<int> listen; int labelWidth; };
    // At 160 the button starts 32 from the right end, at 128, and the label gets the 127 before
    // it. At 30 the same sum gives -2, so the button is held at 1 and narrowed to 11, and the
    // label ends up with width 0 instead of a negative one.
    for (const auto& c : { Case { 160, { 128, 1, 14, 14 }, 127 }, Case { 30, { 1, 1, 11, 14 }, 0 } })
    {
        row->setSize (c.width, 16);
        EXPECT_EQ (row->getListenButton().getBounds(), c.listen) << c.width;
        EXPECT_EQ (row->getNameLabel().getWidth(), c.labelWidth) << c.width;
    }
}

//============================================================================== operations
TEST_F (SampleListDisplayTest, OperationsAreOneUndoStepEachAndGiveNewLayersTheirSounds)
{
    struct Case
    {
        const char* what;
        std::string before;
        std::function<void (murl::SampleListDisplay&)> operation;
        std::string after;
    };
    // New layers go behind the last selected entry, inside its group if it has one, or to the end
    // when nothing is selected. A duplicate leaves one unselected and one selected entry side by
    // side for each original, and a selected group is handled once, not again for each of its
    // members.
    const Case cases[] = {
        { "synth layer at the end", "a b", [] (auto& d) { d.addSynthLayer(); }, "a b Synth" },
        { "input layer after the last selected, in its group", "a [ b* c ] d", [] (auto& d) { d.addInputLayer(); }, "a [ b* Input c ] d" },
        { "duplicate A, B", "a* b* c", [] (auto& d) { d.duplicateSelection(); }, "a a* b b* c" },
        { "a selected group is copied whole", "[ a* b* ]* c", [] (auto& d) { d.duplicateSelection(); }, "[ a b ] [ a* b* ]* c" },
        { "duplicate nothing", "a b", [] (auto& d) { d.duplicateSelection(); }, "a b" },
        { "removing one of two members dissolves the group", "x [ a* b ] c", [] (auto& d) { d.removeSelection(); }, "x b c" },
        { "a selected group goes whole", "[ a* b* ]* c", [] (auto& d) { d.removeSelection(); }, "c" },
        { "record tab: nothing selected", "a* [ b* c* ]*", [] (auto& d) { d.showRecordTab(); }, "a [ b c ]" },
    };
    for (const auto& c : cases)
    {
        makeList (c.before);
        std::set<int> soundsBefore;
        for (const auto& layer : layerList())
            soundsBefore.insert ((int) layer.getProperty (ids::storage, -1));

        // Everything the operation writes, sounds included, falls into one gesture, which the
        // single undo below relies on.
        gesture ([&] { c.operation (display()); });
        EXPECT_EQ (list(), c.after) << c.what;

        std::vector<juce::ValueTree> layers;
        murl::collectLayers (layerList(), layers, false);
        // A set drops repeated ids, so equal sizes prove that no two layers share a sound: three
        // layers with ids 4, 4 and 7 would give a set of 2.
        std::set<int> sounds;
        for (const auto& layer : layers)
        {
            EXPECT_TRUE (layer.hasProperty (ids::storage)) << c.what << ": every layer has its sound";
            sounds.insert ((int) layer[ids::storage]);
        }
        EXPECT_EQ (sounds.size(), layers.size()) << c.what << ": copies get sounds of their own";

        // "duplicate nothing" passes as well: its history is empty, so the undo has nothing to
        // take back.
        undoManager().undo();
        EXPECT_EQ (list(), c.before) << c.what << " (undone in one step)";
    }
    // Set by the last case and still there after its undo, so the chosen tab is not part of the
    // undo step.
    EXPECT_EQ ((int) params()[ids::soundedittab], 7);
}

TEST_F (SampleListDisplayTest, ANewLayerIsTheOnlySelectedOneWhenNewSamplesAreSelected)
{
    for (const bool selectNew : { false, true })
    {
        processor->getGlobalParamsTree().setProperty (ids::selectsamplesonload, selectNew, nullptr);
        makeList ("a* [ b c* ]");
        display().addSynthLayer();
        // The place is the same either way, behind c as the last selected layer. The setting only
        // decides whether the selection moves to the new layer or stays on a and c.
        EXPECT_EQ (list(), selectNew ? "a [ b c Synth* ]" : "a* [ b c* Synth ]") << selectNew;
    }
}

//============================================================================== pictures
TEST_F (SampleListDisplayTest, ScreenshotsOfTheGeneratorPageWithGroupsNumbersAndAFlash)
{
    // With the layer added below and the empty group left out, the numbers run from 1 to 12, so
    // the picture shows both font sizes.
    makeList ("Kick* [ Snare-top Snare-bottom ] [ Tom-1 Tom-2 Tom-3 ] Hat Ride Crash [ ] Clap Shaker Cowbell Perc-1 Perc-2");
    node ("#2").setProperty (ids::collapsed, true, nullptr);
    // Set before the append, which rebuilds the rows, so that the row is drawn as missing.
    node ("Hat").setProperty (ids::samplenotfound, true, nullptr);
    layerList().appendChild (juce::ValueTree (ids::synth1).setProperty (ids::label, "Sub", nullptr), nullptr);
    // The appended layer was made without a sound; this rebuild includes it in the pool.
    processor->getGenerator().rebuildSoundPool (false);
    pump();

    const std::vector<murl::SoundPlaybackEvent> events { { 5.0, (int) node ("Snare-top")[ids::storage], 1.0f },
                                                         { 5.0, (int) node ("Kick")[ids::storage], 1.0f } };
    processor->getRootGrandchild (ids::trig, ids::playbackevents).setProperty (ids::vd, murl::toDisplayBlob (events), nullptr);
    // A tenth of a second after the events, the level is 1 - 2 * 0.1 = 0.8, still well visible in
    // the picture.
    params().setProperty (ids::timestamp, 5.1, nullptr);
    pump();

    const auto image = writePictures (*editor, "editor-generator-layer-list");
    ASSERT_TRUE (image.isValid());

    // The flash: the kick's row, beside its name, changes colour while its sound plays.
    const auto kick = itemOf (node ("Kick"))->getItemPosition (true) + view().getScreenPosition() - editor->getScreenPosition();
    // Pictures are 1.25 times the size of the editor, so the point is scaled before it is read: 8
    // down the row is its middle, and 30 right of the centre keeps clear of the name.
    const auto pillPixel = [&] (const juce::Image& picture)
    {
        return picture.getPixelAt (juce::roundToInt ((float) (kick.getCentreX() + 30) * 1.25f),
                                   juce::roundToInt (((float) kick.getY() + 8.0f) * 1.25f));
    };
    const auto flashing = pillPixel (image);
    // One second after the events the flash is over, so the same pixel shows the plain row.
    params().setProperty (ids::timestamp, 6.0, nullptr);
    const auto after = pillPixel (snapshot (*editor, 1.25f));
    EXPECT_NE (flashing, after);
    const auto highlight = editor->getSchemeColour (ids::triggerlisthighlight);
    // Only the hue is compared, since at level 0.8 the highlight is not at full strength and its
    // other components can differ.
    EXPECT_LT (std::abs (flashing.getHue() - highlight.getHue()), 0.05f) << "the pill is in the highlight colour";

    makeList ("");
    // Turned on for the picture of the empty list, followed by an explicit repaint so that the
    // display is drawn with the new setting.
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    display().repaint();
    EXPECT_TRUE (writePictures (*editor, "editor-generator-layer-list-empty").isValid());
}
