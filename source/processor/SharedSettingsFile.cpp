#include "processor/SharedSettingsFile.h"

#include "platform/UntrustedFiles.h"

#include <optional>

namespace murl
{
namespace
{
    // JUCE's XML properties format, which earlier versions wrote through
    // juce::PropertiesFile and which it still reads.
    const char* const settingsFileTag = "PROPERTIES";
    const char* const settingsValueTag = "VALUE";
    const char* const settingsNameAttribute = "name";
    const char* const settingsValueAttribute = "val";

    /** The keys and values of a settings file; empty for a missing file, and
        nothing for one that is no XML properties file within bounds. */
    std::optional<juce::StringPairArray> readSettingsFile (const juce::File& file)
    {
        juce::StringPairArray keysAndValues (false);
        if (! file.exists() && ! file.isSymbolicLink())
            return keysAndValues;

        juce::MemoryBlock data;
        if (! readUntrustedFile (file, maxSettingsFileBytes, data))
            return std::nullopt;

        const auto xml = parseUntrustedXml (data.toString());
        if (xml == nullptr || ! xml->hasTagName (settingsFileTag))
            return std::nullopt;

        for (const auto* entry : xml->getChildWithTagNameIterator (settingsValueTag))
        {
            const auto name = entry->getStringAttribute (settingsNameAttribute);
            if (name.isEmpty())
                continue;

            // JUCE stored a value that parsed as XML as a child element.
            const auto* element = entry->getFirstChildElement();
            keysAndValues.set (name, element != nullptr
                                         ? element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : entry->getStringAttribute (settingsValueAttribute));
        }
        return keysAndValues;
    }

    /** Makes the folder and its parents. JUCE counts a folder that another
        process made at the same moment as a failure (mkdir found it made) and
        stops there, so a failed attempt is repeated, each getting further. */
    bool makeFolder (const juce::File& folder)
    {
        for (int attempt = 0; attempt < 8; ++attempt)
            if (folder.createDirectory().wasOk() || folder.isDirectory())
                return true;
        return false;
    }

    juce::String settingsFileText (const juce::StringPairArray& keysAndValues)
    {
        juce::XmlElement document (settingsFileTag);
        for (int i = 0; i < keysAndValues.size(); ++i)
        {
            auto* entry = document.createNewChildElement (settingsValueTag);
            entry->setAttribute (settingsNameAttribute, keysAndValues.getAllKeys()[i]);
            entry->setAttribute (settingsValueAttribute, keysAndValues.getAllValues()[i]);
        }
        return document.toString();
    }
} // namespace

SharedSettingsFile::SharedSettingsFile (const juce::File& settingsFile, Timing timingToUse)
    : file (settingsFile),
      lockFile (settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".lock")),
      timing (timingToUse)
{
    reload();
    startTimer (timing.millisecondsBetweenReads);
}

SharedSettingsFile::~SharedSettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

juce::String SharedSettingsFile::getValue (juce::StringRef key, const juce::String& valueWhenMissing) const
{
    return values.containsKey (key) ? values[key] : valueWhenMissing;
}

void SharedSettingsFile::setValue (const juce::String& key, const juce::String& text)
{
    // The same text is no change (an instance copying the values back, too).
    if (values.containsKey (key) && values[key] == text)
        return;

    unsaved[key] = { text, false };
    values.set (key, text);
    noteChange();
}

void SharedSettingsFile::setValueIfMissing (const juce::String& key, const juce::String& text)
{
    if (values.containsKey (key))
        return;

    unsaved[key] = { text, true };
    values.set (key, text);
    noteChange();
}

void SharedSettingsFile::noteChange()
{
    nextSaveTimeMs = juce::Time::getMillisecondCounterHiRes() + timing.millisecondsBeforeSaving;
    sendChangeMessage();
}

void SharedSettingsFile::applyUnsavedChangesTo (juce::StringPairArray& fileValues) const
{
    for (const auto& [key, change] : unsaved)
        if (! change.onlyWhereMissing || ! fileValues.containsKey (key))
            fileValues.set (key, change.text);
}

void SharedSettingsFile::takeValues (const juce::StringPairArray& newValues)
{
    if (newValues == values)
        return;

    values = newValues;
    sendChangeMessage();
}

//==============================================================================
UserFileWrite SharedSettingsFile::save()
{
    if (! makeFolder (file.getParentDirectory()))
        return { false, "the folder could not be made" };

    const InterProcessFileLock lock (lockFile, timing.lockTimeoutMs);
    if (! lock.isHeld())
        return { false, lock.getFailureReason() };

    // A file that cannot be read is replaced by what this process knows.
    auto merged = readSettingsFile (file).value_or (values);
    applyUnsavedChangesTo (merged);

    const auto written = writeUserFile (file, settingsFileText (merged));
    if (! written)
        return written;

    // Still under the lock, so no other save came between the write and this.
    versionRead = FileVersion::of (file);
    unsaved.clear();
    takeValues (merged);
    return written;
}

bool SharedSettingsFile::saveIfNeeded()
{
    if (! needsToBeSaved())
        return true;

    const auto written = save();
    if (! written)
    {
        juce::Logger::writeToLog (juce::String (JucePlugin_Name) + ": "
                                  + describeFailedSave ("The shared settings", file, written)
                                  + " The changes are kept and saved again later, while an instance stays open.");
        nextSaveTimeMs = juce::Time::getMillisecondCounterHiRes() + timing.millisecondsBeforeRetry;
    }
    return written.written;
}

bool SharedSettingsFile::reload()
{
    // Taken before reading: a save that lands meanwhile is read again at the next look.
    const auto version = FileVersion::of (file);
    auto fileValues = readSettingsFile (file);
    versionRead = version;
    if (! fileValues.has_value())
        return false;

    applyUnsavedChangesTo (*fileValues);
    takeValues (*fileValues);
    return true;
}

void SharedSettingsFile::timerCallback()
{
    if (needsToBeSaved() && juce::Time::getMillisecondCounterHiRes() >= nextSaveTimeMs)
        saveIfNeeded();
    else if (FileVersion::of (file) != versionRead)
        reload();
}
} // namespace murl
