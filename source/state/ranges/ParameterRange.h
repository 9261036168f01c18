#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace murl
{
/** One tick of a range's display grid: the value and its weight
    (0 major, 1 medium, 2 minor). Knobs draw them; controls snap to them. */
struct GridValue
{
    float value = 0.0f;
    int level = 2;

    bool operator== (const GridValue&) const = default;
};

/** A fixed text shown in place of the number for one value, such as "off" at
    the minimum. `normalisedValue` is the value's position in the range at the
    moment the text was added. */
struct ValueText
{
    float value = 0.0f;
    float normalisedValue = 0.0f;
    juce::String text;
};

/** The grid entry nearest to `value` (smallest absolute difference; of equally
    near entries the first in list order wins; entries farther than 1e10 are
    never chosen). Without a usable entry the result is {value, level 2}. */
GridValue findNearestGridValue (const std::vector<GridValue>& grid, float value) noexcept;

//==============================================================================
/**
    The value range of one numeric setting and its three forms: the plain value
    stored in the state tree, the normalised position 0..1 that hosts automate
    and controls move, and the text shown and typed by users.

    The base class maps linearly; the subclasses replace the mapping and the text
    rules. A range also carries its unit text, a display grid, fixed texts for
    chosen values and the value a control resets to.

    The minimum may exceed the maximum (an inverted range): position 0 is always
    the minimum and position 1 the maximum.

    A range is configured completely before anything reads it and is then shared
    by pointer. The conversions and getters may be called from any thread. The
    minimum and maximum are the only fields that may change while others read
    them (`setRange`): they are swapped as one atomic pair, so every conversion
    sees either the old or the new range, never a mix. Everything else (unit,
    grid, texts, hooks, default value, listeners) is changed only while no other
    thread reads the range.
*/
class ParameterRange
{
public:
    /** Told when `setRange` changes the minimum or maximum, on the thread that called it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rangeChanged() = 0;
    };

    /** The minimum and maximum, read together. */
    struct Bounds
    {
        float minimum = 0.0f;
        float maximum = 1.0f;

        /** `value` limited to the ends, whichever order they are in (NaN stays NaN). */
        template <typename Value>
        Value limit (Value value) const noexcept
        {
            return juce::jlimit ((Value) std::min (minimum, maximum), (Value) std::max (minimum, maximum), value);
        }
    };

    //==============================================================================
    /** 0..1, no unit, 3 significant digits, no grid, no value texts, no hooks, default 0. */
    ParameterRange();

    /** As the default constructor, with the given ends (either order) and unit. */
    ParameterRange (float minimum, float maximum, const juce::String& unit);

    /** As the default constructor, with the ends of `range` and the unit.
        A juce::Range cannot hold an inverted range: use the float constructor for those. */
    ParameterRange (juce::Range<float> range, const juce::String& unit);

    virtual ~ParameterRange();

    /** Moves every member across, the listeners included. Not thread-safe:
        neither range may be in use on another thread. */
    ParameterRange (ParameterRange&&) noexcept;
    ParameterRange& operator= (ParameterRange&&) noexcept;

    //==============================================================================
    /** The normalised position of a plain value. Not clamped unless a kind says so. */
    virtual float convertTo0to1 (float value) const noexcept;

    /** The plain value at a normalised position. Not clamped unless a kind says so. */
    virtual float convertFrom0to1 (float normalised) const noexcept;

    /** The text of a value, without unit: the value-to-text hook when set, else
        a fixed text within 0.001 of the value's position, else the number with
        the range's significant digits. */
    virtual juce::String valueToText (float value) const;

    /** A text that reads back to the value: a fixed text within 0.001 of the
        value's position, else the number with 6 significant digits. */
    virtual juce::String valueToTextPrecise (float value) const;

    /** The value a typed text means. The first "," counts as the decimal point;
        fixed texts match regardless of case; otherwise the number at the start
        of the text (what follows, such as a unit, is ignored), 0 when the text
        does not start with a number. Never returns NaN or infinity. */
    virtual float textToValue (const juce::String& text) const;

    /** The number of distinct values of a discrete range; 0 for continuous ones. */
    virtual int getNumSteps() const noexcept;

    /** The unit text shown with a value. */
    virtual juce::String getUnit (float value) const;

    /** True when `getUnit` depends on the value. */
    virtual bool hasValueDependentUnit() const noexcept;

    /** Changes the ends (either order). When either differs from the stored one
        the listeners are told; setting the same ends again does nothing.
        Fixed-text positions are not recomputed. */
    virtual void setRange (float newMinimum, float newMaximum);

    /** True for ranges whose values are a short list (on/off, named entries). */
    virtual bool isDiscrete() const noexcept;

    /** The text that controls show: the display-text hook when set, else `valueToText`. */
    virtual juce::String getDisplayText (float value) const;

    /** `setRange` with the ends of a juce::Range (which cannot be inverted). */
    void setRange (juce::Range<float> newRange);

    //==============================================================================
    Bounds getBounds() const noexcept;
    float getMinimum() const noexcept { return getBounds().minimum; }
    float getMaximum() const noexcept { return getBounds().maximum; }

    /** The unit text as configured (`getUnit` may replace it by value). */
    const juce::String& getUnitText() const noexcept { return unit; }
    void setUnit (const juce::String& newUnit) { unit = newUnit; }

    /** The value a bound control returns to when reset (it clamps it into the range). */
    float getDefaultValue() const noexcept { return defaultValue; }
    void setDefaultValue (float newDefault) noexcept { defaultValue = newDefault; }

    int getSignificantDigits() const noexcept { return significantDigits; }
    void setSignificantDigits (int digits) noexcept { significantDigits = digits; }

    //==============================================================================
    /** Replaces the display grid: the major values (level 0), then the medium
        (level 1), then the minor (level 2), each in the given order. With
        `mirror`, every non-zero entry is then repeated negated, in list order.
        The list is neither sorted nor freed of duplicates. */
    void setGridValues (bool mirror,
                        const std::vector<float>& major,
                        const std::vector<float>& medium,
                        const std::vector<float>& minor);

    const std::vector<GridValue>& getGridValues() const noexcept { return gridValues; }

    /** The grid entry nearest to a value (see the free function). */
    GridValue findNearestGridValue (float value) const noexcept;

    /** Sets the fixed text of a value: replaces the text of an entry with exactly
        this value, else appends one. Its position comes from the mapping in force
        now, so a subclass adds its texts after its own mapping is set up. */
    void addValueText (float value, const juce::String& text);

    const std::vector<ValueText>& getValueTexts() const noexcept { return valueTexts; }

    //==============================================================================
    using ValueToTextFunction = std::function<juce::String (float)>;
    using TextToValueFunction = std::function<float (const juce::String&)>;

    /** Optional replacements of the base text rules (and of the pan texts). */
    void setValueToTextHook (ValueToTextFunction hook) { valueToTextHook = std::move (hook); }
    void setTextToValueHook (TextToValueFunction hook) { textToValueHook = std::move (hook); }

    /** Optional replacement of the text that controls show (host texts stay as they are). */
    void setDisplayTextHook (ValueToTextFunction hook) { displayTextHook = std::move (hook); }

    //==============================================================================
    /** Listeners are added and removed on the thread that calls `setRange`; not owned. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

protected:
    //==============================================================================
    /** The first fixed text whose position lies within 0.001 of the value's, or null. */
    const ValueText* findValueTextNear (float value) const;

    /** The first fixed text equal to the text regardless of case, or null. */
    const ValueText* findValueTextNamed (const juce::String& text) const;

    /** The text with its first "," replaced by ".". */
    static juce::String withFirstCommaAsPoint (const juce::String& text);

    /** The number at the start of a text: blanks, an optional sign, digits with an
        optional decimal point and exponent; 0 when there is none. Numbers beyond
        the float range give the largest float of their sign. */
    static float readLeadingNumber (const juce::String& text);

    /** The integer at the start of a text: blanks, an optional sign, digits;
        0 when there is none; saturates at the int range. */
    static int readLeadingInteger (const juce::String& text) noexcept;

    /** The whole number nearest to x, a half going to the even neighbour. */
    static double roundHalfToEven (double x) noexcept;

    /** A whole number as decimal text ("-0" never appears). */
    static juce::String wholeNumberText (double wholeNumber);

    /** `formatNumber` with the range's significant digits, trailing zeros kept
        unless the text reads back as the value. */
    juce::String standardNumberText (double value) const;

    ValueToTextFunction valueToTextHook;
    TextToValueFunction textToValueHook;
    ValueToTextFunction displayTextHook;

private:
    static std::uint64_t pack (Bounds) noexcept;
    static Bounds unpack (std::uint64_t) noexcept;

    std::vector<GridValue> gridValues;
    int significantDigits = 3;
    std::vector<Listener*> listeners;
    juce::String unit;
    std::atomic<std::uint64_t> bounds;
    float defaultValue = 0.0f;
    std::vector<ValueText> valueTexts;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
} // namespace murl
