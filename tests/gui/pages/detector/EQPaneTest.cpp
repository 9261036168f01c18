/*
 * Drives the EQ pane of the detector page through a real processor and editor, and checks what the
 * pane shows against what the state trees hold. Input goes in by three routes: properties written
 * to the trees, synthetic mouse and key events, and direct calls to buttons, labels and handlers.
 * Preparation is written with a null undo manager, so that an undo() afterwards reaches just the
 * action under examination. Band indices matter throughout: child 0 of the filter list is the gain
 * band that is present from the start, and added bands follow it in order, as do the display's
 * viewers.
 */
#include "support/ProductEditorFixture.h"

#include "platform/LocatedDataCollector.h"
#include "gui/widgets/popups/FilterChooser.h"
#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/detector/EQDisplay.h"
#include "gui/pages/detector/EQPane.h"
#include "gui/pages/detector/EQPaneFilterDetails.h"
#include "gui/pages/detector/eqDisplayPopupMenu.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/widgets/popups/BorderlessPopup.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/bound/GrabRangeSliderVT.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "gui/widgets/discrete/TextButtonVT.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

#include <cmath>
#include <limits>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
// These numbers are what a band stores under ids::type, and also what filterChosen() takes and a
// chooser entry carries as its prototypeIndex. gainKind is the one kind the chooser does not
// offer.
constexpr int gainKind = 0, highPass = 1, lowPass = 2, peak = 3, bandStop = 4, bandPass = 5, tilt = 6;

using CurvePoint = murl::SpectrumAnalyser::CurvePoint;

// Fixture shared by the tests below. The trees are the common ground: a helper writes a property,
// and the editor's components react to the change without being called.
class EQPaneTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because the lines after it already need the processor
        // and its trees. The display hints are switched off here, and the picture test switches
        // them on again for its first image.
        ProductEditorTest::SetUp();
        eqParams().setProperty (ids::visible, true, nullptr);
        processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, false, nullptr);
        // Tests such as the range menu one assert canUndo() is false after an action without
        // effect, so the history has to start empty.
        undoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        // The foreground check is static and outlives the fixture. Without this reset, the
        // function installed by showEditorWindow() would stay in force for later tests.
        murl::BorderlessPopup::setForegroundCheck (nullptr);
        ProductEditorTest::TearDown();
    }

    // These accessors look the component up on each call instead of caching it, so they still work
    // after a test has destroyed and rebuilt the editor.
    EQPane& pane()                      { return editor->getDetectorPage().getEQPane(); }
    EQDisplay& display()                { return pane().getDisplay(); }
    EQPaneFilterDetails& details()      { return pane().getDetails(); }
    eqDisplayPopupMenu& strip()         { return pane().getSettingsStrip(); }
    juce::ValueTree bands() const       { return processor->getEqTree().getChildWithName (ids::filters); }
    juce::ValueTree eqChild (const juce::Identifier& type) const   { return processor->getEqTree().getChildWithName (type); }

    /** Appends a band without undo. */
    juce::ValueTree addBand (int type, double frequency, double gain, bool selected = false, bool enabled = true)
    {
        // A ValueTree is a handle to shared data. The returned band is therefore the very one in
        // the list, and setting a property on it later reaches the editor.
        juce::ValueTree band (ids::filter);
        band.setProperty (ids::type, type, nullptr);
        band.setProperty (ids::enabled, enabled, nullptr);
        band.setProperty (ids::freq, frequency, nullptr);
        band.setProperty (ids::gain, gain, nullptr);
        band.setProperty (ids::bw, 1.0, nullptr);
        band.setProperty (ids::q, 0.71, nullptr);
        band.setProperty (ids::poles, 4.0, nullptr);
        band.setProperty (ids::slope, 1.0, nullptr);
        band.setProperty (ids::selected, selected, nullptr);
        // Appended last, once the properties are in place, so a listener told about the new child
        // finds a complete band.
        bands().appendChild (band, nullptr);
        undoManager().clearUndoHistory();
        return band;
    }

    /** On the desktop, so that modal popups stay open; another process never takes the foreground. */
    void showEditorWindow()
    {
        // The check returns false, which tells the popups that no other process is in front. It
        // must be installed before a popup opens, so tests that open one call this helper first.
        murl::BorderlessPopup::setForegroundCheck ([] { return false; });
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void pressOnDisplay (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        // Press and release share one position, which makes this a click and not a drag. The
        // release carries no buttons, as they are already up by then.
        display().mouseDown (makeMouseEvent (display(), position, buttons));
        display().mouseUp (makeMouseEvent (display(), position, {}));
    }

    murl::FilterChooser* openChooser()
    {
        // Gives null both when no popup is open and when the popup's first child is something
        // other than a filter chooser, so a null check in the caller covers both.
        auto* popup = display().getChooserPopup();
        return popup != nullptr ? dynamic_cast<murl::FilterChooser*> (popup->getChildComponent (0)) : nullptr;
    }

    void setBlob (const juce::Identifier& child, const juce::var& blob, const juce::ValueTree& parent)
    {
        // The data sits in the vd property of a named child that must already exist under the
        // parent. Analyser spectra go under the EQ tree and detector events under the trigger
        // tree.
        parent.getChildWithName (child).setProperty (ids::vd, blob, nullptr);
    }

    /** A spectrum falling 6 dB per octave from `top` dB at 50 Hz, with a bump at `bump` Hz. */
    static std::vector<CurvePoint> spectrum (float top, double bump)
    {
        // Steps of 3 % make the points evenly spaced in octaves, about 200 of them from 40 Hz to
        // just below 16 kHz. The slope gives top - 6 dB at 100 Hz and top - 12 dB at 200 Hz.
        std::vector<CurvePoint> points;
        for (double f = 40.0; f < 16000.0; f *= 1.03)
        {
            const auto octaves = std::log2 (f / 50.0);
            // A bell in octaves: 24 dB at the bump frequency, and 24 / e, about 8.8 dB, a third of
            // an octave to either side.
            const auto bumpLevel = 24.0 * std::exp (-std::pow (std::log2 (f / bump) * 3.0, 2.0));
            points.push_back ({ f, (float) (top - 6.0 * octaves + bumpLevel), 0.0f });
        }
        return points;
    }

    static murl::DetectorDisplayEvent noteEvent (double time, float level, float frequency)
    {
        // The level is a linear gain, not decibels: 1.0 stands for 0 dB and 1.0e-4 for -80 dB,
        // which the marker test relies on. The length is fixed at 1.
        murl::DetectorDisplayEvent event;
        event.time = time;
        event.kind = murl::DetectorDisplayEvent::midiNoteOn;
        event.level = level;
        event.length = 1.0f;
        event.frequency = frequency;
        return event;
    }

    // Green has to lead both other channels by more than 20 of 255, so a grey or a slightly tinted
    // pixel does not count.
    static bool isGreenish (juce::Colour c)   { return c.getGreen() > c.getRed() + 20 && c.getGreen() > c.getBlue() + 20; }
};
} // namespace

//============================================================================== view range
TEST_F (EQPaneTest, FilterViewRangeSetsTheGainAxisAndTheButtonText)
{
    EXPECT_EQ (display().getRangeButton().getButtonText(), "20dB") << "the default index 1";

    struct Case { int index; double range; const char* text; };
    // Indices outside 0 to 2 are held at the nearest end: -1 behaves as 0 and gives 10 dB, 5
    // behaves as 2 and gives 40 dB. The axis is symmetric around 0 dB.
    for (const auto& c : { Case { -1, 10.0, "10dB" }, Case { 0, 10.0, "10dB" }, Case { 1, 20.0, "20dB" },
                           Case { 2, 40.0, "40dB" }, Case { 5, 40.0, "40dB" } })
    {
        eqParams().setProperty (ids::filtergainrange, c.index, nullptr);
        EXPECT_EQ (display().gainAxis.minimum, -c.range) << c.index;
        EXPECT_EQ (display().gainAxis.maximum, c.range) << c.index;
        EXPECT_EQ (display().getRangeButton().getButtonText(), c.text) << c.index;
    }
}

TEST_F (EQPaneTest, TheRangeMenuTicksTheCurrentRangeAndAChoiceIsOneNamedUndoStep)
{
    juce::StringArray texts;
    juce::Array<bool> ticked;
    const auto menu = display().createRangeMenu();
    // The iterator also delivers the header, so the lists have four items and the header
    // contributes the first "not ticked".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ticked.add (it.getItem().isTicked);
    }
    // The menu puts a thin space between number and unit, while the button text has none: "20dB"
    // there, but 20, U+2009, dB here.
    const auto thin = juce::String::charToString ((juce::juce_wchar) 0x2009);
    juce::StringArray expected { "Filter View Range" };
    for (const auto* range : { "10", "20", "40" })
        expected.add (range + thin + "dB");
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (ticked, juce::Array<bool> ({ false, false, true, false }));

    // The handler receives the menu's item ID, which is the range index plus one; 0 is what JUCE
    // reports for a dismissed menu. Item 2 is thus index 1, the current value, and neither call
    // may leave an undo step behind.
    auto choose = display().makeRangeMenuHandler();
    choose (2);   // the ticked item
    choose (0);   // dismissed
    EXPECT_EQ ((int) eqParams()[ids::filtergainrange], 1);
    EXPECT_FALSE (undoManager().canUndo());

    choose (3);
    EXPECT_EQ ((int) eqParams()[ids::filtergainrange], 2);
    EXPECT_EQ (display().getRangeButton().getButtonText(), "40dB");
    EXPECT_EQ (undoManager().getUndoDescription(), "Filter view range change");
    undoManager().undo();
    EXPECT_EQ ((int) eqParams()[ids::filtergainrange], 1);
    EXPECT_EQ (display().gainAxis.maximum, 20.0);

    // A menu still open when the display goes away.
    auto doomed = std::make_unique<EQDisplay> (editor.get());
    auto late = doomed->makeRangeMenuHandler();
    doomed.reset();
    // Item 1 would write index 0 if the handler still acted. An index that stays at 1 shows that
    // the call did nothing once its display was gone.
    late (1);
    EXPECT_EQ ((int) eqParams()[ids::filtergainrange], 1);
}

//============================================================================== curves
TEST_F (EQPaneTest, ResponseCurvesHaveOnePointPer103HundredthsOfAPixelAndTheSumAddsTheEnabledBands)
{
    // With the gain band already in place these become bands 1 and 2, which is why three viewers
    // are expected further down.
    addBand (peak, 1000.0, 6.0);
    addBand (highPass, 300.0, 0.0, false, false);
    auto gainBand = bands().getChild (0);
    gainBand.setProperty (ids::gain, 3.0, nullptr);

    // One point per 1.03 pixels: 103 / 1.03 gives the 100 points expected for each curve. The
    // sizes are checked before anything is painted, the values only after the snapshot.
    display().setSize (103, 150);
    ASSERT_EQ (display().getNumViewers(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (display().getViewer (i).responseCurve.size(), 100u) << i;

    snapshot (display());
    const auto& gain = display().getViewer (0).responseCurve;
    const auto& peaked = display().getViewer (1).responseCurve;
    const auto& sum = display().getSummedResponse();
    ASSERT_EQ (sum.size(), 100u);
    // Steps of 9 visit points 0, 9, 18 and so on up to 99, so both ends of the curve are among
    // those compared.
    for (size_t j = 0; j < sum.size(); j += 9)
    {
        EXPECT_NEAR (gain[j], 3.0f, 1.0e-3f) << j;
        EXPECT_FLOAT_EQ (sum[j], gain[j] + peaked[j]) << "the disabled high pass adds nothing, point " << j;
    }
    // The gain band's 3 dB and the peak's 6 dB add up to 9 dB. The tolerance is wide because the
    // top of the peak may fall between two points of the curve.
    EXPECT_NEAR (*std::max_element (sum.begin(), sum.end()), 9.0f, 0.5f);
}

TEST_F (EQPaneTest, OnlyTheSelectedBandIsFilledAndThenTheSumIsOnlyOutlined)
{
    auto band = addBand (peak, 1000.0, 12.0);
    auto& d = display();
    // The probe sits at the band's centre frequency, halfway between the 0 dB and 6 dB lines. That
    // is well under the 12 dB top of the peak, so it lands inside a fill and clear of the curve's
    // own line.
    const auto x = d.frequencyAxis.valueToPixel (1000.0);
    const auto y = 0.5f * (d.gainAxis.valueToPixel (0.0) + d.gainAxis.valueToPixel (6.0));
    // Takes a new snapshot on each call, so a comparison before and after a property change sees
    // two separate paintings.
    const auto pixel = [&]
    {
        return snapshot (d).getPixelAt ((int) x, (int) y);
    };

    const auto unselected = pixel();
    EXPECT_TRUE (isGreenish (unselected)) << "the sum is filled: " << unselected.toDisplayString (true);

    band.setProperty (ids::selected, true, nullptr);
    const auto selected = pixel();
    EXPECT_FALSE (isGreenish (selected)) << "the sum is only outlined: " << selected.toDisplayString (true);
    // Not being green could also mean that nothing was drawn. Being clearly darker than the
    // background proves that the selected band's own fill is there.
    const auto background = d.getBackgroundColour();
    EXPECT_LT (selected.getBrightness(), background.getBrightness() - 0.1f) << "the band's grey fill: " << selected.toDisplayString (true);
}

//============================================================================== band creation
TEST_F (EQPaneTest, TheChooserListsTheSixOfferedKindsInTheirRows)
{
    // The chooser is a modal popup, so the editor must be on the desktop with the foreground check
    // installed before the click.
    showEditorWindow();
    pressOnDisplay ({ 40.0f, 40.0f });
    auto* chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getWidth(), 140);
    EXPECT_EQ (chooser->getHeight(), 165);

    // The entries are stored in one order and placed in another, which is why each carries its
    // row. High pass is entry 0 but sits in row 2, at y = 2 * 24 + 18 = 66. Six rows end at 162,
    // and the 3 pixel margin makes the height 165.
    struct Row { int prototype; const char* name; int row; };
    const Row rows[] = { { highPass, "High pass", 2 }, { lowPass, "Low pass", 3 }, { peak, "Peak", 0 },
                         { bandStop, "Band stop", 1 }, { bandPass, "Band pass", 4 }, { tilt, "Spectral Tilt", 5 } };
    EXPECT_TRUE (writePictures (*editor, "editor-detector-eq-chooser").isValid());
    ASSERT_EQ (chooser->entries.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto& entry = *chooser->entries[i];
        EXPECT_EQ (entry.prototypeIndex, rows[i].prototype) << i;
        EXPECT_EQ (entry.name, rows[i].name) << i;
        EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (3, rows[i].row * 24 + 18, 134, 24)) << i;
    }
}

TEST_F (EQPaneTest, AChosenKindBecomesAnUnselectedBandAtTheClickedFrequencyAndGain)
{
    showEditorWindow();
    const auto h = (float) display().getHeight();
    // The expected 50 Hz of the new bands follows from the range's lower end, so the stored range
    // is pinned down first.
    ASSERT_EQ ((double) eqChild (ids::freqrange)[ids::min], 50.0);
    ASSERT_EQ ((double) eqChild (ids::freqrange)[ids::max], 15000.0);

    // The starting pole count depends on the kind: 2 for peak, band pass and tilt, 4 for high
    // pass, low pass and band stop. The other starting values are the same for the six kinds.
    struct Case { int kind; double poles; };
    const Case cases[] = { { peak, 2.0 }, { highPass, 4.0 }, { lowPass, 4.0 }, { bandStop, 4.0 }, { bandPass, 2.0 }, { tilt, 2.0 } };
    for (const auto& c : cases)
    {
        // x = 0 is the low end of the frequency axis, 50 Hz. The height (h + 1) / 2 is where the
        // gain axis reads exactly 0 dB, which lets the gain be compared without a tolerance.
        pressOnDisplay ({ 0.0f, (h + 1.0f) / 2.0f });
        ASSERT_NE (openChooser(), nullptr) << c.kind;
        const auto before = bands().getNumChildren();
        // Each band gets its own transaction. Without it, the undo after the loop could take back
        // several bands at once.
        undoManager().beginNewTransaction();
        display().filterChosen (c.kind);
        // Runs the message loop briefly, so that the popup has closed before it is looked for.
        pump (30);
        EXPECT_EQ (display().getChooserPopup(), nullptr) << "choosing closes the chooser";

        ASSERT_EQ (bands().getNumChildren(), before + 1) << c.kind;
        const auto band = bands().getChild (before);
        EXPECT_EQ ((int) band[ids::type], c.kind);
        EXPECT_EQ ((bool) band[ids::enabled], true);
        EXPECT_NEAR ((double) band[ids::freq], 50.0, 1.0e-3) << c.kind;
        EXPECT_EQ ((double) band[ids::gain], 0.0) << c.kind;
        EXPECT_EQ ((double) band[ids::bw], 1.0);
        // This is the float 0.71 widened to double. The double 0.71 that addBand() stores would
        // not compare equal to it.
        EXPECT_EQ ((double) band[ids::q], 0.70999997854232788);
        EXPECT_EQ ((double) band[ids::poles], c.poles) << c.kind;
        EXPECT_EQ ((double) band[ids::slope], 1.0);
        // The loop depends on this too: with a band selected, the next click would deselect it and
        // not open the chooser.
        EXPECT_FALSE ((bool) band[ids::selected]) << c.kind;
        EXPECT_EQ (display().getNumViewers(), before + 1) << "the display follows with a viewer";
    }

    undoManager().undo();
    // The gain band and six new ones make seven; undoing the last leaves six.
    EXPECT_EQ (bands().getNumChildren(), 6) << "one undo removes the last band";
}

TEST_F (EQPaneTest, AClickWithABandSelectedOnlyDeselectsAndAnotherPressButtonDoesNothing)
{
    showEditorWindow();
    auto band = addBand (peak, 1000.0, 6.0, true);

    gesture ([&] { pressOnDisplay ({ 30.0f, 30.0f }); });
    EXPECT_FALSE ((bool) band[ids::selected]);
    EXPECT_EQ (display().getChooserPopup(), nullptr);
    undoManager().undo();
    EXPECT_TRUE ((bool) band[ids::selected]) << "the deselection is undoable";

    // Nothing is selected from here on, the state in which a left click does open the chooser. The
    // right press therefore fails to open it because of its button, not because of a selection.
    band.setProperty (ids::selected, false, nullptr);
    pressOnDisplay ({ 30.0f, 30.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (display().getChooserPopup(), nullptr) << "a right press opens nothing";
    EXPECT_EQ (bands().getNumChildren(), 2);

    pressOnDisplay ({ 30.0f, 30.0f });
    EXPECT_NE (display().getChooserPopup(), nullptr) << "with nothing selected a click opens the chooser";
}

//============================================================================== selection and details
TEST_F (EQPaneTest, OneSelectedBandWhoseDetailsReplaceTheStrip)
{
    auto first = addBand (peak, 1000.0, 6.0);
    auto second = addBand (bandStop, 3000.0, 0.0);
    EXPECT_TRUE (strip().isVisible());
    EXPECT_FALSE (details().isVisible());

    // The selection is written through the undo manager here, unlike in the preparation, because
    // the undo further down has to restore it.
    gesture ([&] { first.setProperty (ids::selected, true, &undoManager()); });
    EXPECT_FALSE (strip().isVisible());
    EXPECT_TRUE (details().isVisible());
    EXPECT_EQ (details().getFilter(), first);
    EXPECT_EQ (details().getTypeLabel().getText(), "Peak");
    EXPECT_TRUE (display().getViewer (1).handlesVisible);

    // The first band's deselection is a reaction to this write and lands in the same transaction.
    // That is why a single undo brings back the old selection completely.
    gesture ([&] { second.setProperty (ids::selected, true, &undoManager()); });
    EXPECT_FALSE ((bool) first[ids::selected]) << "selecting a band deselects the others";
    EXPECT_EQ (details().getFilter(), second);
    EXPECT_EQ (details().getTypeLabel().getText(), "Band stop");
    // Viewer 0 belongs to the gain band, so the first added band has viewer 1 and the second
    // viewer 2.
    EXPECT_FALSE (display().getViewer (1).handlesVisible);
    EXPECT_TRUE (display().getViewer (2).handlesVisible);

    undoManager().undo();
    EXPECT_TRUE ((bool) first[ids::selected]) << "one step undoes both";
    EXPECT_FALSE ((bool) second[ids::selected]);
    EXPECT_EQ (details().getFilter(), first);

    gesture ([&] { first.setProperty (ids::selected, false, &undoManager()); });
    EXPECT_TRUE (strip().isVisible());
    EXPECT_FALSE (details().isVisible());
}

TEST_F (EQPaneTest, DetailsShowWhatTheBandsKindHas)
{
    // The flags say which controls the details show for a kind. The gain kind has gain alone and
    // cannot be deleted, band stop has no gain, and tilt has neither width nor poles and names its
    // gain "tilt".
    struct Case { int type; const char* label; bool frequency, gain, width, poles, deleteButton; const char* gainName; };
    const Case cases[] = {
        { gainKind, "gain", false, true, false, false, false, "gain" },
        { highPass, "High pass", true, true, false, true, true, "gain" },
        { lowPass, "Low pass", true, true, false, true, true, "gain" },
        { peak, "Peak", true, true, true, true, true, "gain" },
        { bandStop, "Band stop", true, false, true, true, true, "gain" },
        { bandPass, "Band pass", true, true, true, true, true, "gain" },
        { tilt, "Spectral Tilt", true, true, false, false, true, "tilt" },
    };

    for (const auto& c : cases)
    {
        // The gain band exists already and is reused; the other kinds are appended in table order.
        // That leaves the tilt band last and the band stop at index 4, which the code after the
        // loop counts on.
        auto band = c.type == gainKind ? bands().getChild (0) : addBand (c.type, 1000.0, 3.0);
        band.setProperty (ids::selected, true, nullptr);
        auto& d = details();
        ASSERT_EQ (d.getFilter(), band) << c.label;
        EXPECT_EQ (d.getTypeLabel().getText(), c.label);
        EXPECT_EQ (d.getFrequencyLabel().isVisible(), c.frequency) << c.label;
        EXPECT_EQ (d.getGainLabel().isVisible(), c.gain) << c.label;
        EXPECT_EQ (d.getWidthLabel().isVisible(), c.width) << c.label;
        EXPECT_EQ (d.getPolesLabel().isVisible(), c.poles) << c.label;
        EXPECT_EQ (d.getDeleteButton().isVisible(), c.deleteButton) << c.label;
        EXPECT_TRUE (d.getEnableButton().isVisible()) << c.label;
        EXPECT_EQ (d.getGainLabel().getNameLabel().getText(), c.gainName) << c.label;
        band.setProperty (ids::selected, false, nullptr);
    }

    // A tilt band's "tilt" edits its gain; a band stop's pole count moves in even steps.
    auto tiltBand = bands().getChild (bands().getNumChildren() - 1);
    tiltBand.setProperty (ids::selected, true, nullptr);
    // The label works with a normalised value from 0 to 1, so -12 dB is converted first. The
    // synchronous notification makes the band's gain readable on the next line, without running
    // the message loop.
    details().getGainLabel().setValue (murl::pr::gainDb40.convertTo0to1 (-12.0f), juce::sendNotificationSync);
    EXPECT_NEAR ((double) tiltBand[ids::gain], -12.0, 0.01);

    auto stopBand = bands().getChild (4);
    ASSERT_EQ ((int) stopBand[ids::type], bandStop);
    stopBand.setProperty (ids::selected, true, nullptr);
    // The positions include both ends and uneven values in between, so that rounding to an even
    // pole count is exercised as well as the limits.
    for (const auto position : { 0.0, 0.2, 0.37, 0.5, 0.81, 1.0 })
    {
        details().getPolesLabel().setValue (position, juce::sendNotificationSync);
        const auto poles = (double) stopBand[ids::poles];
        EXPECT_EQ (std::fmod (poles, 2.0), 0.0) << position << " gave " << poles;
    }
}

TEST_F (EQPaneTest, TheDetailsDeleteEnableAndDeselectButtons)
{
    addBand (peak, 500.0, 6.0);
    // Added already selected, so the details show it at once. It has index 2, between the peak and
    // the low pass.
    auto middle = addBand (bandPass, 1000.0, 6.0, true);
    addBand (lowPass, 5000.0, 0.0);
    ASSERT_EQ (details().getFilter(), middle);

    gesture ([&] { details().getDeleteButton().triggerClick(); });
    EXPECT_EQ (bands().getNumChildren(), 3);
    // The local handle keeps the removed band alive. As indexOf() compares identity and not
    // content, the check after the undo proves that the same band returns.
    EXPECT_EQ (bands().indexOf (middle), -1);
    EXPECT_TRUE (strip().isVisible()) << "the removal of the shown band brings the strip back";
    EXPECT_EQ (display().getNumViewers(), 3);

    undoManager().undo();
    EXPECT_EQ (bands().indexOf (middle), 2) << "back at its index";
    // The band was removed while selected and comes back with that property, so the details
    // reappear without a new selection.
    EXPECT_TRUE (details().isVisible());

    gesture ([&] { details().getEnableButton().triggerClick(); });
    EXPECT_FALSE ((bool) middle[ids::enabled]) << "the power button switches the band";
    undoManager().undo();
    EXPECT_TRUE ((bool) middle[ids::enabled]);

    gesture ([&] { details().getDeselectButton().triggerClick(); });
    EXPECT_FALSE ((bool) middle[ids::selected]);
    EXPECT_TRUE (strip().isVisible());
    EXPECT_EQ (bands().getNumChildren(), 4);
}

//============================================================================== pane
TEST_F (EQPaneTest, WithBothAnalysersOffTheGainBarGivesItsPlaceToTheDisplay)
{
    // One analyser is enough to bring up the gain bar. The display and the frequency bar then
    // start at x = 10, and the listen button moves from x = 2 to 16.
    struct Case { bool in, out; bool gainBar; int displayX; juce::Point<int> listen; };
    const Case cases[] = { { false, false, false, 0, { 2, 2 } }, { true, false, true, 10, { 16, 2 } },
                           { false, true, true, 10, { 16, 2 } }, { true, true, true, 10, { 16, 2 } } };

    for (const auto& c : cases)
    {
        eqParams().setProperty (ids::analyzerpreenabled, c.in, nullptr);
        eqParams().setProperty (ids::analyzerpostenabled, c.out, nullptr);
        const auto w = pane().getWidth();
        EXPECT_EQ (pane().getGainBar().isVisible(), c.gainBar) << c.in << c.out;
        EXPECT_EQ (display().getX(), c.displayX) << c.in << c.out;
        // The right edge stays at the pane's width, so the display becomes 10 pixels narrower and
        // is not merely shifted.
        EXPECT_EQ (display().getRight(), w) << c.in << c.out;
        EXPECT_EQ (pane().getFrequencyBar().getX(), c.displayX) << c.in << c.out;
        EXPECT_EQ (pane().getListenButton().getPosition(), c.listen) << c.in << c.out;
    }
}

TEST_F (EQPaneTest, ResetIsOneUndoStep)
{
    auto freqRange = eqChild (ids::freqrange);
    auto gainRange = eqChild (ids::gainrange);
    const double stored[] = { 100.0, 2000.0, 0.3, -50.0, -10.0, 0.4 };
    const auto values = [&]
    {
        return std::vector<double> { freqRange[ids::min], freqRange[ids::max], freqRange[ids::minwidth],
                                     gainRange[ids::min], gainRange[ids::max], gainRange[ids::minwidth] };
    };
    // Six values that differ from the defaults, written without undo. A value missed by the reset
    // would show up, and the undo has to return to exactly these.
    freqRange.setProperty (ids::min, stored[0], nullptr).setProperty (ids::max, stored[1], nullptr).setProperty (ids::minwidth, stored[2], nullptr);
    gainRange.setProperty (ids::min, stored[3], nullptr).setProperty (ids::max, stored[4], nullptr).setProperty (ids::minwidth, stored[5], nullptr);

    gesture ([&] { pane().getResetButton().triggerClick(); });
    EXPECT_EQ (values(), std::vector<double> ({ 50.0, 15000.0, 0.1, -80.0, 0.0, 0.2 }));
    // The axes are checked as well as the tree: the frequency range drives the frequency axis and
    // the gain range the level axis, not the gain axis.
    EXPECT_EQ (display().frequencyAxis.minimum, 50.0);
    EXPECT_EQ (display().levelAxis.maximum, 0.0);

    undoManager().undo();
    EXPECT_EQ (values(), std::vector<double> (std::begin (stored), std::end (stored)));
    EXPECT_EQ (display().frequencyAxis.maximum, 2000.0);
}

TEST_F (EQPaneTest, DeleteRemovesTheShownBandUnlessItIsTheGainBand)
{
    const auto del = juce::KeyPress::deleteKey, back = juce::KeyPress::backspaceKey;
    // select is 0 for the gain band, 1 for the band just added and -1 for none. A plain Delete is
    // consumed even when there is nothing to remove, while a modified one is refused and left for
    // others to handle.
    struct Case { const char* name; int select; int key; juce::ModifierKeys modifiers; bool consumed, removed; };
    const Case cases[] = {
        { "Delete", 1, del, {}, true, true },
        { "Backspace", 1, back, {}, true, true },
        { "the gain band", 0, del, {}, true, false },
        { "with Shift", 1, del, juce::ModifierKeys::shiftModifier, false, false },
        { "with Ctrl", 1, del, juce::ModifierKeys::ctrlModifier, false, false },
        { "with Alt", 1, del, juce::ModifierKeys::altModifier, false, false },
        { "no band shown", -1, del, {}, true, false },
        { "another key", 1, 'x', {}, false, false },
    };

    for (const auto& c : cases)
    {
        auto band = addBand (peak, 1000.0, 6.0);
        // An invalid tree stands for "no band"; its index is then -1, which is not used because
        // that case removes nothing.
        auto shown = c.select < 0 ? juce::ValueTree() : bands().getChild (c.select == 0 ? 0 : bands().indexOf (band));
        if (shown.isValid())
            shown.setProperty (ids::selected, true, nullptr);
        const auto index = bands().indexOf (shown);
        // Each removed band comes back by undo, so the list grows by one band per case. The counts
        // are therefore compared with this value and not with a fixed number.
        const auto count = bands().getNumChildren();

        bool consumed = false;
        gesture ([&] { consumed = pane().keyPressed (juce::KeyPress (c.key, c.modifiers, 0)); });
        EXPECT_EQ (consumed, c.consumed) << c.name;
        EXPECT_EQ (bands().getNumChildren(), count - (c.removed ? 1 : 0)) << c.name;

        if (c.removed)
        {
            EXPECT_TRUE (strip().isVisible()) << c.name;
            undoManager().undo();
            EXPECT_EQ (bands().indexOf (shown), index) << c.name << ": undo restores it at its index";
        }

        // A restored band is selected again after the undo. Clearing the selection keeps it from
        // being the shown band in the next case, above all in the one that needs none.
        for (auto b : bands())
            b.setProperty (ids::selected, false, nullptr);
    }
}

//============================================================================== settings strip
TEST_F (EQPaneTest, TheStripShowsTheAnalyserControlsThatApply)
{
    // Resolution and decay apply to either analyser, so their boxes show as soon as one is on. The
    // peak button goes with the output analyser alone, and the captions stay in place regardless.
    struct Case { bool in, out; bool boxes, peakButton; };
    for (const auto& c : { Case { false, false, false, false }, Case { true, false, true, false },
                           Case { false, true, true, true }, Case { true, true, true, true } })
    {
        eqParams().setProperty (ids::analyzerpreenabled, c.in, nullptr);
        eqParams().setProperty (ids::analyzerpostenabled, c.out, nullptr);
        EXPECT_EQ (strip().getResolutionBox().isVisible(), c.boxes) << c.in << c.out;
        EXPECT_EQ (strip().getDecayBox().isVisible(), c.boxes) << c.in << c.out;
        EXPECT_EQ (strip().getPeakButton().isVisible(), c.peakButton) << c.in << c.out;
        EXPECT_TRUE (strip().getResolutionCaption().isVisible());
        EXPECT_TRUE (strip().getDecayCaption().isVisible());
    }

    // The last case left both analysers on, so this click switches the input analyser off.
    gesture ([&] { strip().getInButton().triggerClick(); });
    EXPECT_EQ ((bool) eqParams()[ids::analyzerpreenabled], false);
    undoManager().undo();
    EXPECT_EQ ((bool) eqParams()[ids::analyzerpreenabled], true);
}

TEST_F (EQPaneTest, OneNoteDraggedPastTheOtherTakesItAlongInOneUndoStep)
{
    eqParams().setProperty (ids::midinotelow, 40, nullptr).setProperty (ids::midinotehigh, 60, nullptr);
    undoManager().clearUndoHistory();
    const auto& range = murl::pr::midiNote;

    // The labels are references into the current editor's strip, so the cases must not be used
    // once the editor is reset below.
    struct Case { const char* name; murl::DragLabelVT& label; int value; int low, high; };
    // Starting from 40 and 60, moving low to 80 pulls high up to 80, and moving high to 20 pulls
    // low down to 20. Moving low to 50 crosses nothing and leaves high at 60.
    const Case cases[] = { { "low above high", strip().getLowNote(), 80, 80, 80 },
                           { "high below low", strip().getHighNote(), 20, 20, 20 },
                           { "no crossing", strip().getLowNote(), 50, 50, 60 } };

    for (const auto& c : cases)
    {
        gesture ([&] { c.label.setValue (range.convertTo0to1 ((float) c.value)); });
        EXPECT_EQ ((int) eqParams()[ids::midinotelow], c.low) << c.name;
        EXPECT_EQ ((int) eqParams()[ids::midinotehigh], c.high) << c.name;
        undoManager().undo();
        EXPECT_EQ ((int) eqParams()[ids::midinotelow], 40) << c.name;
        EXPECT_EQ ((int) eqParams()[ids::midinotehigh], 60) << c.name;
    }

    // A stored reversed pair is set right when the editor opens.
    editor.reset();
    // Written while no editor exists, so nothing reacts until the new one is built. The low note
    // wins: 70 and 60 become 70 and 70.
    eqParams().setProperty (ids::midinotelow, 70, nullptr).setProperty (ids::midinotehigh, 60, nullptr);
    editor = std::make_unique<Drumvex3GUI> (*processor);
    EXPECT_EQ ((int) eqParams()[ids::midinotelow], 70);
    EXPECT_EQ ((int) eqParams()[ids::midinotehigh], 70);
}

TEST_F (EQPaneTest, NotesTakeTypedNamesAndChannelZeroReadsAll)
{
    eqParams().setProperty (ids::midich, 0, nullptr);
    auto& channels = strip().getChannelBox();
    EXPECT_EQ (channels.getText(), "all");
    // "all" plus the 16 MIDI channels. The item index equals the stored channel number, with 0 for
    // "all".
    ASSERT_EQ (channels.getNumItems(), 17);
    EXPECT_EQ (channels.getItemText (0), "all");
    EXPECT_EQ (channels.getItemText (16), "16");

    showEditorWindow();
    auto& low = strip().getLowNote();
    low.mouseDoubleClick (makeMouseEvent (low, { 5.0f, 5.0f }, {}, 2));
    murl::PopupValueEditor* valueEditor = nullptr;
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The value editor is not reachable from the label, so it is looked up among the modal
    // components, as the first child of a borderless popup.
    for (int i = 0; i < modal.getNumModalComponents() && valueEditor == nullptr; ++i)
        if (auto* popup = dynamic_cast<murl::BorderlessPopup*> (modal.getModalComponent (i)))
            valueEditor = dynamic_cast<murl::PopupValueEditor*> (popup->getChildComponent (0));
    ASSERT_NE (valueEditor, nullptr);
    auto* text = valueEditor->getValueLabel().getCurrentTextEditor();
    ASSERT_NE (text, nullptr);

    gesture ([&] {
        // Setting the text alone commits nothing; the Return key does. The message loop runs
        // inside the gesture so that the commit has happened before the note is read.
        text->setText ("E4", false);
        text->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (50);
    });
    // Note names count C4 as 60, so E4 is four semitones higher, 64.
    EXPECT_EQ ((int) eqParams()[ids::midinotelow], 64);
}

//============================================================================== display data
TEST_F (EQPaneTest, SpectraPeakAndEventsComeFromThePublishedBlobs)
{
    auto eq = processor->getEqTree();
    const auto pre = spectrum (-20.0f, 300.0), post = spectrum (-30.0f, 2000.0);
    setBlob (ids::anlzdatapre, murl::toDisplayBlob (pre), eq);
    setBlob (ids::anlzdatapost, murl::toDisplayBlob (post), eq);
    eqChild (ids::anlzdatapost).setProperty (ids::peakfreq, 2000.0, nullptr);

    // The display keeps its own decoded copies, which follow the tree as soon as a blob is
    // written, without a repaint or a pass of the message loop.
    ASSERT_EQ (display().getPreSpectrum().size(), pre.size());
    EXPECT_EQ (display().getPreSpectrum()[7].frequency, pre[7].frequency);
    EXPECT_EQ (display().getPostSpectrum()[9].level, post[9].level);
    EXPECT_EQ (display().getPeakFrequency(), 2000.0f);

    setBlob (ids::anlzdatapre, "not a blob", eq);
    EXPECT_TRUE (display().getPreSpectrum().empty()) << "a value that is no blob empties the copy";

    auto trig = processor->getTrigTree();
    display().setVisible (false);
    setBlob (ids::events, murl::toDisplayBlob (std::vector { noteEvent (1.0, 1.0f, 440.0f) }), trig);
    EXPECT_TRUE (display().getDetectorEvents().empty()) << "ignored while the display is hidden";
    display().setVisible (true);
    // Two events this time, so the count tells this blob from the one that was ignored.
    setBlob (ids::events, murl::toDisplayBlob (std::vector { noteEvent (1.0, 1.0f, 440.0f), noteEvent (1.5, 0.5f, 220.0f) }), trig);
    ASSERT_EQ (display().getDetectorEvents().size(), 2u);
    EXPECT_EQ (display().getDetectorEvents()[1].frequency, 220.0f);
}

TEST_F (EQPaneTest, NoteMarkersSetTheEndOfTheirFall)
{
    auto trig = processor->getTrigTree();
    // The clock is set to the time of the note, so the marker has its whole fall ahead of it.
    params().setProperty (ids::timestamp, 10.0, nullptr);
    ASSERT_EQ ((double) eqChild (ids::gainrange)[ids::min], -80.0);

    struct Case { const char* name; int decay; float level; double end; };
    // The end is the time at which the marker reaches the axis floor of -80 dB. From 0 dB at 60
    // dB/s that is 10 + 80 / 60, about 11.33 s; at 20 dB/s it is 14 s. Decay 0 does not fall, so
    // the end is infinite.
    const Case cases[] = {
        { "0 dB falling at 60 dB/s", 2, 1.0f, 10.0 + 80.0 / 60.0 },
        { "0 dB falling at 20 dB/s", 1, 1.0f, 10.0 + 80.0 / 20.0 },
        { "frozen", 0, 1.0f, std::numeric_limits<double>::infinity() },
        { "frozen at the axis floor", 0, 1.0e-4f, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Painting sets this value, so the result of the previous case has to be cleared. The last
        // case expects it to remain 0.
        display().midiMarkerEndTime = 0.0;
        eqParams().setProperty (ids::analyzerdecay, c.decay, nullptr);
        setBlob (ids::events, murl::toDisplayBlob (std::vector<murl::DetectorDisplayEvent> { noteEvent (10.0, c.level, 440.0f) }), trig);
        snapshot (display());
        // With a frozen decay the rate is 0. A distance of 80 dB divided by it is infinite, but at
        // the floor it would be 0 / 0, which is not a number.
        EXPECT_FALSE (std::isnan (display().midiMarkerEndTime)) << c.name;
        // EXPECT_NEAR cannot compare two infinities, because their difference is not a number.
        if (std::isinf (c.end))
            EXPECT_TRUE (std::isinf (display().midiMarkerEndTime)) << c.name;
        else
            EXPECT_NEAR (display().midiMarkerEndTime, c.end, 1.0e-4) << c.name;
    }
}

TEST_F (EQPaneTest, TheProcessorsSpectraAndNotesReachTheDisplay)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    eqParams().setProperty (ids::analyzerpreenabled, true, nullptr);
    eqParams().setProperty (ids::analyzerpostenabled, true, nullptr);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // 64 blocks of 512 samples are 32768 samples, about 0.68 s at 48 kHz. The sine's phase uses
    // the running sample index, so there is no jump between blocks to spread the spectrum.
    for (int block = 0; block < 64; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * blockSize + i) / rate));
        midi.clear();
        // One note, sent about 0.64 s in, so it is still recent when the data is published.
        // Clearing the buffer for each block keeps it from being sent again.
        if (block == 60)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
        processor->processBlock (buffer, midi);
    }
    // Called directly instead of waiting for the timer. This carries the data collected in
    // processBlock() on to the trees and so to the display.
    processor->timerCallback();

    const auto& post = display().getPostSpectrum();
    ASSERT_GT (display().getPreSpectrum().size(), 2u);
    ASSERT_GT (post.size(), 2u);
    const auto loudest = std::max_element (post.begin(), post.end(), [] (auto& a, auto& b) { return a.level < b.level; });
    EXPECT_NEAR (loudest->frequency, 1000.0, 100.0);
    EXPECT_NEAR (display().getPeakFrequency(), 1000.0f, 50.0f);

    const auto& events = display().getDetectorEvents();
    const auto note = std::find_if (events.begin(), events.end(), [] (auto& e) { return e.kind == murl::DetectorDisplayEvent::midiNoteOn; });
    ASSERT_NE (note, events.end());
    // MIDI note 69 is A4, 440 Hz.
    EXPECT_NEAR (note->frequency, 440.0f, 0.5f);
}

//============================================================================== picture
TEST_F (EQPaneTest, DetectorPageWithTheEQPane)
{
    // The first look: only the gain band, hints on.
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    EXPECT_TRUE (writePictures (*editor, "editor-detector-eq-hint").isValid());

    auto eq = processor->getEqTree();
    eqParams().setProperty (ids::analyzerpreenabled, true, nullptr);
    eqParams().setProperty (ids::analyzerpostenabled, true, nullptr);
    eqParams().setProperty (ids::analyzerpostpeaks, true, nullptr);
    // The range from 36 to 84 takes in C4, which is 60, but not B6, which is 95. The picture thus
    // has one note on each side of the upper limit.
    eqParams().setProperty (ids::midinotelow, 36, nullptr);
    eqParams().setProperty (ids::midinotehigh, 84, nullptr);
    addBand (highPass, 120.0, 0.0);
    addBand (peak, 2000.0, 9.0, true);
    setBlob (ids::anlzdatapre, murl::toDisplayBlob (spectrum (-22.0f, 300.0)), eq);
    setBlob (ids::anlzdatapost, murl::toDisplayBlob (spectrum (-34.0f, 2000.0)), eq);
    eqChild (ids::anlzdatapost).setProperty (ids::peakfreq, 2000.0, nullptr);
    // The two notes below then lie 0.4 s and 0.1 s in the past.
    params().setProperty (ids::timestamp, 20.0, nullptr);
    setBlob (ids::events, murl::toDisplayBlob (std::vector<murl::DetectorDisplayEvent> {
                              noteEvent (19.6, 0.9f, 440.0f * std::pow (2.0f, -9.0f / 12.0f)),     // C4, inside the range, falling
                              noteEvent (19.9, 0.7f, 440.0f * std::pow (2.0f, 26.0f / 12.0f)) }),  // B6, outside
             processor->getTrigTree());

    const auto image = writePictures (*editor, "editor-detector-eq");
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (details().isVisible());
    // A marker whose end lies after the current timestamp of 20 s was still falling when the
    // picture was painted.
    EXPECT_GT (display().midiMarkerEndTime, 20.0);

    // Without a selected band the strip takes the place of the details, which gives the next
    // picture.
    for (auto band : bands())
        band.setProperty (ids::selected, false, nullptr);
    EXPECT_TRUE (writePictures (*editor, "editor-detector-eq-strip").isValid());

    // The mouse near the bottom right corner: the guides' readouts lie on the
    // frequency and gain labels there.
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    auto& graph = display();
    const juce::Point<float> corner { graph.getFrequencyAxis().valueToPixel (3530.0), graph.getGainAxis().valueToPixel (0.33) };
    gesture ([&] { mouse.move (mouse.at (graph, corner)); });
    // Applied explicitly, so that the picture and the checks below do not depend on when the
    // display would get round to it.
    graph.applyPendingGuideUpdates();
    EXPECT_TRUE (writePictures (*editor, "editor-detector-eq-guides").isValid());

    // The labels the readouts meet give way to them, and come back once the mouse leaves.
    const auto labelTexts = [&graph]
    {
        juce::StringArray texts;
        for (const auto& label : graph.gridLabels)
            texts.add (label.text);
        return texts;
    };
    ASSERT_EQ (graph.labelFreeAreas.size(), 3u) << "level, gain and frequency readouts";
    for (const auto& label : graph.gridLabels)
    {
        // A label's area can be wider than its text, so only the part the text covers is compared.
        // Right-justified text 20 pixels wide in an area ending at x = 300 covers 280 to 300;
        // other text starts at the area's left edge.
        const auto width = murl::lunokaFont10().getStringWidthFloat (label.text);
        const auto text = label.justification == juce::Justification::right ? label.area.withLeft (label.area.getRight() - width)
                                                                            : label.area.withWidth (width);
        for (const auto& readout : graph.labelFreeAreas)
            EXPECT_FALSE (readout.intersects (text)) << label.text;
    }
    EXPECT_FALSE (labelTexts().contains ("10k"));

    // A point in the editor outside the display, so the mouse leaves the graph and the guides go.
    gesture ([&] { mouse.move (mouse.at (*editor, { 600.0f, 300.0f })); });
    graph.applyPendingGuideUpdates();
    // Paints once more before the labels are read, so that they reflect the state without
    // readouts.
    snapshot (*editor, 1.25f);
    EXPECT_TRUE (graph.labelFreeAreas.empty());
    EXPECT_TRUE (labelTexts().contains ("10k"));
}
