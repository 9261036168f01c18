#pragma once

#include "processor/SharedSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
/** Keeps one instance's "globalparams" node and the per-user settings file in
    step, in both directions.

    One SharedSettingsFile exists per module in a process, created by the
    first GlobalSettings and deleted (which saves pending changes) by the last.
    A property change on "globalparams" goes into it as this process's change;
    every change of its values (this process's, or another process's read from
    the file) is broadcast asynchronously to every instance, which copies all
    keys into its own "globalparams". So a setting changed in one instance
    reaches all of them, on the message thread, as an ordinary property change,
    and a setting another process saved reaches them within a second or two.
    A save writes only what this process changed over what the file then
    holds (see SharedSettingsFile), so processes never undo each other's changes.

    The file is <application data>/Brumvale/Drumvex3/Drumvex3.settings in JUCE's
    XML properties format, saved 3000 ms after the last change. It is read as
    outside input: one that is not such a file within bounds (a pipe, over
    1 MiB, nested deeper than maxXmlFileDepth, another format) is not read,
    and the next save replaces it.

    Construction and destruction take the message-manager lock: from another
    thread they wait until the message thread is free. Everything else runs on
    the message thread.
*/
class GlobalSettings final : private juce::ChangeListener,
                             private juce::ValueTree::Listener
{
public:
    /** Mirrors the first "globalparams" child of the given root (an instance's
        "plugindata"); reads the file again when other instances hold it open
        already, and copies its keys into the node at once. */
    explicit GlobalSettings (const juce::ValueTree& root);
    ~GlobalSettings() override;

    /** Gives a setting its default where neither this process nor the file
        holds a value. Unlike a change, a default never replaces a value
        another process saved before this one saves. */
    void writeDefault (const juce::Identifier& key, const juce::var& value);

    /** The shared settings file object while any GlobalSettings exists, else
        nullptr. Message thread. */
    static SharedSettingsFile* getSharedFile() noexcept;

    /** Reads the shared file again (this process's unsaved changes stay) and
        lets every instance take what changed. False when there is no shared
        file or it could not be read safely. Message thread. */
    static bool reloadSharedFile();

    /** The file's name, folder and format as JUCE's own PropertiesFile
        reads it (earlier versions wrote it that way), and the delay before a
        save. */
    static juce::PropertiesFile::Options getFileOptions();

    /** Where the shared file lives (built explicitly: JUCE's own placement would
        read the maker/product folder name literally on Linux). */
    static juce::File getFileLocation();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    void copyFileIntoNode();

    juce::ValueTree globalParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettings)
};
} // namespace murl
