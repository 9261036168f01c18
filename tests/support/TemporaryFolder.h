#pragma once

#include <juce_core/juce_core.h>

namespace drumvex3::test
{
/** A new empty folder in the temporary folder, deleted with everything in it
    when the object goes. */
struct TemporaryFolder
{
    explicit TemporaryFolder (const juce::String& prefix = "drumvex3-test")
        : folder (juce::File::createTempFile (prefix))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;
};
} // namespace drumvex3::test
