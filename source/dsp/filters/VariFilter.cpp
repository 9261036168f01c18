#include "dsp/filters/VariFilter.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
// log2(10) / 20: dB to octaves of a linear factor.
constexpr auto octavesPerDb = 0.16609640474436876;
} // namespace

//==============================================================================
void VariFilter::setPoles (double count) noexcept
{
    Filter::setPoles (count);

    if (std::isfinite (count))
        order = (int) std::clamp (std::trunc (count), 1.0, (double) RootSectionList::maxPrototypeOrder);
}

void VariFilter::getMagnitudeResponse (std::span<float> frequencies) noexcept
{
    prototype.getMagnitudeDb (frequencies, sampleRate, getExactResponseFrequency());
}

void VariFilter::applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept
{
    prototype.applyComplexResponse (frequencies, real, imaginary, numPoints);
}

void VariFilter::applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept
{
    prototype.applyPowerResponse (frequencies, power, numPoints);
}

bool VariFilter::copyParametersFrom (const Filter& other) noexcept
{
    if (const auto* source = dynamic_cast<const VariFilter*> (&other))
    {
        prototype = source->prototype;
        order = source->order;
        cascade.copyTargetsFrom (source->cascade);
    }

    return true;
}

double VariFilter::getLowerBandEdge (double w) const noexcept
{
    return w * std::exp2 (-bandwidth / 2.0);
}

void VariFilter::appendResonanceSection (double w, double g) noexcept
{
    const auto b = g + 3.01029995663981 * std::sqrt (0.025 * std::abs (g));

    if (b < 0.05)
    {
        prototype.appendSection ({});
        return;
    }

    // (s^2 + c sqrt(G) w s + w^2) / (s^2 + (c / sqrt(G)) w s + w^2): unity at DC
    // and at high frequencies, a peak of G at w that narrows as b grows.
    auto c = std::exp2 (3.0 / (0.4 * b + 1.0));
    c = c - 1.0 / c;
    const auto peak = (double) fastDbToGain ((float) b);
    const auto s = std::sqrt (peak);
    const auto zeroTerm = c * c * peak / 4.0;
    const auto halfC = c / 2.0;

    RootSection section;

    if (zeroTerm >= 1.0)
    {
        section.zeroA = (std::sqrt (zeroTerm - 1.0) - halfC * s) * w;
        section.zeroB = (-halfC * s - std::sqrt (zeroTerm - 1.0)) * w;
    }
    else
    {
        section.zeroA = -halfC * s * w;
        section.zeroB = std::sqrt (1.0 - zeroTerm) * w;
        section.zerosComplex = true;
    }

    const auto k = halfC / s;

    if (k * k >= 1.0)
    {
        section.poleA = (std::sqrt (k * k - 1.0) - k) * w;
        section.poleB = (-k - std::sqrt (k * k - 1.0)) * w;
    }
    else
    {
        section.poleA = -k * w;
        section.poleB = std::sqrt (1.0 - k * k) * w;
        section.polesComplex = true;
    }

    prototype.appendSection (section);
}

//==============================================================================
void VariFilterLowpass::updateCoefficients() noexcept
{
    auto w = getDesignFrequency();

    if (order >= 2)
    {
        prototype.makeButterworth (order, gain);
        prototype.scaleFrequency (w);
        prototype.normaliseGain (0.0, 1.0);
    }
    else
    {
        // A negative gain moves the cutoff down by the linear gain factor.
        if (gain < 0.0)
            w *= std::exp2 (gain * octavesPerDb);

        prototype.makeButterworth (1, 0.0);
        prototype.scaleFrequency (w);
        prototype.normaliseGain (0.0, 1.0);
        appendResonanceSection (w, gain);
    }

    loadPrototype();
}

void VariFilterHighpass::updateCoefficients() noexcept
{
    auto w = getDesignFrequency();

    if (order >= 2)
    {
        // The prototype's gain at high frequencies is already 1.
        prototype.makeButterworth (order, gain);
        prototype.toHighpass();
        prototype.scaleFrequency (w);
    }
    else
    {
        // A negative gain moves the cutoff up by the linear gain factor.
        if (gain < 0.0)
            w *= std::exp2 (-gain * octavesPerDb);

        prototype.makeButterworth (1, 0.0);
        prototype.toHighpass();
        prototype.scaleFrequency (w);
        appendResonanceSection (w, gain);
    }

    loadPrototype();
}

void VariFilterBandstop::updateCoefficients() noexcept
{
    const auto w = getDesignFrequency();
    prototype.makeButterworth (getBandPrototypeOrder(), 0.0);
    prototype.toHighpass();
    prototype.toBandpass (w, getLowerBandEdge (w));
    prototype.normaliseGain (0.0, 1.0);
    loadPrototype();
}

void VariFilterBandpass::updateCoefficients() noexcept
{
    // The bottom of the gain range is drawn and heard as silence.
    const auto level = gain == lowestGain ? silenceDb : gain;
    const auto w = getDesignFrequency();
    prototype.makeButterworth (getBandPrototypeOrder(), 0.0);
    prototype.toBandpass (w, getLowerBandEdge (w));
    prototype.normaliseGain (w, level <= -200.0 ? 0.0 : std::pow (10.0, level / 20.0));
    loadPrototype();
}

void VariFilterBandpass::resetToDefaults() noexcept
{
    applyDefaults (2.0, 1000.0, 0.0, 0.71, 2.0);
}

void VariFilterPeak::updateCoefficients() noexcept
{
    // The shelf's DC level becomes the level at the centre; far from it the level is 1.
    const auto w = getDesignFrequency();
    prototype.makeShelvingPrototype (getBandPrototypeOrder(), -gain);
    prototype.toBandpass (w, getLowerBandEdge (w));
    prototype.normaliseGain (w, gain <= -200.0 ? 0.0 : std::pow (10.0, gain / 20.0));
    loadPrototype();

    // At 0 dB the zeros sit on the poles: the band changes nothing, and costs nothing.
    if (gain == 0.0)
        cascade.markIdentity();
}
} // namespace murl
