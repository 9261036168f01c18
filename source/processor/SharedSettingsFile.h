#pragma once

#include "platform/SharedFileAccess.h"
#include "platform/UserFileWriter.h"

#include <juce_events/juce_events.h>

#include <map>

namespace murl
{
/** One process's copy of a settings file that every process of the user
    shares (two hosts open at once, a host running plug-ins in processes of
    their own).

    It holds the values the file had when last read with this process's own
    changes on top, and remembers which keys this process changed since it
    last saved. A save never writes the process's whole copy: under the
    file's lock (a hidden lock file beside it) it reads the file again, lays
    only this process's changes over what it finds, and writes the result
    through writeUserFile. So a change another process saved in the meantime
    stays, and this process takes it into its copy. Between saves the copy
    follows the file by itself: every `millisecondsBetweenReads` it looks
    whether another process replaced the file, and reads it then.

    The file is JUCE's XML properties format (a PROPERTIES element of VALUE
    elements with "name" and "val"), read as outside input: a file that is
    not such a file within bounds (a pipe, over maxSettingsFileBytes, nested
    too deeply) is not read, and the next save replaces it with this process's
    copy. A missing file counts as empty.

    A save that fails (a full disk, the lock held too long) keeps the changes
    and the old file; the failure goes to JUCE's log and the save is tried
    again `millisecondsBeforeRetry` later, or at the next explicit save.

    Every change of the copy (this process's own, or another's read from the
    file) is broadcast asynchronously. Message thread, or a thread holding the
    message-manager lock.
*/
class SharedSettingsFile final : public juce::ChangeBroadcaster,
                                 private juce::Timer
{
public:
    struct Timing
    {
        int millisecondsBeforeSaving = 3000;  ///< after the last change
        int millisecondsBetweenReads = 1000;  ///< looking for another process's save
        int millisecondsBeforeRetry = 30000;  ///< after a failed save
        int lockTimeoutMs = 2000;             ///< waiting for another process's save
    };

    /** Reads the file at once. */
    SharedSettingsFile (const juce::File& file, Timing timing);

    /** Saves the changes not saved yet. */
    ~SharedSettingsFile() override;

    const juce::File& getFile() const noexcept                      { return file; }

    juce::String getValue (juce::StringRef key, const juce::String& valueWhenMissing = {}) const;
    const juce::StringPairArray& getAllProperties() const noexcept  { return values; }

    /** A change of this process: it replaces what the file holds at the next save. */
    void setValue (const juce::String& key, const juce::String& text);

    /** A default: the key takes `text` only where neither this copy nor the
        file holds a value, so a value another process saved before this
        process's next save is kept. */
    void setValueIfMissing (const juce::String& key, const juce::String& text);

    bool needsToBeSaved() const noexcept                            { return ! unsaved.empty(); }

    /** Saves this process's changes now, as described above; on failure the
        changes stay unsaved and the old file is kept. */
    UserFileWrite save();

    /** Saves when there are changes; a failure also goes to the log. True
        when nothing is left unsaved. */
    bool saveIfNeeded();

    /** Reads the file again; this process's unsaved changes stay on top.
        False, leaving the copy as it was, when the file exists but is not
        one that can be read safely. */
    bool reload();

private:
    struct UnsavedChange
    {
        juce::String text;
        bool onlyWhereMissing = false;
    };

    void timerCallback() override;

    void applyUnsavedChangesTo (juce::StringPairArray& fileValues) const;
    void takeValues (const juce::StringPairArray& newValues);
    void noteChange();

    const juce::File file;
    const juce::File lockFile;
    const Timing timing;

    juce::StringPairArray values { false };
    std::map<juce::String, UnsavedChange> unsaved;
    FileVersion versionRead;
    double nextSaveTimeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
};
} // namespace murl
