/*
 * Builds a strip of analyser and MIDI controls and binds them to one property node, so that the
 * controls and the callbacks here work on the same data. Control edits go into that node with the
 * undo manager. Callbacks on the two analyser switches decide which of the other analyser controls
 * show, and callbacks on the two notes move the opposite note when the pair would cross. The
 * constructor has to create all children before it sets the size, because the layout reaches them
 * through their pointers.
 */
#include "eqDisplayPopupMenu.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/discrete/TextButtonVT.h"
#include "state/Identifiers.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

// The boxes serve both graphs, so either switch is enough for them; the peak button belongs to the
// output graph alone. With only "in" on, the result is boxes shown and peak button hidden. The
// values are given in the order the struct declares them.
eqDisplayPopupMenu::AnalyserControls eqDisplayPopupMenu::AnalyserControls::forAnalysers (bool preEnabled, bool postEnabled) noexcept
{
    return { preEnabled || postEnabled, postEnabled };
}

namespace
{
// The owner only lists the label as a child and does not own it. The caller has to keep the
// returned pointer, since a deleted component drops out of its parent.
std::unique_ptr<juce::Label> makeStripCaption (juce::Component& owner, const juce::String& name, const juce::String& text,
                                               float height, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (name, text);
    owner.addAndMakeVisible (*label);
    label->setFont (murl::makeFont (height));
    label->setJustificationType (justification);
    label->setEditable (false);
    label->setBorderSize ({ 1, 1, 1, 1 });   // narrow captions ("decay" in 40 px) keep their whole text
    return label;
}

std::unique_ptr<murl::ComboBoxVT> makeStripBox (juce::Component& owner, const juce::String& nothingSelected)
{
    auto box = std::make_unique<murl::ComboBoxVT> ("new combo box");
    owner.addAndMakeVisible (*box);
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centred);
    // This text is a display for the state without a selection, not an item: a box that shows "4k"
    // or "med" this way still reports id 0.
    box->setTextWhenNothingSelected (nothingSelected);
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    return box;
}
} // namespace

eqDisplayPopupMenu::eqDisplayPopupMenu (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    const auto centred = juce::Justification::centred, left = juce::Justification::centredLeft;

    lowNote = std::make_unique<murl::DragLabelVT> ("new slider");
    addAndMakeVisible (*lowNote);
    highNote = std::make_unique<murl::DragLabelVT> ("new slider");
    addAndMakeVisible (*highNote);
    secondDash = makeStripCaption (*this, "new label", "-", 13.0f, centred);
    analyserCaption = makeStripCaption (*this, "new label", "analyzer", 15.0f, left);

    const auto makeButton = [this] (const juce::String& text, const juce::String& tooltip)
    {
        auto button = std::make_unique<murl::TextButtonVT> ("new button");
        addAndMakeVisible (*button);
        button->setButtonText (text);
        button->setTooltip (tooltip);
        return button;
    };
    inButton = makeButton ("in", "Enable/disable the analyzer graph of the signal before filtering.");
    outButton = makeButton ("out", "Enable/disable the analyzer graph of the signal after filtering.");
    peakButton = makeButton ("peak", "Display the loudest peak frequency above the output (out) frequency graph.");

    firstDash = makeStripCaption (*this, "new label", "-", 13.0f, centred);
    midiCaption = makeStripCaption (*this, "midi channel", "midi", 15.0f, left);
    channelBox = makeStripBox (*this, "nil");
    channelCaption = makeStripCaption (*this, "new label", "ch", 13.0f, left);
    rangeCaption = makeStripCaption (*this, "new label", "range", 13.0f, centred);
    resolutionCaption = makeStripCaption (*this, "new label", "res", 13.0f, centred);
    decayCaption = makeStripCaption (*this, "new label", "decay", 13.0f, centred);
    resolutionBox = makeStripBox (*this, "4k");
    decayBox = makeStripBox (*this, "med");

    // Runs resized() at once, so each control placed there must exist by now.
    setSize (220, 56);

    auto* undoManager = getUndoManager();
    params.setTree (getDataGrandchild (ids::eq, ids::params), undoManager);
    // A ValueTree is a handle to shared data, so attaching through this copy reaches the same
    // properties as "params". It must be taken after setTree().
    const auto node = params.getTree();

    inButton->attachToProperty (node, ids::analyzerpreenabled, undoManager);
    outButton->attachToProperty (node, ids::analyzerpostenabled, undoManager);
    peakButton->attachToProperty (node, ids::analyzerpostpeaks, undoManager);
    resolutionBox->attachWithParamRange (node, ids::analyzerresolution, &analyzerResolutionRange, undoManager);
    decayBox->attachWithParamRange (node, ids::analyzerdecay, &analyzerDecayRange, undoManager);
    resolutionBox->setTooltip ("The size of the FFT buffer to use to calculate the analyzer graphs.\n"
                               "Larger buffer = more cpu usage, better frequency resolution, less time resolution");
    decayBox->setTooltip ("The analyzer graph decay speed.\n**frz** (freeze) means no decay at all, the max levels stay forever.");
    // Copies the text as it is now, so the box's tooltip has to be set first.
    resolutionCaption->setTooltip (resolutionBox->getTooltip());
    decayCaption->setTooltip (decayBox->getTooltip());

    // What shows depends on both switches together, so each callback ignores its own value and has
    // both read again.
    params.addPropertyCallback (ids::analyzerpostenabled, [this] (const juce::var&) { updateAnalyzerControls(); });
    params.addPropertyCallback (ids::analyzerpreenabled, [this] (const juce::var&) { updateAnalyzerControls(); });

    channelBox->attachWithParamRange (node, ids::midich, &murl::pr::midiChannel, undoManager);
    channelBox->setTooltip ("The midi channel to react to.\n"
                            "**Note:** How to route midi to the insert plugin Drumvex3 depends on your host application.");
    channelCaption->setTooltip (channelBox->getTooltip());

    // Each note drags the other along, so the range never turns over; an
    // undo restores both notes together and needs no correction.
    const auto replaying = [undoManager] { return undoManager != nullptr && undoManager->isPerformingUndoRedo(); };

    lowNote->attachWithParamRange (node, ids::midinotelow, &murl::pr::midiNote, "midi low note", undoManager, 0, {});
    // The low note is set to the right and the high note to the left, so both stand close to the
    // dash between them.
    lowNote->setValueJustification (juce::Justification::centredRight);
    lowNote->setTextColour (getSchemeColour (ids::textmain));
    lowNote->setTooltip ("The lowest midi note to react to. Double-click to enter note names or midi note numbers.");
    params.addPropertyCallback (ids::midinotelow, [this, replaying] (const juce::var& value)
    {
        // With notes 40 and 50, setting the low one to 60 takes the high one to 60 too. The
        // comparison is strict, so equal notes are allowed and the callback for the high note then
        // finds nothing to correct.
        if (! value.isVoid() && ! replaying() && (int) params[ids::midinotehigh].getValue() < (int) value)
            params[ids::midinotehigh] = (int) value;
    });

    highNote->attachWithParamRange (node, ids::midinotehigh, &murl::pr::midiNote, "midi high note", undoManager, 0, {});
    highNote->setValueJustification (juce::Justification::centredLeft);
    highNote->setTextColour (getSchemeColour (ids::textmain));
    highNote->setTooltip ("The highest midi note to react to. Double-click to enter note names or midi note numbers.");
    params.addPropertyCallback (ids::midinotehigh, [this, replaying] (const juce::var& value)
    {
        // With notes 40 and 50, a high note of 30 takes the low one to 30. The void test matters
        // here: a removed property converts to 0 and would pull the low note down to 0.
        if (! value.isVoid() && ! replaying() && (int) value < (int) params[ids::midinotelow].getValue())
            params[ids::midinotelow] = (int) value;
    });

    rangeCaption->setTooltip ("The midi note range to react to");

    applySchemeColours (*this);
}

// Defined here, where the control classes are complete: the header only declares them, and a
// unique_ptr needs the full type to delete its object.
eqDisplayPopupMenu::~eqDisplayPopupMenu() = default;

void eqDisplayPopupMenu::updateAnalyzerControls()
{
    const auto shown = AnalyserControls::forAnalysers ((bool) params[ids::analyzerpreenabled].getValue(),
                                                       (bool) params[ids::analyzerpostenabled].getValue());
    resolutionBox->setVisible (shown.boxes);
    decayBox->setVisible (shown.boxes);
    peakButton->setVisible (shown.peakButton);
}

void eqDisplayPopupMenu::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::backgroundmiddle));
    // The divider stands in the gap between the peak button, which ends at 131, and the MIDI
    // caption, which starts at 139.
    g.fillRect (138, 4, 1, getHeight() - 8);
}

// Some positions count from the left and others from the right edge, and they fit together at the
// width of 220 set in the constructor. There the "res" caption lands at 220 - 197 = 23 above its
// box at 24, and the second dash at 171 between the notes at 145 and 183. Another width would pull
// captions and boxes apart.
void eqDisplayPopupMenu::resized()
{
    const auto w = getWidth();
    analyserCaption->setBounds (0, 0, 70, 16);
    inButton->setBounds (52, 0, 18, 16);
    outButton->setBounds (70, 0, 24, 16);
    firstDash->setBounds (89, 1, 15, 14);
    peakButton->setBounds (99, 0, 32, 16);
    midiCaption->setBounds (139, 0, 50, 16);
    channelCaption->setBounds (w - 48, 0, 24, 16);
    channelBox->setBounds (w - 30, 1, 26, 14);
    resolutionCaption->setBounds (w - 197, 19, 32, 16);
    decayCaption->setBounds (w - 143, 19, 40, 16);
    rangeCaption->setBounds (w - 61, 19, 40, 16);
    resolutionBox->setBounds (24, 35, 30, 14);
    decayBox->setBounds (79, 35, 36, 14);
    lowNote->setBounds (145, 35, 30, 14);
    secondDash->setBounds (w - 49, 34, 16, 14);
    highNote->setBounds (w - 37, 35, 30, 14);
}
