#include "processor/Drumvex3AudioProcessor.h"

#include "platform/UntrustedFiles.h"
#include "processor/DataFolder.h"
#include "processor/PresetFiles.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"
#include "state/SampleLayerRef.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

#include <vector>

namespace ids = murl::ids;

namespace
{
juce::File fileNamedBy (const juce::ValueTree& command)
{
    return murl::fileFromStoredPath (command[ids::filepath].toString());
}

/** A state tree read from a file that outside input names, or an invalid tree. */
juce::ValueTree readTreeFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! murl::readUntrustedFile (file, murl::maxPresetFileBytes, data))
        return {};
    return murl::readStateTree (data.getData(), data.getSize());
}

void copyProperty (juce::ValueTree target, const juce::ValueTree& source, const juce::Identifier& property, juce::UndoManager* undo)
{
    if (target.isValid() && source.hasProperty (property))
        target.setProperty (property, source[property], undo);
}

void removeAllChildrenUndoably (juce::ValueTree node, juce::UndoManager* undo)
{
    for (int i = node.getNumChildren(); --i >= 0;)
        node.removeChild (i, undo);
}
} // namespace

//==============================================================================
void Drumvex3AudioProcessor::handleGuiCommand (const juce::ValueTree& command)
{
    if (command.hasType (ids::slistpreview))
        generator->requestPreview ((int) command[ids::storage]);
    else if (command.hasType (ids::makepresetportable))
        makePresetPortable();
    else if (command.hasType (ids::cropintsample))
        generator->cropSampleToActiveRange (command, &undoManager);
    else if (command.hasType (ids::mixdowntomonosample))
        generator->mixSampleDownToMono (command, &undoManager);
    else if (command.hasType (ids::reversesample))
        generator->reverseSample (command, &undoManager);
    else if (command.hasType (ids::loaddetectorpreset))
        loadDetectorPreset (fileNamedBy (command));
    else if (command.hasType (ids::savedetectorpreset))
        saveDetectorPreset (fileNamedBy (command));
    else if (command.hasType (ids::midipresetchange))
        loadPresetByIndex ((int) command[ids::val]);
    else
        murl::PluginProcessor::handleGuiCommand (command);
}

//============================================================================== detector presets
void Drumvex3AudioProcessor::saveDetectorPreset (const juce::File& file)
{
    if (file == juce::File())
        return;

    // The default text form: XML declaration, "\r\n" line ends, attribute
    // lists wrapped at 60 characters, UTF-8 without byte-order mark.
    const auto xml = createDetectorPresetTree (rootTree).createXml();
    const auto text = xml->toString();
    murl::replaceFileSafely (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    const auto folder = getDetectorPresetFolder();
    if (folder != juce::File() && file.isAChildOf (folder))
        paramsTree.setProperty (ids::detectorpreset, file.getRelativePathFrom (folder), &undoManager);
}

void Drumvex3AudioProcessor::loadDetectorPreset (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! murl::readUntrustedFile (file, murl::maxPresetFileBytes, data) || ! murl::isXmlText (data.getData(), (int) data.getSize()))
        return;

    // Parsed and checked before anything live changes: a file that does not
    // parse must not cost the user the EQ bands.
    auto preset = murl::readStateTree (data.getData(), data.getSize());
    if (! preset.hasType (ids::plugindata) || ! preset.getChildWithName (ids::eq).isValid())
        return;

    murl::convertNumericStrings (preset);

    if (auto presetEqParams = murl::getChildOfChild (preset, ids::eq, ids::params); presetEqParams.isValid())
    {
        presetEqParams.removeProperty (ids::visible, nullptr);
        if (! presetEqParams.hasProperty (ids::midinotelow))
        {
            presetEqParams.setProperty (ids::midinotelow, (double) murl::pr::midiNote.getMinimum(), nullptr);
            presetEqParams.setProperty (ids::midinotehigh, (double) murl::pr::midiNote.getMaximum(), nullptr);
            presetEqParams.setProperty (ids::midich, 0, nullptr);
        }
    }

    removeAllChildrenUndoably (eqTree.getChildWithName (ids::filters), &undoManager);
    murl::mergeTreeInto (rootTree, preset, &undoManager);
    paramsTree.setProperty (ids::detectorpreset, file.getRelativePathFrom (getDetectorPresetFolder()), &undoManager);
}

//============================================================================== portable presets
void Drumvex3AudioProcessor::makePresetPortable()
{
    auto reference = initState;
    if (const auto fromFile = readTreeFile (getInitPresetFile()); isOwnState (fromFile))
        reference = fromFile;

    // Only a reference that has detector input settings replaces the live ones.
    if (const auto referenceEq = reference.getChildWithName (ids::eq); referenceEq.isValid())
    {
        removeAllChildrenUndoably (eqTree.getChildWithName (ids::filters), &undoManager);
        murl::mergeTreeInto (eqTree, referenceEq, &undoManager);
    }

    const auto referenceTrig = reference.getChildWithName (ids::trig);
    for (const auto& property : { ids::thresholdmin, ids::thresholdmax })
        copyProperty (trigParams, referenceTrig.getChildWithName (ids::params), property, &undoManager);
    for (const auto& property : { ids::min, ids::max })
        copyProperty (trigTree.getChildWithName (ids::dispvaluerange), referenceTrig.getChildWithName (ids::dispvaluerange), property, &undoManager);
    copyProperty (samplerParams, murl::getChildOfChild (reference, ids::sampler, ids::params), ids::wvzoom, &undoManager);

    // View ranges relative to the active range's start: 10 % of its length
    // before it (not before the sample start) to 110 % after it (not past the end).
    const auto sampleList = getRootGrandchild (ids::sampler, ids::slist);
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (sampleList, layers, false);
    for (auto& layer : layers)
    {
        auto range = layer.getChildWithName (ids::visrange);
        if (! range.isValid())
            continue;

        const murl::SampleLayerRef ref (layer);
        const auto active = ref.getActiveRangeMs();
        const auto lengthMs = 1000.0 * ref.getLength() / ref.getSamplerate();
        const auto d = active.getLength();
        range.setProperty (ids::min, juce::jmax (-active.getStart(), -0.1 * d), &undoManager);
        range.setProperty (ids::max, juce::jmin (lengthMs - active.getStart(), 1.1 * d), &undoManager);
    }

    murl::setAllSelectedExcept (sampleList, false, &undoManager, {});
}
