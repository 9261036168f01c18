/*
 * Builds analog filters as pole and zero pairs in a fixed array and evaluates their response. A
 * prototype call fills the array at unit frequency, then the transforms rewrite the roots in
 * place, and normaliseGain comes after them because they move roots without restoring the level.
 * The shared state is the section array and the order, from which the number of sections in use
 * follows. An odd order means that the last prototype section is first-order, and toBandpass
 * relies on that position. The response functions leave the design unchanged and multiply the
 * sections' contributions together.
 */
#include "dsp/filters/RootSectionList.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace murl
{
namespace
{
constexpr auto none = RootSection::none;

struct PolePair
{
    double re = 0.0, im = 0.0;
};

using ButterworthTable = std::array<std::array<PolePair, RootSectionList::maxPrototypeOrder / 2>,
                                    RootSectionList::maxPrototypeOrder + 1>;

// Complex Butterworth poles of every order on the unit circle, the pair nearest
// the imaginary axis first; built once at load so designs need no sin/cos.
const ButterworthTable butterworthPoles = []
{
    // Entry [n][k] holds the upper pole of pair k. For n = 4 the angles are pi/8 and 3pi/8, giving
    // about -0.383 + 0.924j and -0.924 + 0.383j. The real pole of an odd order is not stored;
    // makeButterworth and makeShelvingPrototype add it themselves.
    ButterworthTable table {};

    for (int n = 1; n <= RootSectionList::maxPrototypeOrder; ++n)
        for (int k = 0; k < n / 2; ++k)
        {
            const auto angle = std::numbers::pi * (2 * k + 1) / (2 * n);
            table[(size_t) n][(size_t) k] = { -std::sin (angle), std::cos (angle) };
        }

    return table;
}();

// Inverts a real root under s -> 1/s: an infinite root lands on 0, and a root at 0 becomes the
// marker for a missing one.
double reciprocalOfRoot (double value) noexcept
{
    if (std::isinf (value))
        return 0.0;
    return value == 0.0 ? none : 1.0 / value;
}

// The marker is passed through unscaled because later steps recognise a missing root by comparing
// for equality with it.
double scaledRoot (double value, double factor) noexcept
{
    return value == none ? none : value * factor;
}

// The two roots of s^2 - 2ps + w0^2 for a real p: a real pair or a complex pair.
void bandpassRootsOf (double p, double w0Squared, double& a, double& b, bool& complex) noexcept
{
    // The roots are p +- sqrt(p^2 - w0^2). With p = -5 and w0^2 = 9 they are the real pair -1 and
    // -9; with p = -3 and w0^2 = 25 they are -3 +- 4j, stored as a = -3 and b = 4.
    const auto discriminant = p * p - w0Squared;

    if (discriminant >= 0.0)
    {
        const auto root = std::sqrt (discriminant);
        a = p + root;
        b = p - root;
        complex = false;
    }
    else
    {
        a = p;
        b = std::sqrt (w0Squared - p * p);
        complex = true;
    }
}

// The roots of s^2 - 2ps + w0^2 for p = e + jf: one of each conjugate pair of
// the two resulting pairs.
void bandpassRootsOfComplex (double e, double f, double w0Squared,
                             double& lowA, double& lowB, double& highA, double& highB) noexcept
{
    // o + jm is p^2 - w0^2, and v + ju is its square root, so the roots are p +- (v + ju). For e =
    // -2, f = 1, w0^2 = 6: o = -3, m = -4, r = 5, v = 1, u = -2, which gives -1 +- 1j and -3 +-
    // 3j.
    const auto o = e * e - f * f - w0Squared;
    const auto m = 2.0 * e * f;
    const auto r = std::hypot (o, m);
    const auto v = std::sqrt ((o + r) * 0.5);
    const auto magnitudeU = std::sqrt ((r - o) * 0.5);
    const auto u = m < 0.0 ? -magnitudeU : magnitudeU; // sign(0) = +1 keeps the root of a real p

    // A root below the real axis is replaced by its conjugate through abs, as a complex pair is
    // stored by its upper root.
    lowA = e + v;
    lowB = std::abs (f + u);
    highA = e - v;
    highB = std::abs (f - u);
}

// a*s^2 + b*s + c with the roots of a pair (the missing ones left out).
struct Quadratic
{
    double a = 0.0, b = 0.0, c = 1.0;
};

// A missing root lowers the degree instead of adding a factor: one real root gives s - root, none
// gives the constant 1. The complex pair -3 +- 4j gives s^2 + 6s + 25. The result carries no gain.
Quadratic quadraticOf (double rootA, double rootB, bool complex) noexcept
{
    if (complex)
        return { 1.0, -2.0 * rootA, rootA * rootA + rootB * rootB };

    const auto finiteA = rootA != none, finiteB = rootB != none;

    if (finiteA && finiteB)
        return { 1.0, -(rootA + rootB), rootA * rootB };
    if (finiteA)
        return { 0.0, 1.0, -rootA };
    if (finiteB)
        return { 0.0, 1.0, -rootB };
    return {};
}

// The power |pair(jx)|^2 as (m x^2 + p)(n x^2 + q) + r, so that every kind of
// pair is evaluated by the same branch-free expression.
struct PowerForm
{
    // The defaults make both factors 1, so a missing root leaves the power unchanged.
    float m = 0.0f, p = 1.0f, n = 0.0f, q = 1.0f, r = 0.0f;
};

PowerForm powerFormOf (double rootA, double rootB, bool complex) noexcept
{
    if (complex)
    {
        // For roots a +- jb the power is (x^2 + a^2 - b^2)^2 + (2ab)^2. With -3 +- 4j the shift is
        // -7 and the cross term -24, so at x = 0 the result is 49 + 576 = 625, the square of 25.
        const auto shift = (float) (rootA * rootA - rootB * rootB);
        const auto cross = (float) (2.0 * rootA * rootB);
        return { 1.0f, shift, 1.0f, shift, cross * cross };
    }

    PowerForm form;

    if (rootA != none)
    {
        form.m = 1.0f;
        form.p = (float) (rootA * rootA);
    }

    if (rootB != none)
    {
        form.n = 1.0f;
        form.q = (float) (rootB * rootB);
    }

    return form;
}
} // namespace

int RootSectionList::getNumSectionsInUse() const noexcept
{
    // The upper clamp keeps loops inside the array even if the public order field is set too high.
    // Order 5 gives 3 sections: two pairs and one first-order section.
    return std::clamp ((order + 1) / 2, 0, maxSections);
}

//==============================================================================
void RootSectionList::makeButterworth (int n, double resonanceDb) noexcept
{
    n = std::clamp (n, 0, maxPrototypeOrder);
    order = n;

    const auto pairs = n / 2;
    const auto& poles = butterworthPoles[(size_t) n];

    for (int k = 0; k < pairs; ++k)
        sections[(size_t) k] = { poles[(size_t) k].re, poles[(size_t) k].im, true, none, none, false, 1.0 };

    // The real pole goes after the pairs, with its second slot marked missing.
    if ((n & 1) != 0)
        sections[(size_t) pairs] = { -1.0, none, false, none, none, false, 1.0 };

    // Below order 2 there is no pair to change, and pairs - 1 would index before the array.
    if (n < 2 || resonanceDb == 0.0)
        return;

    // The extra term takes the sign of the resonance, so opposite settings give reciprocal factors
    // c. For +10 dB, a is about 11.51 and c about 0.266, which pulls the pole towards the
    // imaginary axis; for -10 dB, c is about 3.76. From 200 upwards c is exactly 0 and the pole
    // sits on the axis.
    const auto sign = resonanceDb > 0.0 ? 1.0 : -1.0;
    const auto a = resonanceDb + sign * 3.01029995663981 * std::sqrt (0.025 * std::abs (resonanceDb));
    const auto c = a >= 200.0 ? 0.0 : std::pow (10.0, -a / 20.0);
    const auto b = a >= 200.0 ? 0.0 : std::pow (10.0, -a / 10.0);

    // The index pairs - 1 skips the real pole of an odd order: with n = 5 a negative resonance
    // changes section 1, not section 2.
    auto& section = sections[(size_t) (resonanceDb > 0.0 ? 0 : pairs - 1)];
    const auto re = section.poleA, im = section.poleB;
    const auto e = re * c;

    if (e >= -1.0)
    {
        // b = c^2, so the pole keeps its unit radius while it moves along the circle.
        section.poleA = e;
        section.poleB = std::sqrt (std::max (0.0, im * im + re * re - re * (re * b)));
    }
    else
    {
        // Beyond -1 the pole can no longer stay on the circle. The real poles e and 1/e still have
        // product 1, so the section's value at DC does not change, and at e = -1 both cases meet.
        section.polesComplex = false;
        section.poleA = 1.0 / e;
        section.poleB = e;
    }
}

void RootSectionList::makeShelvingPrototype (int n, double shelfDb) noexcept
{
    n = std::clamp (n, 0, maxPrototypeOrder);
    order = n;

    // The exponents below divide by n.
    if (n == 0)
        return;

    const auto linear = shelfDb <= -200.0 ? 0.0 : std::pow (10.0, shelfDb / 20.0);
    // Poles and zeros move along the same rays by reciprocal factors, so the transition stays
    // centred on 1. For 20 dB and n = 2 the factors are about 1.778 and 0.562; the DC gain is
    // (0.562 / 1.778)^2 = 0.1, against 1 at high frequencies.
    const auto poleScale = std::pow (linear, 0.5 / n);
    const auto zeroScale = std::pow (linear, -0.5 / n);
    const auto pairs = n / 2;
    const auto& poles = butterworthPoles[(size_t) n];

    for (int k = 0; k < pairs; ++k)
    {
        const auto pole = poles[(size_t) k];
        sections[(size_t) k] = { pole.re * poleScale, pole.im * poleScale, true,
                                 pole.re * zeroScale, pole.im * zeroScale, true, 1.0 };
    }

    if ((n & 1) != 0)
        sections[(size_t) pairs] = { -poleScale, none, false, -zeroScale, none, false, 1.0 };
}

void RootSectionList::toHighpass() noexcept
{
    const auto reciprocalOfPair = [] (double& a, double& b, bool complex, bool isPole)
    {
        if (complex)
        {
            // The squared radius is taken before either part changes. Dividing both parts by it
            // gives the conjugate of the reciprocal, which keeps b's sign: -3 +- 4j becomes -0.12
            // +- 0.16j.
            const auto radiusSquared = a * a + b * b;
            a /= radiusSquared;
            b /= radiusSquared;
        }
        else if (isPole)
        {
            a = 1.0 / a;
            b = 1.0 / b;
        }
        else
        {
            a = reciprocalOfRoot (a);
            b = reciprocalOfRoot (b);
        }
    };

    for (int i = 0; i < getNumSectionsInUse(); ++i)
    {
        auto& s = sections[(size_t) i];

        // A first-order section has its second slots left alone, so that no extra pole or zero is
        // created from the missing ones.
        if (s.poleB == none && s.zeroB == none)
        {
            s.poleA = reciprocalOfRoot (s.poleA);
            s.zeroA = reciprocalOfRoot (s.zeroA);
            continue;
        }

        reciprocalOfPair (s.poleA, s.poleB, s.polesComplex, true);
        reciprocalOfPair (s.zeroA, s.zeroB, s.zerosComplex, false);
    }
}

void RootSectionList::scaleFrequency (double w) noexcept
{
    for (int i = 0; i < getNumSectionsInUse(); ++i)
    {
        auto& s = sections[(size_t) i];
        s.poleA = scaledRoot (s.poleA, w);
        s.poleB = scaledRoot (s.poleB, w);
        s.zeroA = scaledRoot (s.zeroA, w);
        s.zeroB = scaledRoot (s.zeroB, w);
    }
}

void RootSectionList::toBandpass (double centre, double lowerEdge) noexcept
{
    const auto inUse = getNumSectionsInUse();
    const auto newOrder = 2 * order;

    if ((newOrder + 1) / 2 > maxSections)
    {
        jassertfalse; // band designs use at most half the prototype table's order
        return;
    }

    // The upper edge is centre^2 / lowerEdge, since the centre is the geometric mean of the edges.
    // With centre 0.1 and lower edge 0.05 the upper edge is 0.2 and half the bandwidth 0.075.
    const auto halfBandwidth = (centre * centre / lowerEdge - lowerEdge) * 0.5;
    const auto w0Squared = centre * centre;
    const auto firstOrderLast = (order & 1) != 0;

    // Section j expands into 2j and 2j + 1, so the loop runs downwards to avoid overwriting
    // sources not yet read. For order 5, section 2 goes to 4, section 1 to 2 and 3, and section 0
    // to 0 and 1. The source is a copy because section 0 is its own target.
    for (int j = inUse; --j >= 0;)
    {
        auto source = sections[(size_t) j];
        source.poleA = scaledRoot (source.poleA, halfBandwidth);
        source.poleB = scaledRoot (source.poleB, halfBandwidth);
        source.zeroA = scaledRoot (source.zeroA, halfBandwidth);
        source.zeroB = scaledRoot (source.zeroB, halfBandwidth);

        if (firstOrderLast && j == inUse - 1)
        {
            // A first-order section becomes one second-order band-pass section.
            auto& target = sections[(size_t) (2 * j)];
            target = {};
            bandpassRootsOf (source.poleA, w0Squared, target.poleA, target.poleB, target.polesComplex);

            if (source.zeroA == none)
                target.zeroA = 0.0, target.zeroB = none, target.zerosComplex = false;
            else
                bandpassRootsOf (source.zeroA, w0Squared, target.zeroA, target.zeroB, target.zerosComplex);

            continue;
        }

        auto& low = sections[(size_t) (2 * j)];
        auto& high = sections[(size_t) (2 * j + 1)];
        low = {};
        high = {};

        if (source.polesComplex)
        {
            bandpassRootsOfComplex (source.poleA, source.poleB, w0Squared, low.poleA, low.poleB, high.poleA, high.poleB);
            low.polesComplex = high.polesComplex = true;
        }
        else
        {
            // A pair split into two real poles gives one section per pole, and each of these may
            // turn out real or complex.
            bandpassRootsOf (source.poleA, w0Squared, low.poleA, low.poleB, low.polesComplex);
            bandpassRootsOf (source.poleB, w0Squared, high.poleA, high.poleB, high.polesComplex);
        }

        if (source.zeroA == none)
        {
            // No zeros: each new section gets a single zero at s = 0.
            low.zeroA = high.zeroA = 0.0;
            low.zeroB = high.zeroB = none;
        }
        else if (source.zerosComplex)
        {
            bandpassRootsOfComplex (source.zeroA, source.zeroB, w0Squared, low.zeroA, low.zeroB, high.zeroA, high.zeroB);
            low.zerosComplex = high.zerosComplex = true;
        }
        else
        {
            bandpassRootsOf (source.zeroA, w0Squared, low.zeroA, low.zeroB, low.zerosComplex);
            bandpassRootsOf (source.zeroB, w0Squared, high.zeroA, high.zeroB, high.zerosComplex);
        }
    }

    order = newOrder;
}

// Existing gains are overwritten, so sections with a gain of their own must be appended
// afterwards. The shares multiply to the target: for 8 and three sections, each has magnitude 2 at
// x. The point x must not lie on a zero or pole, such as 0 for a high pass.
void RootSectionList::normaliseGain (double x, double target) noexcept
{
    const auto inUse = getNumSectionsInUse();

    if (inUse == 0)
        return;

    const auto share = std::pow (target, 1.0 / inUse);
    const auto xSquared = x * x;

    for (int i = 0; i < inUse; ++i)
    {
        auto& s = sections[(size_t) i];
        s.gain = share / std::sqrt (s.zeroPower (xSquared) / s.polePower (xSquared));
    }
}

// Append after toBandpass: with an odd order, that function would take the appended last section
// for the first-order one. Adding 2 keeps the parity, so order 3 becomes 5 and the count goes from
// 2 to 3. A full list is left unchanged.
void RootSectionList::appendSection (const RootSection& section) noexcept
{
    const auto index = getNumSectionsInUse();

    if (index >= maxSections)
    {
        jassertfalse;
        return;
    }

    sections[(size_t) index] = section;
    order += 2;
}

//==============================================================================
void RootSectionList::getMagnitudeDb (std::span<float> values, double sampleRate, double exactFrequency) const noexcept
{
    if (exactFrequency > 0.0 && ! values.empty())
    {
        const auto next = std::find_if (values.begin(), values.end(),
                                        [exactFrequency] (float v) { return (double) v >= exactFrequency; });

        // A frequency at or below the first grid value, or above the last, changes nothing. In a
        // grid of 1000 and 1100, an exact 1040 replaces 1000; a tie goes to the lower neighbour.
        // The grid stays ascending because the new value lies between the two.
        if (next != values.begin() && next != values.end())
        {
            const auto previous = next - 1;
            const auto nearer = exactFrequency - (double) *previous <= (double) *next - exactFrequency ? previous : next;
            *nearer = (float) exactFrequency;
        }
    }

    // Neutral sections are left out: their cancelling roots at 0 would make
    // 0 Hz unanswerable although they contribute exactly 1 everywhere else.
    std::array<const RootSection*, maxSections> active {};
    int numActive = 0;

    for (int i = 0; i < getNumSectionsInUse(); ++i)
        if (! sections[(size_t) i].isNeutral())
            active[(size_t) numActive++] = &sections[(size_t) i];

    for (auto& value : values)
    {
        const auto x = (double) value / sampleRate;
        const auto xSquared = x * x;
        auto magnitude = 1.0;
        auto answerable = true;

        // Each group of up to four sections shares one division, which also limits how far the
        // products can grow before they are divided.
        for (int group = 0; group < numActive && answerable; group += 4)
        {
            auto numerator = 1.0, denominator = 1.0;

            for (int i = group; i < std::min (group + 4, numActive); ++i)
            {
                const auto& s = *active[(size_t) i];
                numerator *= s.gain * s.gain * s.zeroPower (xSquared);
                denominator *= s.polePower (xSquared);
            }

            // The point lies exactly on a pole, or the product has underflowed to 0, so there is
            // no finite quotient.
            if (denominator == 0.0)
                answerable = false;
            else
                magnitude *= numerator / denominator;
        }

        // The value is a power, hence the factor 10: 0.25 gives about -6.02 dB. The isnormal test
        // rejects 0, subnormal, infinite and NaN results, which get -1000 so that they stay
        // distinct from the -200 floor.
        if (answerable && std::isnormal (magnitude) && magnitude > 0.0)
            value = (float) std::max (10.0 * std::log10 (magnitude), -200.0);
        else
            value = -1000.0f;
    }
}

void RootSectionList::applyComplexResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept
{
    for (int i = 0; i < getNumSectionsInUse(); ++i)
    {
        const auto& s = sections[(size_t) i];

        if (s.isNeutral())
            continue;

        const auto zeros = quadraticOf (s.zeroA, s.zeroB, s.zerosComplex);
        const auto poles = quadraticOf (s.poleA, s.poleB, s.polesComplex);
        // The gain is folded into the numerator here, once per section, so the point loop needs no
        // separate gain step.
        const auto na = (float) (s.gain * zeros.a), nb = (float) (s.gain * zeros.b), nc = (float) (s.gain * zeros.c);
        const auto da = (float) poles.a, db = (float) poles.b, dc = (float) poles.c;

        for (int k = 0; k < numPoints; ++k)
        {
            const auto w = frequencies[k];
            const auto wSquared = w * w;
            // At s = jw a quadratic becomes (c - a w^2) + j b w. The quotient is then formed by
            // multiplying with the conjugate denominator and dividing by its squared magnitude.
            const auto nr = nc - na * wSquared, ni = nb * w;
            const auto dr = dc - da * wSquared, di = db * w;
            const auto scale = 1.0f / (dr * dr + di * di);
            const auto hr = (nr * dr + ni * di) * scale;
            const auto hi = (ni * dr - nr * di) * scale;
            // Both old parts are read first, because the new imaginary part still needs the old
            // real part.
            const auto re = real[k], im = imaginary[k];
            real[k] = re * hr - im * hi;
            imaginary[k] = re * hi + im * hr;
        }
    }
}

void RootSectionList::applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept
{
    for (int i = 0; i < getNumSectionsInUse(); ++i)
    {
        const auto& s = sections[(size_t) i];

        if (s.isNeutral())
            continue;

        const auto z = powerFormOf (s.zeroA, s.zeroB, s.zerosComplex);
        const auto p = powerFormOf (s.poleA, s.poleB, s.polesComplex);
        // The gain is squared because the array holds powers, not amplitudes; phase plays no part
        // here, so real arithmetic is enough.
        const auto gainSquared = (float) (s.gain * s.gain);

        for (int k = 0; k < numPoints; ++k)
        {
            const auto xSquared = frequencies[k] * frequencies[k];
            const auto zeroPower = (z.m * xSquared + z.p) * (z.n * xSquared + z.q) + z.r;
            const auto polePower = (p.m * xSquared + p.p) * (p.n * xSquared + p.q) + p.r;
            power[k] *= gainSquared * zeroPower / polePower;
        }
    }
}
} // namespace murl
