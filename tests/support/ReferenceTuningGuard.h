#pragma once

#include "state/ranges/ReferenceTuning.h"

namespace drumvex3::test
{
/** Restores the default reference tuning when a test that changed it ends. */
struct ReferenceTuningGuard
{
    ~ReferenceTuningGuard() { murl::ReferenceTuning::set (murl::ReferenceTuning::defaultFrequency); }
};
} // namespace drumvex3::test
