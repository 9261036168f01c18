#pragma once

#include <juce_core/juce_core.h>

namespace drumvex3::test
{
// Where the build put what the tests read and write. The paths are compiled
// into BuildPaths.cpp alone: on the compile lines of whole test programs they
// would differ between checkouts and keep the compiler cache from hitting in
// a checkout at another path.

/** build/test-output, made if missing: pictures for a person to look at. */
juce::File testOutputFolder();

/** The built VST3 bundle, as a host finds it. */
juce::String builtBundlePath();

/** The built render tool, drumvex3-render. */
juce::File renderToolPath();

/** The colour schemes scripts/setup.sh installs (resources/ColorSchemes). */
juce::File shippedSchemesFolder();

/** The program that holds the shared settings as a second process would
    (tests/partners/SharedSettingsPartner.cpp), built with the processor tests. */
juce::File settingsPartnerProgram();
} // namespace drumvex3::test
