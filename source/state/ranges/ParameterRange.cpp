/*
 * Maps parameter values to a 0..1 position and to text, and back. Both bounds share one atomic
 * word, so a conversion works from a matching pair even while setRange() runs on another thread;
 * the hooks, grid, value texts and listeners have no such protection. valueToText() tries its
 * hook, then a fixed text near the value, then plain number formatting, and textToValue() follows
 * the same order in reverse direction. Bounds belong in place before value texts are added,
 * because each text stores its position in the range.
 */
#include "state/ranges/ParameterRange.h"

#include "state/TextAndNumberHelpers.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace murl
{
// An empty grid, or one with no entry closer than 1e10, gives back the value itself at level 2.
GridValue findNearestGridValue (const std::vector<GridValue>& grid, float value) noexcept
{
    GridValue nearest { value, 2 };
    auto nearestDistance = 1.0e10f;

    for (const auto& entry : grid)
    {
        const auto distance = std::abs (entry.value - value);
        // The strict comparison lets the earlier entry win a tie, so the order of the grid
        // matters.
        if (distance < nearestDistance)
        {
            nearest = entry;
            nearestDistance = distance;
        }
    }
    return nearest;
}

//==============================================================================
ParameterRange::ParameterRange() : bounds (pack ({ 0.0f, 1.0f }))
{
}

ParameterRange::ParameterRange (float minimum, float maximum, const juce::String& unitText)
    : unit (unitText), bounds (pack ({ minimum, maximum }))
{
}

ParameterRange::ParameterRange (juce::Range<float> range, const juce::String& unitText)
    : ParameterRange (range.getStart(), range.getEnd(), unitText)
{
}

ParameterRange::~ParameterRange() = default;

// An atomic cannot be moved, so the packed bounds are loaded and stored anew. The registered
// listeners come along with the rest.
ParameterRange::ParameterRange (ParameterRange&& other) noexcept
    : valueToTextHook (std::move (other.valueToTextHook)),
      textToValueHook (std::move (other.textToValueHook)),
      displayTextHook (std::move (other.displayTextHook)),
      gridValues (std::move (other.gridValues)),
      significantDigits (other.significantDigits),
      listeners (std::move (other.listeners)),
      unit (std::move (other.unit)),
      bounds (other.bounds.load (std::memory_order_acquire)),
      defaultValue (other.defaultValue),
      valueTexts (std::move (other.valueTexts))
{
}

ParameterRange& ParameterRange::operator= (ParameterRange&& other) noexcept
{
    // Moving an object's containers and strings onto themselves could empty them.
    if (this != &other)
    {
        valueToTextHook = std::move (other.valueToTextHook);
        textToValueHook = std::move (other.textToValueHook);
        displayTextHook = std::move (other.displayTextHook);
        gridValues = std::move (other.gridValues);
        significantDigits = other.significantDigits;
        listeners = std::move (other.listeners);
        unit = std::move (other.unit);
        // The bounds are written directly, without setRange(), so no listener hears of the change.
        bounds.store (other.bounds.load (std::memory_order_acquire), std::memory_order_release);
        defaultValue = other.defaultValue;
        valueTexts = std::move (other.valueTexts);
    }
    return *this;
}

//==============================================================================
float ParameterRange::convertTo0to1 (float value) const noexcept
{
    // One call fetches both ends; two separate loads could pair an old minimum with a new maximum.
    const auto b = getBounds();
    const auto span = (double) b.maximum - (double) b.minimum;
    // An empty range has no travel; every value sits at its start.
    if (span == 0.0)
        return 0.0f;
    // Nothing is clamped: a value outside the bounds gives a position outside 0..1.
    return (float) (((double) value - (double) b.minimum) / span);
}

float ParameterRange::convertFrom0to1 (float normalised) const noexcept
{
    // In double precision, so that the ends come out exactly.
    const auto b = getBounds();
    // For example, 0.5 in a range of -60 to 12 gives -60 + 0.5 * 72 = -24. Positions outside 0..1
    // are extrapolated, not clamped.
    return (float) ((double) b.minimum + (double) normalised * ((double) b.maximum - (double) b.minimum));
}

juce::String ParameterRange::valueToText (float value) const
{
    if (valueToTextHook)
        return valueToTextHook (value);

    if (const auto* fixed = findValueTextNear (value))
        return fixed->text;

    return standardNumberText (value);
}

juce::String ParameterRange::valueToTextPrecise (float value) const
{
    // Unlike valueToText(), this passes over the hook, so a range with its own text format still
    // shows the plain number here.
    if (const auto* fixed = findValueTextNear (value))
        return fixed->text;

    // Six digits with zeros trimmed: 2.5 is formatted as "2.50000" and returned as "2.5".
    return juce::String (formatNumber (value, 6, true, false));
}

float ParameterRange::textToValue (const juce::String& text) const
{
    // Done before anything else, so the hook too receives "1,5" as "1.5".
    const auto t = withFirstCommaAsPoint (text);

    if (textToValueHook)
        return textToValueHook (t);

    // A fixed text must match the whole input, ignoring case, before the input is read as a
    // number.
    if (const auto* fixed = findValueTextNamed (t))
        return fixed->value;

    return readLeadingNumber (t);
}

// These four answers describe a continuous range with the same unit at every value.
int ParameterRange::getNumSteps() const noexcept                    { return 0; }
juce::String ParameterRange::getUnit (float) const                  { return unit; }
bool ParameterRange::hasValueDependentUnit() const noexcept         { return false; }
bool ParameterRange::isDiscrete() const noexcept                    { return false; }

void ParameterRange::setRange (float newMinimum, float newMaximum)
{
    const auto old = getBounds();
    // Setting the same bounds again notifies nobody, which also ends a cycle of listeners that set
    // the range back to what it is.
    if (old.minimum == newMinimum && old.maximum == newMaximum)
        return;

    // Stored before the listeners run, so that they read the new bounds from their callbacks.
    bounds.store (pack ({ newMinimum, newMaximum }), std::memory_order_release);

    // A listener may add or remove listeners from its callback: those removed
    // meanwhile are not called, those added wait for the next change.
    const auto toTell = listeners;
    for (auto* listener : toTell)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->rangeChanged();
}

void ParameterRange::setRange (juce::Range<float> newRange)
{
    setRange (newRange.getStart(), newRange.getEnd());
}

juce::String ParameterRange::getDisplayText (float value) const
{
    // Without its own hook the display text is that of valueToText(), including any hook set
    // there.
    if (displayTextHook)
        return displayTextHook (value);

    return valueToText (value);
}

ParameterRange::Bounds ParameterRange::getBounds() const noexcept
{
    return unpack (bounds.load (std::memory_order_acquire));
}

//==============================================================================
void ParameterRange::setGridValues (bool mirror,
                                    const std::vector<float>& major,
                                    const std::vector<float>& medium,
                                    const std::vector<float>& minor)
{
    gridValues.clear();
    gridValues.reserve ((major.size() + medium.size() + minor.size()) * (mirror ? 2 : 1));

    // Coarser levels go in first, so that a value midway between two of these entries snaps to the
    // coarser one.
    for (auto v : major)  gridValues.push_back ({ v, 0 });
    for (auto v : medium) gridValues.push_back ({ v, 1 });
    for (auto v : minor)  gridValues.push_back ({ v, 2 });

    if (mirror)
    {
        // The count is taken before the loop appends, or the mirrored entries would be mirrored
        // again.
        const auto count = gridValues.size();
        // Zero is its own mirror image and is not added twice: 0, 6 and 12 gain only -6 and -12.
        for (size_t i = 0; i < count; ++i)
            if (gridValues[i].value != 0.0f)
                gridValues.push_back ({ -gridValues[i].value, gridValues[i].level });
    }
}

GridValue ParameterRange::findNearestGridValue (float value) const noexcept
{
    return murl::findNearestGridValue (gridValues, value);
}

void ParameterRange::addValueText (float value, const juce::String& text)
{
    // The position comes from the present bounds, and setRange() does not recompute it.
    const auto position = convertTo0to1 (value);

    for (auto& entry : valueTexts)
    {
        // Only an exactly equal value replaces its text; a merely close one gets an entry of its
        // own.
        if (entry.value == value)
        {
            entry.text = text;
            entry.normalisedValue = position;
            return;
        }
    }
    valueTexts.push_back ({ value, position, text });
}

//==============================================================================
void ParameterRange::addListener (Listener* listener)
{
    // Null and already registered listeners are ignored, so a listener is told once per change.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void ParameterRange::removeListener (Listener* listener)
{
    // Removing a listener that is not registered has no effect.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
const ValueText* ParameterRange::findValueTextNear (float value) const
{
    if (valueTexts.empty())
        return nullptr;

    const auto position = convertTo0to1 (value);
    // The tolerance is a thousandth of the range's travel, not of the value: in 0 to 100 a text at
    // 50 also covers 49.95. Among several within reach the first added wins. In an empty range
    // every position is 0, so texts added there match any value.
    for (const auto& entry : valueTexts)
        if (std::abs (entry.normalisedValue - position) < 0.001f)
            return &entry;

    return nullptr;
}

const ValueText* ParameterRange::findValueTextNamed (const juce::String& text) const
{
    for (const auto& entry : valueTexts)
        if (entry.text.equalsIgnoreCase (text))
            return &entry;

    return nullptr;
}

// Only the first comma is replaced, so "1,234,5" becomes "1.234,5" and then reads as 1.234.
juce::String ParameterRange::withFirstCommaAsPoint (const juce::String& text)
{
    const auto comma = text.indexOfChar (',');
    if (comma < 0)
        return text;

    return text.substring (0, comma) + "." + text.substring (comma + 1);
}

// Reads sign, digits, fraction and exponent from the start and ignores the rest, so "12 dB" gives
// 12. The result is always finite.
float ParameterRange::readLeadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    // Either sign is consumed, but only a minus negates.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // The accepted characters are collected and read by std::from_chars, which
    // does not depend on the C locale's decimal point.
    std::string mantissa;
    int integerDigits = 0;     // without leading zeros
    int fractionZeros = 0;     // zeros between the point and the first other digit
    bool anyDigit = false, anyNonZero = false;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        anyDigit = true;
        anyNonZero = anyNonZero || *p != '0';
        // Counting starts at the first non-zero digit: "0012.5" has two integer digits.
        integerDigits += anyNonZero ? 1 : 0;
        mantissa += (char) *p;
    }

    if (*p == '.')
    {
        mantissa += '.';
        for (++p; juce::CharacterFunctions::isDigit (*p); ++p)
        {
            anyDigit = true;
            // Only zeros ahead of the first non-zero digit count, and only if the integer part was
            // zero: "0.0045" gives 2.
            if (! anyNonZero && *p == '0')
                ++fractionZeros;
            anyNonZero = anyNonZero || *p != '0';
            mantissa += (char) *p;
        }
    }

    // A lone sign or point, or text such as "dB", reads as 0.
    if (! anyDigit)
        return 0.0f;

    long long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        bool negativeExponent = false;
        if (*q == '-' || *q == '+')
            negativeExponent = (q.getAndAdvance() == '-');

        // The cap keeps the exponent from overflowing and still lies far beyond what a double can
        // hold. An "e" with no digits after it leaves the exponent at 0.
        for (; juce::CharacterFunctions::isDigit (*q); ++q)
            exponent = std::min (exponent * 10 + (*q - '0'), 1000000LL);

        exponent = negativeExponent ? -exponent : exponent;
    }

    const auto number = mantissa + "e" + std::to_string (exponent);
    double magnitude = 0.0;
    const auto result = std::from_chars (number.data(), number.data() + number.size(), magnitude);

    // from_chars leaves `magnitude` unchanged on this error and does not tell too large from too
    // small. "1e400" gives 400 + 1, above zero, so infinity; "1e-400" gives -399, so zero.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the double range: decide by the decimal exponent of the first significant digit.
        const auto decimalExponent = exponent + (integerDigits > 0 ? integerDigits : -fractionZeros);
        magnitude = decimalExponent > 0 ? HUGE_VAL : 0.0;
    }

    // Larger magnitudes, infinity included, become FLT_MAX before the narrowing to float: "1e39"
    // ends there.
    const auto limited = std::min (magnitude, (double) FLT_MAX);
    return (float) (negative ? -limited : limited);
}

int ParameterRange::readLeadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;
    // The cap is one above INT_MAX so that "-2147483648" can still reach INT_MIN; the final clamp
    // brings a positive value back down. Text without digits gives 0.
    while (juce::CharacterFunctions::isDigit (*p))
        value = std::min (value * 10 + (p.getAndAdvance() - '0'), (long long) INT_MAX + 1);

    value = negative ? -value : value;
    return (int) std::clamp (value, (long long) INT_MIN, (long long) INT_MAX);
}

double ParameterRange::roundHalfToEven (double x) noexcept
{
    const auto below = std::floor (x);
    const auto fraction = x - below;
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1.0;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is
    // -3, gives -2.
    return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
}

juce::String ParameterRange::wholeNumberText (double wholeNumber)
{
    // Large enough for any finite double, which has at most 309 digits and a sign.
    char buffer[400];
    // + 0.0 turns a negative zero into zero.
    std::snprintf (buffer, sizeof (buffer), "%.0f", wholeNumber + 0.0);
    return juce::String (buffer);
}

juce::String ParameterRange::standardNumberText (double value) const
{
    return juce::String (formatNumber (value, significantDigits, false, true));
}

//==============================================================================
std::uint64_t ParameterRange::pack (Bounds b) noexcept
{
    // The minimum takes the low half and the maximum the high half. The maximum is widened before
    // the shift, since shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t) std::bit_cast<std::uint32_t> (b.minimum)
         | ((std::uint64_t) std::bit_cast<std::uint32_t> (b.maximum) << 32);
}

ParameterRange::Bounds ParameterRange::unpack (std::uint64_t packed) noexcept
{
    // Must split the halves exactly as pack() joins them; the bit patterns come back unchanged, so
    // no precision is lost.
    return { std::bit_cast<float> ((std::uint32_t) (packed & 0xffffffffu)),
             std::bit_cast<float> ((std::uint32_t) (packed >> 32)) };
}
} // namespace murl
