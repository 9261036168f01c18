#pragma once

#include <juce_core/juce_core.h>

/** Reading files that outside input names: a preset's sample "filepath", preset
    and detector-preset files, colour schemes, the settings and "DataPath"
    files. Such names come from states and presets users exchange, so they may
    name pipes, devices, huge files or paths of another platform; these helpers
    treat all of those as "not found". Any thread. */
namespace murl
{
/** The largest preset or state file read (presets may embed their samples). */
inline constexpr juce::int64 maxPresetFileBytes = (juce::int64) 512 << 20;

/** The largest sample file read. */
inline constexpr juce::int64 maxSampleFileBytes = (juce::int64) 1 << 30;

/** The largest settings file read (the settings file, colour schemes, and a
    setting within a state): far above any real one, a few kilobytes at most. */
inline constexpr juce::int64 maxSettingsFileBytes = (juce::int64) 1 << 20;

/** The file an absolute path of this platform names; an invalid juce::File for
    anything else (relative paths, a drive letter or backslashes of a path
    written on Windows when running elsewhere), which callers treat as not found.
    As with juce::File, a leading "~" stands for the home folder. */
juce::File fileFromStoredPath (const juce::String& path);

/** True when `file` is a regular file (symbolic links followed): pipes,
    devices and folders are no files to open, and opening a pipe could block. */
bool isRegularFile (const juce::File& file);

/** Replaces `data` with the whole content of `file` when it is a regular file
    (symbolic links followed) of at most `maxBytes`; pipes, devices, folders,
    missing and larger files give false and an empty `data`. The type and size
    are checked on the opened file itself (opened without blocking), and a file
    whose length changes while it is read is refused, so a file swapped or
    growing meanwhile cannot make it block or read without bound. */
bool readUntrustedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

/** Deepest element nesting accepted in XML from outside (settings files,
    colour schemes); the product's own files nest three levels at most. */
inline constexpr int maxXmlFileDepth = 32;

/** Parses XML text that came from a file or other outside input with JUCE's
    parser, which recurses once per level of nesting and so would overflow the
    stack on a deeply nested file. Before parsing, a scan without recursion
    refuses text nested deeper than `maxXmlFileDepth`, any document type
    declaration (JUCE expands its entities, which may hold elements), and tags
    it cannot read exactly as the parser does (an attribute value without
    quotes, a name with characters beyond ASCII letters, digits and "_:.-").
    Returns null when the text is refused or malformed. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace murl
