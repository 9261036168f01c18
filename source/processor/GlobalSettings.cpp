#include "processor/GlobalSettings.h"

#include "platform/UserFolders.h"
#include "state/Identifiers.h"

namespace murl
{
namespace
{
    // Both are touched only while the message-manager lock is held (or on the
    // message thread itself), which serialises instances created on other threads.
    SharedSettingsFile* sharedFile = nullptr;
    int numLiveSettings = 0;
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

SharedSettingsFile* GlobalSettings::getSharedFile() noexcept
{
    return sharedFile;
}

bool GlobalSettings::reloadSharedFile()
{
    return sharedFile != nullptr && sharedFile->reload();
}

//==============================================================================
GlobalSettings::GlobalSettings (const juce::ValueTree& root)
{
    const juce::MessageManagerLock messageManagerLock;

    ++numLiveSettings;
    globalParams = root.getChildWithName (ids::globalparams);

    // Another process may have saved since this process last read the file.
    if (sharedFile != nullptr)
        sharedFile->reload();
    else
        sharedFile = new SharedSettingsFile (getFileLocation(), { .millisecondsBeforeSaving = getFileOptions().millisecondsBeforeSaving });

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

void GlobalSettings::writeDefault (const juce::Identifier& key, const juce::var& value)
{
    if (globalParams.hasProperty (key))
        return;

    const auto text = value.toString();
    sharedFile->setValueIfMissing (key.toString(), text);

    // A value the file has and this node has not taken yet wins; the default
    // keeps its type. Either way the file already holds the text, so the
    // node's listener finds nothing to write.
    const auto held = sharedFile->getValue (key.toString());
    globalParams.setProperty (key, held == text ? value : juce::var (held), nullptr);
}

//==============================================================================
void GlobalSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    copyFileIntoNode();
}

void GlobalSettings::copyFileIntoNode()
{
    const auto& keysAndValues = sharedFile->getAllProperties();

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
    if (node == globalParams)
        sharedFile->setValue (property.toString(), node[property].toString());
}
} // namespace murl
