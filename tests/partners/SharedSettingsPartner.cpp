// A second process holding the shared settings as a host process with one
// instance does, for the tests of what processes share: it keeps one
// settings mirror open and changes, saves and reads the settings when the
// test says so, one command a line on its standard input:
//
//   set KEY VALUE   sets the setting in its instance's "globalparams" -> "ok"
//   save            saves its changes now                           -> "saved" or "failed"
//   read KEY        reads the file again                            -> the value it then holds
//
// At the end of its input it lets its instance go (which saves what is
// pending, as a host closing does) and exits.

#include "processor/GlobalSettings.h"
#include "state/Identifiers.h"

#include <iostream>
#include <string>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::ValueTree root ("plugindata");
    root.appendChild (juce::ValueTree (murl::ids::globalparams), nullptr);
    auto globalParams = root.getChildWithName (murl::ids::globalparams);

    {
        const murl::GlobalSettings settings (root);

        for (std::string line; std::getline (std::cin, line);)
        {
            const auto command = juce::String (line).upToFirstOccurrenceOf (" ", false, false);
            const auto rest = juce::String (line).fromFirstOccurrenceOf (" ", false, false);

            if (command == "set")
            {
                globalParams.setProperty (rest.upToFirstOccurrenceOf (" ", false, false),
                                          rest.fromFirstOccurrenceOf (" ", false, false), nullptr);
                std::cout << "ok" << std::endl;
            }
            else if (command == "save")
            {
                const auto saved = murl::GlobalSettings::getSharedFile()->saveIfNeeded();
                std::cout << (saved ? "saved" : "failed") << std::endl;
            }
            else if (command == "read")
            {
                murl::GlobalSettings::reloadSharedFile();
                std::cout << murl::GlobalSettings::getSharedFile()->getValue (rest) << std::endl;
            }
            else
            {
                std::cerr << "unknown command: " << line << std::endl;
                return 2;
            }
        }
    }

    return 0;
}
