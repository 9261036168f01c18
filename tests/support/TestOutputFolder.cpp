#include "support/ComponentSnapshot.h"

namespace drumvex3::test
{
// The build folder's path is compiled into this file alone: on every other
// compile line it would keep the compiler cache from hitting in a checkout
// at another path.
juce::File testOutputFolder()
{
    const juce::File folder (DRUMVEX3_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}
} // namespace drumvex3::test
