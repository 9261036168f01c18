#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way to write a file that holds a user's work: presets, detector
    presets, the shared settings, exported samples, the render tool's outputs.
    A save either completes whole or fails with the old file kept exactly and
    the failure told; a half-written file never takes the old one's place.
    Message thread or a tool's main thread; never the audio thread. */
namespace murl
{
/** How a save ended: `written` when the file holds all that was meant for
    it, else `reason`, a few words a user understands ("the disk is full"). */
struct UserFileWrite
{
    bool written = false;
    juce::String reason;

    explicit operator bool() const noexcept   { return written; }
};

/** Writes the content into a hidden temporary file beside `target`, checks
    that every byte reached the disk (each write, the final flush to the disk
    and the size the file then has), and only then renames it over `target`,
    which keeps its permissions. On any failure the temporary file is removed,
    `target` stays as it was, and the reason comes back. Leftovers of saves a
    crash cut short are named so that no listing of the product shows them
    (see isUnfinishedSave); a save removes the target's own leftovers.

    `writeContent` writes into the stream it is given (which may seek, as a
    WAV writer does) and returns a failed result, whose message becomes the
    reason, when it cannot produce its content; a failing write of the
    stream is caught either way. */
UserFileWrite writeUserFile (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeContent);

UserFileWrite writeUserFile (const juce::File& target, const void* data, size_t numBytes);
UserFileWrite writeUserFile (const juce::File& target, const juce::MemoryBlock& data);

/** The text as UTF-8 without a byte-order mark. */
UserFileWrite writeUserFile (const juce::File& target, const juce::String& text);

/** True for the temporary file of a save in progress or of one a crash cut short. */
bool isUnfinishedSave (const juce::File& file);

/** The message of an alert for a failed save: what was saved (e.g. "The
    preset"), the file and the reason, and that an old file there was kept. */
juce::String describeFailedSave (const juce::String& what, const juce::File& target, const UserFileWrite& result);

/** For tests: while one exists, the writes of user files fail once
    `bytesBeforeFailure` bytes of a file were written, with `errorNumber`
    (an errno value), the way a nearly full disk takes the first part of a
    write and refuses the rest. */
class ScopedUserFileWriteFailure
{
public:
    ScopedUserFileWriteFailure (juce::int64 bytesBeforeFailure, int errorNumber);
    ~ScopedUserFileWriteFailure();

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFileWriteFailure)
};
} // namespace murl
