#include "processor/Drumvex3AudioProcessor.h"

#include "platform/UntrustedFiles.h"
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
} // namespace

//==============================================================================
void Drumvex3AudioProcessor::handleGuiCommand (const juce::ValueTree& command)
{
    if (command.hasType (ids::slistpreview))
    {
        // A preview cuts the rest of the choke group even when the request
        // queue is full and the preview itself is dropped.
        announcePreview.store (true, std::memory_order_relaxed);
        generator->requestPreview ((int) command[ids::storage]);
    }
    else if (command.hasType (ids::tdmousedown))
        setTestTrigger (true, (float) (double) command[ids::gain]);
    else if (command.hasType (ids::tdmouseup))
        setTestTrigger (false);
    else if (command.hasType (ids::exportsample))
        exportSample (command);
    else if (command.hasType (ids::previewsample))
        previewSample (command);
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
        reportWrite (command, saveDetectorPreset (fileNamedBy (command)));
    else if (command.hasType (ids::midipresetchange))
        loadPresetByIndex ((int) command[ids::val]);
    else
        murl::PluginProcessor::handleGuiCommand (command);
}

//============================================================================== sample files
/** "exportsample": writes the audio of the sample sound at "storage" as a WAV
    file (the sample's own rate and bit depth) to "filepath", which must be an
    absolute path of this platform, through writeUserFile, so a failed write
    leaves the old file whole. No layer changes. The result stays on the
    command node (reportWrite). */
void Drumvex3AudioProcessor::exportSample (juce::ValueTree command) const
{
    const auto refuse = [&command] (const juce::String& reason) { reportWrite (command, { false, reason }); };

    const auto* sample = dynamic_cast<const murl::TriggerSample*> (
        generator->poolManager.getSound ((int) command[ids::storage]));
    const auto* audio = sample != nullptr ? sample->getAudio() : nullptr;
    if (audio == nullptr)
        return refuse ("no sample audio at this storage index");

    const auto file = fileNamedBy (command);
    if (file == juce::File())
        return refuse ("the file path is not an absolute path");

    juce::MemoryBlock image;
    murl::writeWavToMemory (audio->audio, audio->bitsPerSample, audio->fileSampleRate, image);
    if (image.isEmpty())
        return refuse ("the audio cannot be encoded as WAV");

    reportWrite (command, murl::writeUserFile (file, image));
}

/** "previewsample": stops the running file preview, then previews the file
    that "filepath" names when it is an absolute path of a file the
    generator's formats read; an empty, relative or unreadable path only stops. */
void Drumvex3AudioProcessor::previewSample (const juce::ValueTree& command)
{
    generator->previewPlayer.startPreview (fileNamedBy (command), generator->poolManager.formatManager,
                                           getMessageThreadRate());
}

//============================================================================== detector presets
murl::UserFileWrite Drumvex3AudioProcessor::saveDetectorPreset (const juce::File& file)
{
    // The default text form: XML declaration, "\r\n" line ends, attribute
    // lists wrapped at 60 characters, UTF-8 without byte-order mark.
    const auto xml = createDetectorPresetTree (rootTree).createXml();
    const auto written = murl::writeUserFile (file, xml->toString());

    // The preset's name follows only a file that holds it.
    const auto folder = getDetectorPresetFolder();
    if (written && folder != juce::File() && file.isAChildOf (folder))
        paramsTree.setProperty (ids::detectorpreset, file.getRelativePathFrom (folder), &undoManager);
    return written;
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
    sanitiseLoadedState (preset);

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

    eqTree.getChildWithName (ids::filters).removeAllChildren (&undoManager);
    murl::mergeTreeInto (rootTree, preset, &undoManager);
    paramsTree.setProperty (ids::detectorpreset, file.getRelativePathFrom (getDetectorPresetFolder()), &undoManager);
}

//============================================================================== portable presets
void Drumvex3AudioProcessor::makePresetPortable()
{
    auto reference = initState;
    if (auto fromFile = readTreeFile (getInitPresetFile()); isOwnState (fromFile))
    {
        sanitiseLoadedState (fromFile);
        reference = fromFile;
    }

    // Only a reference that has detector input settings replaces the live ones.
    if (const auto referenceEq = reference.getChildWithName (ids::eq); referenceEq.isValid())
    {
        eqTree.getChildWithName (ids::filters).removeAllChildren (&undoManager);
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
