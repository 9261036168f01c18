/*
 * Carries a value between the host and one property of the state tree, converting it on the way. A
 * host value is checked, stored in an atomic and marked pending; PluginProcessor later takes the
 * mark and has the value written into the tree with the listener muted. A change from any other
 * source reaches the listener, which updates the atomic and passes the normalised value on to the
 * host. The mark has to be taken before the value is read, or a change could be missed.
 */
#include "processor/HostParam.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace murl
{
namespace
{
    constexpr int hostParameterVersionHint = 1;

    juce::String placeholderName (int slotIndex)
    {
        return "reserve" + juce::String (slotIndex);
    }
} // namespace

HostParam::HostParam (int index)
    : juce::AudioProcessorParameter (hostParameterVersionHint),
      name (placeholderName (index)),
      shortName (name),
      slotIndex (index)
{
}

HostParam::~HostParam()
{
    tree.removeListener (this);
}

//==============================================================================
float HostParam::getValue() const
{
    return getRange().convertTo0to1 (getPlainValue());
}

void HostParam::setValue (float newNormalisedValue)
{
    // Hosts send whatever their automation holds: a value that is not a
    // number is ignored and any other counts as the nearest end, so the tree
    // only ever takes a value of the range (a non-finite one would make every
    // later saved state unloadable).
    if (! isBound() || ! std::isfinite (newNormalisedValue))
        return;

    const auto& r = getRange();
    const auto plain = r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newNormalisedValue));
    if (! std::isfinite (plain))
        return;

    // The conversion can round to just past an end, so the plain value is limited as well.
    value.store (r.getBounds().limit (plain), std::memory_order_relaxed);
    // Release: whoever takes the mark sees the value stored before it.
    hostChangePending.store (true, std::memory_order_release);
}

float HostParam::getDefaultValue() const
{
    const auto normalised = getRange().convertTo0to1 (defaultValue);
    // A default the range cannot turn into a finite number is reported as 0.
    return std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised) : 0.0f;
}

juce::String HostParam::getName (int maximumStringLength) const
{
    if (name.isEmpty())
        return "reserve";

    // A limit of 0 means no limit. With a limit of 8, a name of 12 characters gives way to the
    // first 8 of the short name.
    if (maximumStringLength != 0 && name.length() > maximumStringLength)
        return shortName.substring (0, maximumStringLength);

    return name;
}

juce::String HostParam::getLabel() const
{
    return getRange().getUnit (0.0f);
}

int HostParam::getNumSteps() const
{
    // A range that reports 0 steps gets JUCE's default count, which stands for a continuous
    // parameter.
    const auto steps = getRange().getNumSteps();
    return steps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : steps;
}

bool HostParam::isDiscrete() const
{
    return getRange().isDiscrete();
}

bool HostParam::isBoolean() const
{
    return dynamic_cast<const ParameterRangeOnOff*> (&getRange()) != nullptr;
}

juce::String HostParam::getText (float normalisedValue, int maximumStringLength) const
{
    const auto& r = getRange();
    const auto text = r.valueToText (r.convertFrom0to1 (normalisedValue));
    return maximumStringLength != 0 ? text.substring (0, maximumStringLength) : text;
}

float HostParam::getValueForText (const juce::String& text) const
{
    const auto& r = getRange();
    return r.convertTo0to1 (r.textToValue (text));
}

bool HostParam::isMetaParameter() const
{
    return true;
}

//==============================================================================
void HostParam::bind (PluginProcessor& owner, const juce::ValueTree& node, const juce::Identifier& propertyToBind,
                      const ParameterRange* rangeToUse, const juce::String& longName, const juce::String& abbreviation)
{
    const auto current = static_cast<float> (node[propertyToBind]);

    // A slot that was bound before leaves its old node first, and listens again once the fields
    // describe the new one.
    tree.removeListener (this);

    tree = node;
    property = propertyToBind;
    range.store (rangeToUse != nullptr ? rangeToUse : &ownRange, std::memory_order_release);
    name = longName;
    shortName = abbreviation.isNotEmpty() ? abbreviation : longName;
    defaultValue = current;
    value.store (current, std::memory_order_relaxed);
    // Stored after range and value: a thread that finds the slot bound also sees both.
    processor.store (&owner, std::memory_order_release);

    tree.addListener (this);
}

bool HostParam::takePendingHostChange() noexcept
{
    // Reading and clearing in one step loses no change that arrives meanwhile; several changes
    // between two calls count as one.
    return hostChangePending.exchange (false, std::memory_order_acquire);
}

void HostParam::writeHostValueToTree()
{
    if (! tree.isValid())
        return;

    // setProperty calls the listener before it returns, so the flag is needed just around this
    // call.
    ignoreTreeChange = true;
    tree.setProperty (property, static_cast<double> (getPlainValue()), nullptr);
    ignoreTreeChange = false;
}

void HostParam::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& changedProperty)
{
    // A listener also hears changes in child nodes, hence the node is compared too.
    if (ignoreTreeChange || changedProperty != property || node != tree)
        return;

    value.store (static_cast<float> (node[property]), std::memory_order_relaxed);

    if (auto* owner = processor.load (std::memory_order_acquire))
        owner->sendParameterValueToHost (slotIndex, getValue());
}
} // namespace murl
