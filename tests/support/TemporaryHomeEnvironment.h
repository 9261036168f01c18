#pragma once

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace drumvex3::test
{
/** Gives a whole test executable a temporary HOME: registered once per
    executable, it keeps every test, even one that does not ask for a fresh
    home of its own, away from the real user's settings and data folder. */
class TemporaryHomeForAllTests final : public ::testing::Environment
{
public:
    void SetUp() override     { home = std::make_unique<TemporaryHome>(); }
    void TearDown() override  { home.reset(); }

private:
    std::unique_ptr<TemporaryHome> home;
};
} // namespace drumvex3::test
