#pragma once

#include "state/DataTree.h"
#include "state/ranges/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace murl
{
/** The range's display grid with each value replaced by its normalised
    position (levels kept). Empty for a null range. */
std::vector<GridValue> normalisedTicks (const ParameterRange* range);

/** True for a normalised tick a control draws: level 0 or 1, finite and
    within -0.0001..1.0001. */
bool isDrawnTick (const GridValue& tick) noexcept;

/** While Shift is held (juce::ModifierKeys::currentModifiers) and `ticks` is
    not empty: the position of the tick nearest to `proposed` (the first of
    equally near ones). Otherwise `proposed` unchanged. */
double snapToTicks (const std::vector<GridValue>& ticks, double proposed);

/** True when a normalised slider value is far enough from `target` (more than
    0.0001) to be moved there: a control's own echo stays below it. */
bool isBeyondEchoThreshold (double sliderValue, double target) noexcept;

//==============================================================================
/**
    How every bound control (knob, linear slider, drag label, ...) talks to its
    state-tree property: the control keeps a normalised position 0..1 as its
    own value; this converts through the property's ParameterRange both ways,
    writes through the undo manager, parses typed text, returns to the range's
    default and produces the text the popup value editor starts from.

    The binding listens to its own handle of the node, so destroying it ends
    the listening. It never opens or closes undo transactions: the editor's
    idle timer groups the writes of a gesture. Message thread only.
*/
class PropertyBinding
{
public:
    /** Receives the property's value (range units; a missing property reads as 0). */
    using ValueCallback = std::function<void (double value)>;

    PropertyBinding() = default;

    /** Binds (replacing an earlier binding), then calls `onChange` at once with
        the current value and on every later change of the property. The range
        and undo manager are borrowed; `undoManager` may be null. */
    void attach (juce::ValueTree tree, const juce::Identifier& propertyId, const ParameterRange* range,
                 juce::UndoManager* undoManager, ValueCallback onChange);

    /** True when a node is bound (writes happen only then). */
    bool hasTree() const                             { return dataTree.tree.isValid(); }
    const juce::ValueTree& getTree() const noexcept  { return dataTree.tree; }
    const juce::Identifier& getPropertyId() const noexcept { return propertyId; }
    const ParameterRange* getRange() const noexcept  { return range; }
    juce::UndoManager* getUndoManager() const noexcept { return dataTree.undoManager; }

    /** The property as double; 0 when missing or unbound. */
    double readValue() const;

    /** The property as int (the value of a choice); 0 when missing or unbound. */
    int readInt() const;

    /** Range conversions; identity while no range is bound. */
    double toNormalised (double value) const;
    double fromNormalised (double normalised) const;

    /** `value` limited to [min(min, max), max(min, max)] of the range. */
    double limitToRange (double value) const;

    /** True when 0 lies between the range's ends (either order). */
    bool rangeIncludes (double value) const;

    /** Writes `value` (as a double var) through the undo manager when a node is bound. */
    void write (double value);

    /** Writes `value` as it is (an integer or boolean var for discrete
        controls) through the undo manager when a node is bound. */
    void writeVar (const juce::var& value);

    /** Sends a change message for the property even though its value did not
        change, so a multi-selection hands the value on to every node. */
    void sendChangeMessage();

    /** The value a typed text means: the range's parsing (non-numbers, NaN
        included, read as 0; "," as decimal point), limited to the range. */
    double parseTypedText (const juce::String& text) const;

    /** Typed text to property: `parseTypedText`, written; with `forceNotify`
        (a mixed multi-selection) a change message follows even when the value
        did not change. Returns the written value. */
    double writeTypedText (const juce::String& text, bool forceNotify);

    /** True for the return-to-default gesture: Alt, or Ctrl with the right
        button, on a binding that has a default. */
    bool isReturnToDefault (const juce::ModifierKeys& modifiers) const noexcept;

    /** Writes the default value (limited to the range) when a node is bound. */
    void returnToDefault();

    /** A mouse-down on a bound control: for the return-to-default gesture,
        writes the default and answers true (the control then starts no drag). */
    bool returnToDefaultOnClick (const juce::ModifierKeys& modifiers);

    /** The text the popup value editor starts from for `value`: a fixed
        value text within 0.001 (in normalised positions), else
        `valueToText`, or `valueToTextPrecise` when the short text does not
        read back within 0.00001. */
    juce::String popupValueText (double value) const;

    bool hasDefault = false;
    double defaultValue = 0.0;

private:
    DataTree dataTree;
    juce::Identifier propertyId;
    const ParameterRange* range = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PropertyBinding)
};
} // namespace murl
