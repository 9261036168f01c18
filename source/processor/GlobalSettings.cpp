#include "processor/GlobalSettings.h"

#include "platform/UntrustedFiles.h"
#include "platform/UserFolders.h"
#include "state/Identifiers.h"

namespace murl
{
namespace
{
    // Both are touched only while the message-manager lock is held (or on the
    // message thread itself), which serialises instances created on other threads.
    juce::PropertiesFile* sharedFile = nullptr;
    int numLiveSettings = 0;

    /** JUCE's properties file reads the file itself, with a blocking open and
        a parser that recurses per level of nesting. So the file is first read
        here as outside input, and one that is no XML properties file within
        bounds (a pipe or device, a huge or deeply nested file, any other
        format) is removed before JUCE reads it: the settings fall back to the
        defaults, which the next save writes there in any case. */
    void removeUnreadableSettingsFile (const juce::File& file)
    {
        if (! file.exists() && ! file.isSymbolicLink())
            return;

        juce::MemoryBlock data;
        if (readUntrustedFile (file, maxSettingsFileBytes, data))
            if (const auto xml = parseUntrustedXml (data.toString()); xml != nullptr && xml->hasTagName ("PROPERTIES"))
                return;

        file.deleteFile();
    }
} // namespace

juce::PropertiesFile::Options GlobalSettings::getFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = "settings";
    options.folderName = juce::String (JucePlugin_Manufacturer) + "\\" + JucePlugin_Name;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File GlobalSettings::getFileLocation()
{
    const auto options = getFileOptions();
    return getUserProductFolder().getChildFile (options.applicationName + "." + options.filenameSuffix);
}

juce::PropertiesFile* GlobalSettings::getSharedFile() noexcept
{
    return sharedFile;
}

bool GlobalSettings::reloadSharedFile()
{
    if (sharedFile == nullptr)
        return false;

    removeUnreadableSettingsFile (sharedFile->getFile());
    return sharedFile->reload();
}

//==============================================================================
GlobalSettings::GlobalSettings (const juce::ValueTree& root)
{
    const juce::MessageManagerLock messageManagerLock;

    ++numLiveSettings;
    globalParams = root.getChildWithName (ids::globalparams);

    if (sharedFile == nullptr)
    {
        removeUnreadableSettingsFile (getFileLocation());
        sharedFile = new juce::PropertiesFile (getFileLocation(), getFileOptions());
    }

    globalParams.addListener (this);
    sharedFile->addChangeListener (this);
    copyFileIntoNode();
}

GlobalSettings::~GlobalSettings()
{
    {
        const juce::MessageManagerLock messageManagerLock;

        sharedFile->removeChangeListener (this);
        globalParams.removeListener (this);

        if (--numLiveSettings == 0)
        {
            delete sharedFile; // writes changes that are not saved yet
            sharedFile = nullptr;
        }
    }

    globalParams = {};
}

//==============================================================================
void GlobalSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    copyFileIntoNode();
}

void GlobalSettings::copyFileIntoNode()
{
    juce::StringPairArray keysAndValues;
    {
        const juce::ScopedLock lock (sharedFile->getLock());
        keysAndValues = sharedFile->getAllProperties();
    }

    // The file holds text: a value whose text is unchanged keeps its type and
    // notifies nobody (a property set to an equal value of another type would).
    for (int i = 0; i < keysAndValues.size(); ++i)
    {
        const juce::Identifier key (keysAndValues.getAllKeys()[i]);
        const auto& text = keysAndValues.getAllValues()[i];

        if (! globalParams.hasProperty (key) || globalParams[key].toString() != text)
            globalParams.setProperty (key, text, nullptr);
    }
}

void GlobalSettings::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (node != globalParams)
        return;

    const auto text = node[property].toString();

    if (text != sharedFile->getValue (property.toString()))
        sharedFile->setValue (property.toString(), text);
}
} // namespace murl
