#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Every test in this executable runs with HOME in a temporary folder, even one
// that does not ask for a fresh home of its own: nothing may reach the real
// user's settings or data folder.
class TemporaryHomeForAllTests final : public ::testing::Environment
{
public:
    void SetUp() override     { home = std::make_unique<drumvex3::test::TemporaryHome>(); }
    void TearDown() override  { home.reset(); }

private:
    std::unique_ptr<drumvex3::test::TemporaryHome> home;
};

[[maybe_unused]] auto* const temporaryHomeForAllTests
    = ::testing::AddGlobalTestEnvironment (new TemporaryHomeForAllTests);
} // namespace
