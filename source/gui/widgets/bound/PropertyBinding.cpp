/*
 * Joins a control's normalised position 0..1 to a state-tree property held in range units.
 * attach() registers the callback that carries property changes to the control. In the other
 * direction, controls convert with fromNormalised() or hand over typed text, and both ways end in
 * writeVar(), which does nothing without a node. Reads go straight to the tree, so no copy of the
 * value can grow stale here.
 */
#include "PropertyBinding.h"

#include <cmath>

namespace murl
{
std::vector<GridValue> normalisedTicks (const ParameterRange* range)
{
    std::vector<GridValue> ticks;

    if (range != nullptr)
        for (const auto& grid : range->getGridValues())
            ticks.push_back ({ range->convertTo0to1 (grid.value), grid.level });

    return ticks;
}

bool isDrawnTick (const GridValue& tick) noexcept
{
    // The margin keeps end ticks that float conversion puts just outside the range: 1.00005 is
    // still drawn, 1.001 is not.
    return tick.level <= 1 && std::isfinite (tick.value) && tick.value >= -0.0001f && tick.value <= 1.0001f;
}

double snapToTicks (const std::vector<GridValue>& ticks, double proposed)
{
    if (! juce::ModifierKeys::currentModifiers.isShiftDown() || ticks.empty())
        return proposed;

    return findNearestGridValue (ticks, (float) proposed).value;
}

bool isBeyondEchoThreshold (double sliderValue, double target) noexcept
{
    return std::abs (sliderValue - target) > 0.0001;
}

//==============================================================================
void PropertyBinding::attach (juce::ValueTree tree, const juce::Identifier& newPropertyId, const ParameterRange* newRange,
                              juce::UndoManager* undoManager, ValueCallback onChange)
{
    // dataTree lives on through a rebind, so the old property's callback is replaced by an empty
    // one; otherwise its changes could still reach the control.
    if (propertyId.isValid() && propertyId != newPropertyId)
        dataTree.addPropertyCallback (propertyId, {});

    propertyId = newPropertyId;
    // Must be set before limitToRange(), which reads this member, and before the callback is
    // registered, since that runs at once and controls ask getRange() in it.
    range = newRange;
    defaultValue = range != nullptr ? limitToRange (range->getDefaultValue()) : 0.0;
    hasDefault = true;

    dataTree.setTree (tree, undoManager);
    dataTree.addPropertyCallback (propertyId, [onChange = std::move (onChange)] (const juce::var& value)
    {
        if (onChange)
            onChange (static_cast<double> (value));
    });
}

double PropertyBinding::readValue() const
{
    return static_cast<double> (dataTree.tree.getProperty (propertyId));
}

int PropertyBinding::readInt() const
{
    return static_cast<int> (dataTree.tree.getProperty (propertyId));
}

double PropertyBinding::toNormalised (double value) const
{
    return range != nullptr ? range->convertTo0to1 ((float) value) : value;
}

double PropertyBinding::fromNormalised (double normalised) const
{
    return range != nullptr ? range->convertFrom0to1 ((float) normalised) : normalised;
}

double PropertyBinding::limitToRange (double value) const
{
    if (range == nullptr)
        return value;

    return range->getBounds().limit (value);
}

bool PropertyBinding::rangeIncludes (double value) const
{
    // A value is inside when limiting leaves it unchanged: for -12..12, 0 stays 0; for 20..200 it
    // becomes 20, so the answer is false.
    return range != nullptr && limitToRange (value) == value;
}

void PropertyBinding::write (double value)
{
    writeVar (juce::var (value));
}

void PropertyBinding::writeVar (const juce::var& value)
{
    if (hasTree())
        dataTree.tree.setProperty (propertyId, value, dataTree.undoManager);
}

double PropertyBinding::parseTypedText (const juce::String& text) const
{
    auto parsed = range != nullptr ? (double) range->textToValue (text) : text.getDoubleValue();

    // A range's own parsing hook might answer NaN; the tree never gets one.
    if (std::isnan (parsed))
        parsed = 0.0;

    // Limiting comes last so that the replacement 0 is covered too: in a range of 20..200, NaN
    // ends as 20.
    return limitToRange (parsed);
}

double PropertyBinding::writeTypedText (const juce::String& text, bool forceNotify)
{
    const auto value = parseTypedText (text);
    write (value);

    // A ValueTree stays silent when a property is set to the value it already has, so the message
    // is sent by hand.
    if (forceNotify)
        sendChangeMessage();

    return value;
}

void PropertyBinding::sendChangeMessage()
{
    if (hasTree())
        dataTree.tree.sendPropertyChangeMessage (propertyId);
}

bool PropertyBinding::isReturnToDefault (const juce::ModifierKeys& modifiers) const noexcept
{
    return hasDefault && (modifiers.isAltDown() || (modifiers.isCtrlDown() && modifiers.isRightButtonDown()));
}

void PropertyBinding::returnToDefault()
{
    // Limited again because defaultValue is public and may have been replaced since attach()
    // limited it.
    write (limitToRange (defaultValue));
}

bool PropertyBinding::returnToDefaultOnClick (const juce::ModifierKeys& modifiers)
{
    if (! isReturnToDefault (modifiers))
        return false;

    returnToDefault();
    return true;
}

juce::String PropertyBinding::popupValueText (double value) const
{
    if (range == nullptr)
        return juce::String (value);

    const auto position = range->convertTo0to1 ((float) value);

    for (const auto& fixed : range->getValueTexts())
        if (std::abs (fixed.normalisedValue - position) <= 0.001f)
            return fixed.text;

    const auto text = range->valueToText ((float) value);

    // The short text must survive a round trip, or confirming the editor untouched would alter the
    // property. If 0.12345 is shown as "0.12", it reads back 0.00345 off, so the precise text is
    // used.
    if (std::abs ((double) range->textToValue (text) - value) > 0.00001)
        return range->valueToTextPrecise ((float) value);

    return text;
}
} // namespace murl
