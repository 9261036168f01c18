#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace murl
{
/** Keeps one instance's "globalparams" node and the per-user settings file in
    step, in both directions.

    One settings file object exists per module in a process, created by the
    first GlobalSettings and deleted (which saves pending changes) by the last.
    A property change on "globalparams" goes into the file; every change of the
    file is broadcast asynchronously to every instance, which copies all keys
    into its own "globalparams". So a setting changed in one instance reaches
    all of them, on the message thread, as an ordinary property change.

    The file is <application data>/Brumvale/Drumvex3/Drumvex3.settings in JUCE's
    XML properties format, saved 3000 ms after the last change. It is read as
    outside input: one that is not such a file within bounds (a pipe, over
    1 MiB, nested deeper than maxXmlFileDepth, another format) is replaced by
    the defaults.

    Construction and destruction take the message-manager lock: from another
    thread they wait until the message thread is free. Everything else runs on
    the message thread.
*/
class GlobalSettings final : private juce::ChangeListener,
                             private juce::ValueTree::Listener
{
public:
    /** Mirrors the first "globalparams" child of the given root (an instance's
        "plugindata"); copies the file's keys into it at once. */
    explicit GlobalSettings (const juce::ValueTree& root);
    ~GlobalSettings() override;

    /** The shared settings file object while any GlobalSettings exists, else
        nullptr. Message thread. A product that re-reads the file calls
        reloadSharedFile() and then sendChangeMessage() on it to refresh every
        instance. */
    static juce::PropertiesFile* getSharedFile() noexcept;

    /** Reads the shared file again, as its creation does: a file that is no XML
        properties file within bounds (a pipe, a huge or deeply nested file) is
        removed first, leaving the defaults. False when there is no shared file
        or JUCE could not read it. Message thread. */
    static bool reloadSharedFile();

    /** The options the shared file is created with. */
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
