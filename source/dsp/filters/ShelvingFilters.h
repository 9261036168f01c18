#pragma once

#include "dsp/filters/VariFilter.h"

namespace murl
{
/** Low shelf: `gain` dB at DC, 0 dB at high frequencies and gain / 2 dB at the
    corner `frequency`. Bandwidth and q play no part. */
class VariFilterLowshelf : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterLowshelf>(); }
    const char* getName() const noexcept override { return "Low shelf"; }
    unsigned getTypeCode() const noexcept override { return equaliserKind | lowShelfKind | hasPoles | hasGain; }
    float getDefaultPoles() const noexcept override { return 2.0f; }
    void updateCoefficients() noexcept override;

    /** 4 poles, 666 Hz, +5 dB, q 0.71, bandwidth 1 (the offered default stays 2 poles). */
    void resetToDefaults() noexcept override;
};

/** High shelf: 0 dB at DC, `gain` dB at high frequencies and gain / 2 dB at
    the corner `frequency`. */
class VariFilterHighshelf : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterHighshelf>(); }
    const char* getName() const noexcept override { return "High shelf"; }
    unsigned getTypeCode() const noexcept override { return equaliserKind | highShelfKind | hasPoles | hasGain; }
    float getDefaultPoles() const noexcept override { return 2.0f; }
    void updateCoefficients() noexcept override;

    /** 4 poles, 1500 Hz, +5 dB, q 0.71, bandwidth 1. */
    void resetToDefaults() noexcept override;
};
} // namespace murl
