#pragma once

#include "state/ranges/ParameterRange.h"
#include "state/ranges/ParameterRangeOnOff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace murl
{
class PluginProcessor;

/** One host-visible parameter slot.

    A slot can be bound to one property of the state tree, with a
    ParameterRange that converts between the property's plain value and the
    host's normalised 0..1 value. The tree stays the owner of the value: a host
    change only marks the slot as pending (PluginProcessor writes it into the
    tree later, on the message thread, without undo), and a tree change of the
    bound property is reported to the host by the processor, which also opens
    and closes the host gesture around it.

    An unbound slot ignores host changes and reports its placeholder name and a
    value of its own default range.

    Threads: the host calls setValue, getValue and the text conversions on any
    thread, often the audio thread; they neither lock nor allocate (apart from
    the texts the host asks for). Binding happens on the message thread before
    the host uses the slot (the product binds in its constructor).
*/
class HostParam final : public juce::AudioProcessorParameter,
                        private juce::ValueTree::Listener
{
public:
    /** An unbound slot named "reserve" followed by its index. */
    explicit HostParam (int slotIndex);
    ~HostParam() override;

    //==============================================================================
    float getValue() const override;
    /** Takes a host value: a value outside 0..1 counts as the nearest end, one
        that is not finite is ignored. Any thread; the tree takes it later. */
    void setValue (float newNormalisedValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;

    //==============================================================================
    /** True once the processor has bound the slot to a tree property. */
    bool isBound() const noexcept                   { return processor.load (std::memory_order_acquire) != nullptr; }

    /** The bound property's current value in its own unit (not normalised). Any thread. */
    float getPlainValue() const noexcept            { return value.load (std::memory_order_relaxed); }

    /** Makes the current value the slot's default (the value the host resets
        to). Done for every slot after the instance's initial state is applied. */
    void setDefaultValueToCurrent() noexcept        { defaultValue = getPlainValue(); }

    /** The slot's position in the processor's slot list, which is also its host index. */
    int getSlotIndex() const noexcept               { return slotIndex; }

    /** The range the slot converts with (its own default range while unbound). */
    const ParameterRange& getRange() const noexcept { return *range.load (std::memory_order_acquire); }

    /** The node and property the slot is bound to (invalid / empty while unbound). Message thread. */
    const juce::ValueTree& getBoundTree() const noexcept        { return tree; }
    const juce::Identifier& getBoundProperty() const noexcept   { return property; }

private:
    friend class PluginProcessor;

    void bind (PluginProcessor& owner, const juce::ValueTree& node, const juce::Identifier& propertyToBind,
               const ParameterRange* rangeToUse, const juce::String& longName, const juce::String& abbreviation);

    /** True once per host change since the last call; clears the mark. */
    bool takePendingHostChange() noexcept;

    /** Writes the value the host set into the bound property, without undo and
        without reporting it back to the host. */
    void writeHostValueToTree();

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& changedProperty) override;

    //==============================================================================
    std::atomic<float> value { 0.0f };
    float defaultValue = 0.0f;
    bool ignoreTreeChange = false;
    std::atomic<bool> hostChangePending { false };
    std::atomic<PluginProcessor*> processor { nullptr };
    juce::ValueTree tree;
    juce::Identifier property;
    juce::String name, shortName;
    const int slotIndex;
    ParameterRange ownRange;
    std::atomic<const ParameterRange*> range { &ownRange };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParam)
};
} // namespace murl
