#pragma once

#include <limits>

namespace drumvex3::test
{
/** The values a float input can hold that no arithmetic should pass on. */
inline constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
inline constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace drumvex3::test
