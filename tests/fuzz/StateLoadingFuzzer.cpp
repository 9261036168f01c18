// Fuzzes the loading of state chunks and preset files: every input must be
// read or refused without a crash, a hang or unbounded memory, and what is
// read must pass the product's upgrade and load preparation the same way.
//
// Each input also goes in as a host hands a chunk over, through the VST3
// wrapper's own state entry (IComponent::setState, which reads JUCE's private
// trailer before the product sees the rest), and no property that holds a
// number in the default state may then hold a non-finite one (or a text that
// reads as one); a few host parameter values taken from its last bytes follow,
// as a host's automation would. The state then
// saved must load again: it is saved, the default state loaded, the saved one
// loaded and saved again, and the two saves must match. A difference aborts
// the run, as a crash does.
//
// Run with HOME pointing at a scratch folder: the product writes its settings
// file and Init preset there.

// The wrapper is compiled into this program, as into the plug-in's module,
// so that its state entry and the processor behind it can be reached. It
// comes first: it chooses how JUCE's headers are included.
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>

#include "processor/Drumvex3AudioProcessor.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace
{
struct Product
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Drumvex3AudioProcessor> processor { std::make_unique<Drumvex3AudioProcessor>() };
    juce::ValueTree defaultState { processor->getRootTree().createCopy() };
};

void prepareAndRestoreLiveState (Product& product, const juce::ValueTree& incoming, bool detectionLock)
{
    auto& processor = *product.processor;
    processor.getParamsTree().setProperty (murl::ids::detectionlock, detectionLock, nullptr);

    auto upgraded = incoming.createCopy();
    if (processor.upgradeState (upgraded))
    {
        processor.stripRuntimeState (upgraded);
        auto merged = product.defaultState.createCopy();
        murl::mergeTreeInto (merged, upgraded, nullptr);
        processor.adjustLoadedState (merged);

        juce::MemoryBlock saved;
        juce::MemoryOutputStream out (saved, false);
        merged.writeToStream (out);
    }

    // Bands and layers removed from the live tree come back for the next input.
    processor.getUndoManager().undo();
    processor.getUndoManager().clearUndoHistory();
}

/** The names of the properties that hold numbers in the default state. */
std::set<juce::Identifier> numericProperties (const juce::ValueTree& root)
{
    std::set<juce::Identifier> names;
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
            if (const auto& value = node[node.getPropertyName (i)]; value.isDouble() || value.isInt() || value.isInt64())
                names.insert (node.getPropertyName (i));
        for (const auto& child : node)
            visit (child);
    };
    visit (root);
    return names;
}

/** A property of a numeric kind that a loaded state left without a finite
    number: a non-finite double, or a text that reads as one ("nan", "inf"). */
juce::String nonFiniteNumber (const juce::ValueTree& node, const std::set<juce::Identifier>& numeric)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node[name];
        if (numeric.count (name) == 0)
            continue;
        if (value.isDouble() && ! std::isfinite ((double) value))
            return node.getType() + "/" + name + " = " + value.toString();
        if (value.isString())
        {
            const auto text = value.toString().trim().toStdString();
            char* end = nullptr;
            const auto number = std::strtod (text.c_str(), &end);
            if (! text.empty() && end == text.c_str() + text.size() && ! std::isfinite (number))
                return node.getType() + "/" + name + " = \"" + value.toString() + "\"";
        }
    }
    for (const auto& child : node)
        if (const auto found = nonFiniteNumber (child, numeric); found.isNotEmpty())
            return found;
    return {};
}

//==============================================================================
/** The plug-in's VST3 component as a host creates it, from the wrapper's factory. */
struct WrappedComponent
{
    WrappedComponent()
    {
        juce::VSTComSmartPtr<Steinberg::IPluginFactory> factory;
        factory.loadFrom (GetPluginFactory());

        for (Steinberg::int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, (void**) &component);
        }

        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            std::abort();

        juce::VSTComSmartPtr<juce::JuceAudioProcessor> wrapped;
        if (component->queryInterface (juce::JuceAudioProcessor::iid, (void**) &wrapped) != Steinberg::kResultOk
            || wrapped == nullptr)
            std::abort();
        plugin = wrapped->get();
        defaultState = save();
        numeric = numericProperties (liveTree());
    }

    juce::ValueTree liveTree() const { return dynamic_cast<Drumvex3AudioProcessor&> (*plugin).getRootTree(); }

    void load (const void* data, size_t size)
    {
        Steinberg::MemoryStream stream (const_cast<void*> (data), (Steinberg::TSize) size);
        component->setState (&stream);
    }

    juce::MemoryBlock save()
    {
        Steinberg::MemoryStream stream;
        component->getState (&stream);
        return { stream.getData(), (size_t) stream.getSize() };
    }

    Steinberg::Vst::IComponent* component = nullptr;
    juce::AudioProcessor* plugin = nullptr;
    juce::MemoryBlock defaultState;
    std::set<juce::Identifier> numeric;
};

/** Host parameter values from the input's last bytes: up to two groups of
    eight, each a parameter index (two bytes) and a value (a float's four
    bytes, any bit pattern, NaN and infinities included). */
void setHostValues (juce::AudioProcessor& plugin, const std::uint8_t* data, size_t size)
{
    const auto& parameters = plugin.getParameters();
    if (parameters.isEmpty())
        return;

    for (size_t group = 0; group < 2 && (group + 1) * 8 <= size; ++group)
    {
        const auto* bytes = data + size - (group + 1) * 8;
        const auto index = (int) (bytes[0] | (bytes[1] << 8)) % parameters.size();
        float value;
        std::memcpy (&value, bytes + 2, sizeof (value));
        parameters[index]->setValue (value);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Product product;
    static WrappedComponent wrapped;

    // The wrapper's module runs JUCE's messages on a thread of its own; the
    // direct calls below are made as a host makes them, holding the lock.
    const juce::MessageManagerLock lock;

    const auto tree = murl::readStateTree (data, size);
    if (tree.isValid())
    {
        juce::ValueTree base ("plugindata");
        base.appendChild (juce::ValueTree ("params"), nullptr);
        murl::mergeTreeInto (base, tree, nullptr);
        murl::convertNumericStrings (base);

        prepareAndRestoreLiveState (product, tree, size > 0 && (data[0] & 1) != 0);
    }

    wrapped.load (data, size);
    if (const auto found = nonFiniteNumber (wrapped.liveTree(), wrapped.numeric); found.isNotEmpty())
    {
        std::fprintf (stderr, "a loaded state left a number that is not finite: %s\n", found.toRawUTF8());
        std::abort();
    }

    setHostValues (*wrapped.plugin, data, size);
    const auto saved = wrapped.save();

    wrapped.load (wrapped.defaultState.getData(), wrapped.defaultState.getSize());
    wrapped.load (saved.getData(), saved.getSize());
    if (const auto again = wrapped.save(); again != saved)
    {
        // Both are the plug-in's own saves: JUCE's reader shows them as XML.
        const auto xml = [] (const juce::MemoryBlock& chunk)
        { return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).toXmlString(); };
        std::fprintf (stderr, "a saved state did not load again.\nSaved:\n%s\nSaved after loading it:\n%s\n",
                      xml (saved).toRawUTF8(), xml (again).toRawUTF8());
        std::abort();
    }
    return 0;
}
