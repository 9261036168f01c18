/*
 * Turns path macros fixed at compile time into the values tests ask for; only testOutputFolder
 * creates anything, the others return their path without checking it exists.
 */
#include "support/BuildPaths.h"

namespace drumvex3::test
{
juce::File testOutputFolder()
{
    const juce::File folder (DRUMVEX3_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

juce::String builtBundlePath()
{
    return DRUMVEX3_VST3_BUNDLE;
}

juce::File renderToolPath()
{
    return juce::File (DRUMVEX3_RENDER_TOOL);
}

juce::File shippedSchemesFolder()
{
    return juce::File (DRUMVEX3_SHIPPED_SCHEMES_DIR);
}

juce::File settingsPartnerProgram()
{
    return juce::File (DRUMVEX3_SETTINGS_PARTNER);
}
} // namespace drumvex3::test
