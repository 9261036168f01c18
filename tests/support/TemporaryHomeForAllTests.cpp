#include "support/TemporaryHomeEnvironment.h"

namespace
{
// Nothing in this executable may reach the real user's settings or data folder.
[[maybe_unused]] auto* const temporaryHomeForAllTests
    = ::testing::AddGlobalTestEnvironment (new drumvex3::test::TemporaryHomeForAllTests);
} // namespace
