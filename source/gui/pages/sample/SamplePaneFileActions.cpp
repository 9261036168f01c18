/*
 * Implements loading, swapping, relocating, exporting and editing the sample files behind the
 * selected layers. Files chosen for replacement, relocation or stepping pass canReadFile first;
 * then either a fresh copy of the layer takes the old one's place or the layer's path is
 * rewritten. Exports end in exportSample, which posts a command through the editor and reads the
 * result back from the same node. Choosers, alerts and the menu are asynchronous, so their
 * callbacks check that the pane still exists before acting. The single fileChooser member serves
 * opening and saving alike, and is reset before another chooser is built.
 */
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "OpenSamplePreview.h"
#include "SamplePane.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/widgets/popups/DesktopOpenerAlert.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "gui/widgets/popups/SaveFailureAlert.h"
#include "engine/sound/AudioFormatsNoExt.h"
#include "platform/DesktopOpener.h"
#include "platform/UntrustedFiles.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "processor/PresetFiles.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"
#include "gui/widgets/popups/ChooserPlacement.h"

namespace ids = murl::ids;

namespace
{
// Gives null when the processor is null or is not a Drumvex3AudioProcessor, since dynamic_cast
// covers both cases. Callers therefore test the result and leave out the sound pool step when
// there is none. The pointer refers to an object reached through the processor, so it is fetched
// anew for each action and not stored.
murl::drumvexGenerator* findGenerator (murl::PluginProcessor* processor)
{
    auto* product = dynamic_cast<Drumvex3AudioProcessor*> (processor);
    return product != nullptr ? &product->getGenerator() : nullptr;
}
} // namespace

// Turns the yes/no ordering of comparePresetFiles into the negative, zero or positive result that
// juce::Array::sort expects. Asking in both directions is what separates "b comes first" from
// "neither comes first", which gives 0.
int SiblingFileComparator::compareElements (const juce::File& a, const juce::File& b)
{
    return murl::comparePresetFiles (a, b) ? -1 : murl::comparePresetFiles (b, a) ? 1 : 0;
}

//============================================================================== readability
bool SamplePane::canReadFile (const juce::File& file)
{
    // A file counts as readable when a reader can actually be made for it; a matching extension
    // alone is not enough. Loading, relocating and stepping all rely on this same test.
    return murl::createRegularFileReader (formatManager, file) != nullptr;
}

// Returns the first cause that applies, or an empty string when the file can be read. The order
// matters: each later message takes for granted that the earlier checks passed, so the format
// messages are reached only by an existing, regular, accessible file that still yields no reader.
juce::String SamplePane::getUnreadableReason (const juce::File& file)
{
    if (! file.exists())
        return "The file does not exist.";
    if (! murl::isRegularFile (file))
        return "It is a folder or a device, not a file.";
    if (! file.hasReadAccess())
        return "Drumvex3 is not allowed to read it.";
    if (canReadFile (file))
        return {};

    // Gathers the format names for the closing message, used only if no format claims the file.
    // The text " file" is cut from the end of each name, so "WAV file" becomes "WAV"; a name
    // without it is kept whole.
    juce::StringArray kinds;
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
    {
        auto* format = formatManager.getKnownFormat (i);
        // The content-recognised formats claim a file only when they can read it.
        if (format->canHandleFile (file))
            return "Its " + format->getFormatName().upToLastOccurrenceOf (" file", false, true)
                   + " data cannot be read: the file is damaged or of a kind Drumvex3 does not read.";
        kinds.add (format->getFormatName().upToLastOccurrenceOf (" file", false, true));
    }
    return "It is no audio file of a kind Drumvex3 reads (" + kinds.joinIntoString (", ") + ").";
}

// Shows one alert for the whole batch, with a line and a reason for each file. The title names the
// file when there is just one and gives the count otherwise.
void SamplePane::showRefusedFiles (const juce::Array<juce::File>& files)
{
    // Without this, an empty list would raise an alert about 0 files.
    if (files.isEmpty())
        return;

    juce::StringArray lines;
    for (const auto& file : files)
        lines.add (file.getFileName() + ": " + getUnreadableReason (file));

    const auto title = files.size() == 1 ? "\"" + files.getFirst().getFileName() + "\" cannot be loaded."
                                         : juce::String (files.size()) + " files cannot be loaded.";
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, lines.joinIntoString ("\n"), " OK ",
                                            getPluginEditor());
}

juce::String SamplePane::getSampleFileWildcard()
{
    return formatManager.getWildcardForAllFormats();
}

//============================================================================== replacement and stepping
void SamplePane::replaceSampleWithFile (juce::ValueTree layer, const juce::File& file)
{
    // These are read while the layer still sits in its parent; once it is removed, its index there
    // is lost. A layer without a parent has no place to put a replacement, so nothing is changed.
    auto* undo = getUndoManager();
    const bool wasSelected = layer[ids::selected];
    auto parent = layer.getParent();
    if (! parent.isValid())
        return;
    const auto index = parent.indexOf (layer);

    // The copy is prepared while detached from the tree, hence the null undo manager: undo only
    // has to know about the insertion, the removal and the properties set afterwards. Storage and
    // data entries are stripped at every depth so that the copy does not claim the old sample's
    // audio.
    auto copy = layer.createCopy();
    murl::removePropertyRecursively (copy, ids::storage, nullptr);
    murl::removePropertyRecursively (copy, ids::data, nullptr);
    // The copy goes in unselected and gets the old selection state back at the end, once the old
    // layer is gone and the pool has been rebuilt.
    copy.setProperty (ids::selected, false, nullptr);
    copy.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    // Ranges and measured values such as length, sample rate and peak describe the old audio and
    // would be wrong for the new file. The remaining settings of the layer carry over.
    for (const auto& child : { ids::actrange, ids::visrange })
        if (auto node = copy.getChildWithName (child); node.isValid())
            copy.removeChild (node, nullptr);
    for (const auto& property : { ids::samplerate, ids::len, ids::numchannels, ids::maxpeakgain, ids::samplenotfound })
        copy.removeProperty (property, nullptr);

    // Inserting at the old index pushes the old layer one place down, and removing it then closes
    // the gap. With the layer at index 2, the copy lands at 2, the old one moves to 3 and is
    // removed, so the siblings keep their order.
    parent.addChild (copy, index, undo);
    parent.removeChild (layer, undo);

    // Must follow the tree change, so that the rebuild sees the new path and no longer the old
    // layer.
    if (auto* generator = findGenerator (getProcessor()))
        generator->rebuildSoundPool (false);

    copy.setProperty (ids::selected, wasSelected, undo);
    copy.setProperty (ids::label, file.getFileNameWithoutExtension(), undo);
}

// Shared by replacing and finding. The handler is called only if the pane still exists and a file
// was picked, which is why callers may capture a plain this in it; cancelling calls nothing.
void SamplePane::openSampleChooser (const juce::String& title, const juce::String& layerFilePath,
                                    std::function<void (const juce::File&)> useChosenFile)
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;

    // The chooser holds a bare pointer to the preview component, so the old chooser has to go
    // before chooserPreview is overwritten. Swapping these steps would leave it pointing at a
    // deleted preview.
    fileChooser.reset();
    auto preview = std::make_unique<OpenSamplePreview> (*editor, formatManager);
    murl::matchComponentScale (*this, *preview);
    chooserPreview = std::move (preview);

    // A usable layer path overrides the file folder taken from the settings; otherwise that value
    // stands. chooserStartFolder then picks the start from these candidates.
    auto folders = murl::ChooserFolderSources::fromSettings (globalParams);
    if (const auto file = murl::fileFromStoredPath (layerFilePath); file != juce::File())
        folders.fileFolder = file.getParentDirectory().getFullPathName();
    const auto startFolder = murl::chooserStartFolder (murl::ChooserKind::replaceSample, folders);

    // JUCE's own browser: the native choosers of this platform show no preview.
    fileChooser = std::make_unique<juce::FileChooser> (title, startFolder, getSampleFileWildcard(), false);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<SamplePane> (this), use = std::move (useChosenFile)] (
                                  const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr && ! chooser.getResults().isEmpty())
                                      use (chooser.getResult());
                              },
                              chooserPreview.get());
    placeChooserOnEditor();
}

void SamplePane::replaceSample()
{
    openSampleChooser ("Replace with new sample file retaining current storage settings.", {},
                       [this] (const juce::File& file) { replaceWithChosenFile (file); });
}

// Tries the stored path first and asks the user only when that fails. If the file can be read
// again, the layer is reloaded without changing its path, and the pane is bound again to show it.
void SamplePane::findMissingSample (juce::ValueTree layer)
{
    const auto path = getSampleFilePath (layer);
    if (const auto file = murl::fileFromStoredPath (path); file != juce::File() && canReadFile (file))
    {
        // The drive is mounted again, or the file was put back.
        if (auto* generator = findGenerator (getProcessor()))
            generator->reloadSample (layer);
        attachToMVT (boundList);
        return;
    }

    openSampleChooser ("Find the missing sample: " + path, path,
                       [this, layer] (const juce::File& file) { locateWithChosenFile (layer, file); });
}

// Unlike replaceSampleWithFile, this keeps the same layer node, so its ranges, label and selection
// are untouched and only the path changes. The path is written before the pool rebuild, which
// needs it, and the pane is bound again last.
void SamplePane::locateWithChosenFile (juce::ValueTree layer, const juce::File& file)
{
    if (! canReadFile (file))
    {
        showRefusedFiles ({ file });
        return;
    }

    // A new path is a reload: the layer's settings stay, as for a file back in its place.
    layer.setProperty (ids::filepath, file.getFullPathName(), getUndoManager());
    if (auto* generator = findGenerator (getProcessor()))
        generator->rebuildSoundPool (false);
    globalParams.setProperty (ids::samplechooserpath, file.getParentDirectory().getFullPathName(), getUndoManager());
    attachToMVT (boundList);
}

// Uses the selection as it stands when the user confirms, which may differ from when the chooser
// was opened. That is why the size is tested here: unless exactly one layer is selected, no layer
// is replaced, though the folder is still remembered for the next chooser.
void SamplePane::replaceWithChosenFile (const juce::File& file)
{
    if (! canReadFile (file))
    {
        showRefusedFiles ({ file });
        return;
    }
    if (selection.size() == 1)
        replaceSampleWithFile (selection.getTree (0), file);
    globalParams.setProperty (ids::samplechooserpath, file.getParentDirectory().getFullPathName(), getUndoManager());
}

// Moves the single selected layer to the next or previous readable file in its folder, wrapping
// round at the ends and passing over files that cannot be read. If no other file is readable, the
// layer stays as it is.
void SamplePane::stepSampleFile (bool forward)
{
    if (selection.size() != 1)
        return;

    const auto current = murl::fileFromStoredPath (getSampleFilePath (selection.getTree (0)));
    const auto folder = current.getParentDirectory();
    if (current == juce::File() || ! folder.isDirectory())
        return;

    // The folder is listed afresh on each step, so files added or removed meanwhile are taken into
    // account. All files are listed, whatever their extension, since canReadFile decides later.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    if (files.size() < 2)
        return;
    SiblingFileComparator order;
    files.sort (order);

    // Finds the first listed file that does not sort before the current one. This is the current
    // file itself if it is still there, or else the place where it would have been.
    int p = 0;
    while (p < files.size() && order.compareElements (current, files[p]) > 0)
        ++p;
    if (p == files.size())
        return;

    // Case is ignored so that a stored path differing only in case from the listed name still
    // counts as the current file.
    const auto isCurrent = [&current] (const juce::File& file)
    {
        return file.getFullPathName().equalsIgnoreCase (current.getFullPathName());
    };
    // A current file no longer listed sits just before p: every listed file is a candidate.
    const bool listed = isCurrent (files[p]);
    const auto n = files.size();
    // With 5 files and a listed current file at p = 2, forward tries 3, 4, 0, 1 and backward tries
    // 1, 0, 4, 3; reaching 2 again ends the search. If the current file is not listed, forward
    // starts at p itself and backward at p - 1, and all 5 are tried.
    for (int k = 1; k <= n; ++k)
    {
        // Adding n before the second remainder is needed because % keeps the sign in C++: going
        // back from 0 gives -1 % 5 = -1, and (-1 + 5) % 5 = 4.
        const auto s = ((forward ? p + k - (listed ? 0 : 1) : p - k) % n + n) % n;
        if (listed && s == p)
            return;
        if (canReadFile (files[s]))
        {
            if (! isCurrent (files[s]) && selection.size() == 1)
                replaceSampleWithFile (selection.getTree (0), files[s]);
            return;
        }
    }
}

//============================================================================== export
juce::File SamplePane::exportTargetForLabel (const juce::File& folder, const juce::String& label)
{
    // Labels travel in presets: whatever they hold, the file stays in `folder`.
    auto name = juce::File::createLegalFileName (label);
    // The parent check catches names that survive as path steps: a label of ".." leads to a file
    // outside the folder and falls back to sample.wav, as does an empty name. The folder
    // comparison is made after the extension is set, on the path that will really be used.
    auto target = folder.getChildFile (name).withFileExtension ("wav");
    if (name.isEmpty() || target.getParentDirectory() != folder)
        target = folder.getChildFile ("sample.wav");
    return target;
}

// Suggests the name of the layer's own file when it has one, and its label otherwise. Either way
// the extension becomes wav, so snare.aif is offered as snare.wav. The folders argument is a copy,
// so changing it here does not affect the caller.
juce::File SamplePane::exportStartFile (const juce::ValueTree& layer, murl::ChooserFolderSources folders)
{
    const auto file = murl::fileFromStoredPath (getSampleFilePath (layer));
    if (file != juce::File())
        folders.fileFolder = file.getParentDirectory().getFullPathName();

    const auto folder = murl::chooserStartFolder (murl::ChooserKind::exportSample, folders);
    const auto start = file != juce::File() ? folder.getChildFile (file.getFileName()) : exportTargetForLabel (folder, getSampleLabel (layer));
    return start.withFileExtension ("wav");
}

// Returns one target per label in the same order; exportSeveral depends on that to pair layers and
// targets by index. Only clashes within the batch are resolved here, while files already on disk
// are left to exportToFolder.
juce::Array<juce::File> SamplePane::exportTargetsForLabels (const juce::File& folder, const juce::StringArray& labels)
{
    juce::Array<juce::File> targets;
    for (const auto& label : labels)
    {
        auto target = exportTargetForLabel (folder, label);
        // The stem is taken once, from the unnumbered name, so numbers do not pile up: three
        // labels "kick" give kick.wav, kick 2.wav and kick 3.wav.
        const auto stem = target.getFileNameWithoutExtension();
        for (int number = 2; targets.contains (target); ++number)
            target = folder.getChildFile (stem + " " + juce::String (number) + ".wav");
        targets.add (target);
    }
    return targets;
}

// Returns true only once the file is reported as written; a failure is shown to the user here, so
// callers need no alert of their own. With move set, the layer is afterwards switched to the new
// file as external storage.
bool SamplePane::exportSample (juce::ValueTree layer, const juce::String& target, bool move)
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return false;

    // The command names the audio by its storage index, not by the layer. A ValueTree is a handle
    // to a shared node, so a result set on it by the receiver can be read here after the post.
    juce::ValueTree command (ids::exportsample);
    command.setProperty (ids::storage, getSampleStorageIndex (layer), nullptr);
    command.setProperty (ids::filepath, target, nullptr);
    editor->postGuiEvent (command);

    // The processor ran the command during the post and left its result on
    // the node: only a written file may take the audio's place.
    const auto written = murl::PluginProcessor::reportedWrite (command);
    if (! written)
    {
        murl::tellFailedSave ("Sample not saved.", "The sample", juce::File (target), written, editor);
        return false;
    }
    if (! move)
        return true;

    // The path is set before the storage location becomes 1, the value for external storage, so
    // the layer already names the written file when the switch happens. Both changes go to the
    // undo manager; the file on disk is not part of undo.
    auto* undo = getUndoManager();
    layer.setProperty (ids::filepath, target, undo);
    if (auto* generator = findGenerator (getProcessor()))
        generator->poolManager.setStorageLocation (layer, 1, undo);
    return true;
}

// Expects targets to hold an entry for each layer, at the same index. Layers whose sample is
// missing are skipped without ending the run. Files written before a failure stay on disk, and
// with move set their layers already refer to them.
void SamplePane::exportSeveral (const juce::Array<juce::ValueTree>& layers, const juce::Array<juce::File>& targets, bool move)
{
    // The first failure is told and ends the export: the next files would
    // mostly fail the same way (a full disk), each with an alert of its own.
    for (int i = 0; i < layers.size(); ++i)
        if (! (bool) layers[i][ids::samplenotfound] && ! exportSample (layers[i], targets[i].getFullPathName(), move))
            return;
}

// One selected layer gets a save dialog with a suggested file name; several get a folder dialog,
// with names made from the labels. The layers are captured when the dialog opens, so a later
// change of selection does not alter what is exported.
void SamplePane::saveSamplesToDisc (bool move)
{
    fileChooser.reset();
    const juce::Component::SafePointer<SamplePane> safe (this);

    if (selection.size() == 1)
    {
        const auto layer = selection.getTree (0);
        fileChooser = std::make_unique<juce::FileChooser> (move ? "Choose where to store the sample on disk." : "Export sample to disk.",
                                                           exportStartFile (layer, murl::ChooserFolderSources::fromSettings (globalParams)),
                                                           "*.wav");
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe, layer, move] (const juce::FileChooser& chooser)
                                  {
                                      if (safe != nullptr && ! chooser.getResults().isEmpty())
                                          safe->exportToFile (layer, chooser.getResult(), move);
                                  });
        placeChooserOnEditor();
        return;
    }

    // These are handles to the same nodes, not copies of the layers, so a move still updates the
    // layers in the tree.
    juce::Array<juce::ValueTree> layers;
    for (int i = 0; i < selection.size(); ++i)
        layers.add (selection.getTree (i));

    fileChooser = std::make_unique<juce::FileChooser> (move ? "Choose where to store the selected samples on disk."
                                                            : "Select a folder to export the selected samples to.",
                                                       murl::chooserStartFolder (murl::ChooserKind::exportSamples,
                                                                                 murl::ChooserFolderSources::fromSettings (globalParams)),
                                                       "*");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safe, layers, move] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr && ! chooser.getResults().isEmpty())
                                      safe->exportToFolder (layers, chooser.getResult(), move);
                              });
    placeChooserOnEditor();
}

// Called after launchAsync each time, because it positions a chooser that is already open. The
// pane itself serves as the reference when there is no editor.
void SamplePane::placeChooserOnEditor()
{
    if (auto* editor = getPluginEditor())
        placeOpenFileChooserOn (*editor);
    else
        placeOpenFileChooserOn (*this);
}

// The extension is forced to wav before the existence check, so the question is about the file
// that will be written: choosing "kick" asks about kick.wav. The dialog is launched without an
// overwrite warning flag, which leaves the question to this method.
void SamplePane::exportToFile (const juce::ValueTree& layer, const juce::File& chosen, bool move)
{
    const auto target = chosen.withFileExtension ("wav");
    if (! target.exists())
    {
        exportSample (layer, target.getFullPathName(), move);
        return;
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Replace existing file?")
                             .withMessage (target.getFileName() + " already exists at the chosen location. Do you want to overwrite the file?")
                             .withButton (" OK ")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<SamplePane> (this), layer, target, move] (int result)
    {
        // Only result 1 leads to the export; any other answer leaves the existing file alone.
        if (safe != nullptr && result == 1)
            safe->exportSample (layer, target.getFullPathName(), move);
    });
}

// Asks at most once for the whole batch. The count is taken on the final names, after duplicates
// have been numbered, and the same target list is handed to exportSeveral, so what was confirmed
// is what gets written.
void SamplePane::exportToFolder (const juce::Array<juce::ValueTree>& layers, const juce::File& folder, bool move)
{
    juce::StringArray labels;
    for (const auto& layer : layers)
        labels.add (getSampleLabel (layer));
    const auto targets = exportTargetsForLabels (folder, labels);

    int existing = 0;
    for (const auto& target : targets)
        existing += target.exists() ? 1 : 0;
    if (existing == 0)
        return exportSeveral (layers, targets, move);

    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Replace existing Files ?",
        juce::String (existing) + " files already exist at the chosen location. Do you want to overwrite them?",
        " OK ", "Cancel", this,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<SamplePane> (this), layers, targets, move] (int result)
        {
            if (safe != nullptr && result == 1)
                safe->exportSeveral (layers, targets, move);
        }));
}

//============================================================================== actions menu
void SamplePane::postLayerCommands (const juce::Identifier& type, const std::function<bool (const juce::ValueTree&)>& wanted)
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;
    for (int i = 0; i < selection.size(); ++i)
    {
        const auto layer = selection.getTree (i);
        if (layer.isValid() && ! (bool) layer[ids::samplenotfound] && wanted (layer))
        {
            juce::ValueTree command (type);
            command.setProperty (ids::storage, getSampleStorageIndex (layer), nullptr);
            editor->postGuiEvent (command);
        }
    }
}

// The verb is inserted after "cannot be", so it must be a past participle such as "cropped".
void SamplePane::refuseDestructiveEdit (const juce::String& title, const juce::String& verb)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                            "Samples using external storage cannot be " + verb
                                                + ". Move the samples to internal storage to apply destructive changes.",
                                            " OK ", this);
}

void SamplePane::removeSelectedLayers()
{
    auto* undo = getUndoManager();
    // Counting down keeps the remaining indices valid even if removing a layer also shortens the
    // selection.
    for (int i = selection.size(); --i >= 0;)
    {
        auto layer = selection.getTree (i);
        auto parent = layer.getParent();
        if (parent.isValid())
            parent.removeChild (layer, undo);
    }
    // Runs once after all removals, so groups are judged by the size they end up with.
    murl::dissolveSmallGroups (boundList, undo);
}

// Lists the folder of each externally stored layer once, so ten samples from one folder open a
// single window. Layers with another storage location, or without a usable path, add nothing.
juce::StringArray SamplePane::revealFolders (const murl::MultiValueTree& layers)
{
    juce::StringArray folders;
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto layer = layers.getTree (i);
        if ((int) layer[ids::storloc] != 1)
            continue;
        const auto file = murl::fileFromStoredPath (getSampleFilePath (layer));
        if (file != juce::File())
            folders.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());
    }
    folders.sort (false);
    return folders;
}

void SamplePane::revealSelectedFiles()
{
    // The desktop opener passes each folder as one argument, never through a shell.
    for (const auto& folder : revealFolders (selection))
        murl::openOrTellFailure (folder, "the sample's folder", *this);
}

juce::PopupMenu SamplePane::createActionsMenu()
{
    // This is a snapshot of the selection at the time the menu is built. It decides which items
    // are enabled, and anyExternal is also copied into the editing actions, whereas the actions
    // read the selection itself when they run.
    bool anyMissing = false, anyStereo = false, anyExternal = false;
    for (int i = 0; i < selection.size(); ++i)
    {
        const auto layer = selection.getTree (i);
        anyMissing = anyMissing || (bool) layer[ids::samplenotfound];
        anyStereo = anyStereo || getSampleNumChannels (layer) > 1;
        anyExternal = anyExternal || (int) layer[ids::storloc] == 1;
    }
    const juce::String noun (selection.size() > 1 ? "samples" : "sample");
    const juce::Component::SafePointer<SamplePane> safe (this);
    // Each action runs from the menu while the pane may be gone.
    const auto act = [safe] (auto action)
    {
        return [safe, action]
        {
            if (auto* pane = safe.getComponent())
                action (*pane);
        };
    };

    juce::PopupMenu menu;
    // A single external sample in the selection blocks the whole edit, so a mixed selection is not
    // half processed. The same holds for mixdown and reverse.
    murl::PopupMenuCallback::addItem (menu, "crop " + noun, act ([anyExternal] (SamplePane& pane)
    {
        if (anyExternal)
            return pane.refuseDestructiveEdit ("Cropping impossible.", "cropped");
        pane.postLayerCommands (ids::cropintsample, [] (const juce::ValueTree& layer)
        {
            // Layers whose active range already covers the full sample are left out: with a length
            // of 1000, the range 0 to 1000 sends nothing, while 0 to 800 sends a crop.
            const auto range = getSampleActiveRange (layer);
            return range.getStart() > 0 || range.getEnd() < (int) layer[ids::len];
        });
    }));
    murl::PopupMenuCallback::addItem (menu, "mixdown to mono", act ([anyExternal] (SamplePane& pane)
    {
        if (anyExternal)
            return pane.refuseDestructiveEdit ("Mixdown to Mono impossible.", "mixed down to mono");
        pane.postLayerCommands (ids::mixdowntomonosample, [] (const juce::ValueTree& layer) { return getSampleNumChannels (layer) > 1; });
    }), anyStereo);
    murl::PopupMenuCallback::addItem (menu, "reverse", act ([anyExternal] (SamplePane& pane)
    {
        if (anyExternal)
            return pane.refuseDestructiveEdit ("Reverse impossible.", "reversed");
        // Every layer qualifies, as reversing has no state in which it would change nothing by
        // rule. The view range is shown again afterwards.
        pane.postLayerCommands (ids::reversesample, [] (const juce::ValueTree&) { return true; });
        pane.showViewRange();
    }));
    menu.addSeparator();
    murl::PopupMenuCallback::addItem (menu, "move " + noun + " to internal storage", act ([] (SamplePane& pane)
    {
        // Layers already at location 0, internal storage, are skipped, so a mixed selection moves
        // only the rest. Without a generator the loop does not run at all.
        auto* generator = findGenerator (pane.getProcessor());
        for (int i = 0; generator != nullptr && i < pane.selection.size(); ++i)
            if (auto layer = pane.selection.getTree (i); (int) layer[ids::storloc] != 0)
                generator->poolManager.setStorageLocation (layer, 0, pane.getUndoManager());
    }), anyExternal && ! anyMissing);
    murl::PopupMenuCallback::addItem (menu, "move " + noun + " to disk..", act ([] (SamplePane& pane) { pane.saveSamplesToDisc (true); }),
                                      ! anyMissing);
    murl::PopupMenuCallback::addItem (menu, "remove " + noun + " from plugin", act ([] (SamplePane& pane) { pane.removeSelectedLayers(); }));
    menu.addSeparator();
    murl::PopupMenuCallback::addItem (menu, "export to disk..", act ([] (SamplePane& pane) { pane.saveSamplesToDisc (false); }), ! anyMissing);
    murl::PopupMenuCallback::addItem (menu, "show in " + murl::getFileManagerName() + "..",
                                      act ([] (SamplePane& pane) { pane.revealSelectedFiles(); }), anyExternal && ! anyMissing);
    return menu;
}

// Giving the editor as parent makes the menu open inside the editor instead of in a desktop window
// of its own; without an editor the default applies. The call returns at once, and the chosen
// action runs later through its pane check.
void SamplePane::actionsMenu()
{
    auto options = juce::PopupMenu::Options().withTargetComponent (&actionsButton);
    if (auto* editor = getPluginEditor())
        options = options.withParentComponent (editor);
    createActionsMenu().showMenuAsync (options);
}
