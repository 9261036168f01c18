/*
 * Draws a panel of filter kinds and reports the one on which the mouse is released. The panel
 * makes an entry for each prototype whose row is not negative; an entry computes its response
 * values once and turns them into paths at each paint, on axes that follow its height. Mouse
 * events arrive from the whole desktop, so each is converted to panel coordinates and tested
 * against the entries before it highlights or chooses one. The factory is used only during
 * construction.
 */
#include "FilterChooser.h"

#include "dsp/filters/FilterFactory.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Bit of the type code that makes an entry compute its phases and draw them; without it the phases
// stay empty.
constexpr unsigned showsPhase = 0x400;

/** The picture frequencies: 100 Hz, then each 1/100 decade higher. */
void fillFrequencies (std::vector<float>& values)
{
    // The ratio is about 1.0471, so 100 steps span a factor of 100: value 0 is 100 Hz, value 50 is
    // 1000 Hz and value 99 is about 9550 Hz.
    const auto ratio = std::pow (100.0, 1.0 / 100.0);
    auto f = 100.0;
    for (auto& value : values)
    {
        value = (float) f;
        f *= ratio;
    }
}

/** A picture curve of `values` on `axis` in a box `boxWidth` wide: from x = 1
    through the points at 2 + i x boxWidth / n to boxWidth + 3. With
    `splitAtZero` a new sub-path starts wherever the values change sign. */
juce::Path createCurve (const std::vector<float>& values, const murl::DisplayAxis& axis, float boxWidth, bool splitAtZero)
{
    juce::Path curve;
    if (values.empty())
        return curve;

    // For 100 values in a box 28 wide the step is 0.28: the points run from x = 2 to 29.72,
    // between a flat lead-in from 1 and a flat run-out to 31.
    const auto step = boxWidth / (float) values.size();
    curve.startNewSubPath (1.0f, axis.valueToPixel (values.front()));
    auto previous = values.front();
    for (size_t i = 0; i < values.size(); ++i)
    {
        const juce::Point<float> point { 2.0f + (float) i * step, axis.valueToPixel (values[i]) };
        // Zero counts as positive. A jump from 3.1 to -3.1 starts a new sub-path and leaves a gap;
        // the first value is compared with itself, so it never splits.
        if (splitAtZero && (values[i] >= 0.0f) != (previous >= 0.0f))
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        previous = values[i];
    }
    curve.lineTo (boxWidth + 3.0f, axis.valueToPixel (values.back()));
    return curve;
}
} // namespace

FilterChooserEntry::FilterChooserEntry (murl::FilterFactory& factory, int index)
    : prototypeIndex (index)
{
    auto& prototype = factory.getPrototype (index);
    capabilities = prototype.getTypeCode();

    magnitudes.resize (numPoints);
    prototype.resetToDefaults();
    // The vector goes in holding frequencies and comes back holding the response at them, so it
    // must be filled before the call.
    fillFrequencies (magnitudes);
    prototype.getMagnitudeResponse (magnitudes);

    if ((capabilities & showsPhase) != 0)
    {
        phases.resize (numPoints);
        prototype.resetToDefaults();
        fillFrequencies (phases);

        const auto reciprocal = (float) (1.0 / prototype.sampleRate);
        // Each point starts as 1 + 0i, whose phase is 0. The frequencies become fractions of the
        // sample rate: 1000 Hz at 48000 Hz gives about 0.0208.
        std::vector<float> real ((size_t) numPoints, 1.0f), imaginary ((size_t) numPoints, 0.0f);
        for (auto& f : phases)
            f *= reciprocal;

        prototype.applyAnalogResponse (phases.data(), real.data(), imaginary.data(), numPoints);
        for (size_t j = 0; j < phases.size(); ++j)
            phases[j] = std::atan2 (imaginary[j], real[j]);
    }

    gainAxis.setRange (-12.0, 12.0);
    // atan2 yields values from -pi to pi, so 4.2 leaves a margin above and below the curve.
    phaseAxis.setRange (-4.2, 4.2);
    name = prototype.getName();
}

void FilterChooserEntry::resized()
{
    gainAxis.setPixelRange ((float) getHeight(), 0.0f);
    phaseAxis.setPixelRange ((float) getHeight(), 0.0f);
}

juce::Path FilterChooserEntry::createMagnitudePath (float boxWidth) const
{
    return createCurve (magnitudes, gainAxis, boxWidth, false);
}

juce::Path FilterChooserEntry::createPhasePath (float boxWidth) const
{
    return createCurve (phases, phaseAxis, boxWidth, true);
}

void FilterChooserEntry::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto text = murl::findSchemeColour (this, murl::ids::popuptext);

    if (highlighted)
    {
        g.setColour (murl::findSchemeColour (this, murl::ids::selectionlist));
        g.fillRoundedRectangle (2.0f, 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f), 5.0f);
    }

    auto c = std::min (w, 16.0f);
    if (! magnitudes.empty())
    {
        c = std::min (w, 32.0f);
        const juce::Rectangle<float> box { 2.0f, 2.0f, std::max (c - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f) };
        juce::Path boxOutline;
        boxOutline.addRoundedRectangle (box, 5.0f);

        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (boxOutline);

            const auto curve = createMagnitudePath (box.getWidth());
            auto area = curve;
            // In an entry 24 high and at least 32 wide the box covers x 2 to 30 and y 2 to 22. The
            // area closes through (31, 23) and (1, 23), outside the box, so the clip hides its
            // side and bottom edges.
            area.lineTo (box.getWidth() + 3.0f, box.getHeight() + 3.0f);
            area.lineTo (1.0f, box.getHeight() + 3.0f);
            area.closeSubPath();
            g.setColour (text.withAlpha ((juce::uint8) 64));
            g.fillPath (area);

            g.setColour (text);
            g.strokePath (curve, juce::PathStrokeType (0.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

            if ((capabilities & showsPhase) != 0)
            {
                juce::Path dashed;
                const float dashes[] = { 3.0f, 1.5f };
                const juce::PathStrokeType stroke (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
                // The result holds the outlines of the dashes, so it is filled, not stroked. The 2
                // is the length of the dash array.
                stroke.createDashedStroke (dashed, createPhasePath (box.getWidth()), dashes, 2);
                g.fillPath (dashed);
            }
        }

        // Drawn after the clip is restored, which would otherwise cut off the outer half of this
        // line.
        g.setColour (text);
        g.strokePath (boxOutline, juce::PathStrokeType (0.75f));
    }

    g.setColour (text);
    g.setFont (murl::lunokaFont15());
    g.drawText (name.toLowerCase(), juce::Rectangle<float> (c + 4.0f, 0.0f, w - c, h), juce::Justification::centredLeft, false);
}

namespace murl
{
FilterChooser::FilterChooser (FilterFactory& factory, FilterChooserListener* listenerToUse)
{
    const auto& rows = factory.getRows();
    int bottom = 0;

    for (int i = 0; i < factory.getNumPrototypes(); ++i)
    {
        // A negative row keeps the prototype out of the panel, so an entry's index in `entries`
        // can differ from its prototypeIndex.
        const auto row = rows[(size_t) i];
        if (row < 0)
            continue;

        auto* entry = entries.add (new FilterChooserEntry (factory, i));
        // Row 0 covers y 18 to 42, below the title, and row 2 covers 66 to 90. Rows may come in
        // any order, hence the maximum for `bottom`.
        entry->setBounds (3, 24 * row + 18, 134, 24);
        bottom = std::max (bottom, entry->getBottom());
        addAndMakeVisible (entry);
    }

    setBounds (0, 0, 140, bottom + 3);
    setOpaque (false);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    listener = listenerToUse;
}

FilterChooser::~FilterChooser()
{
    // The desktop holds a plain pointer to this listener and would go on calling it after
    // deletion.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    while (! entries.isEmpty())
        entries.removeLast();
}

int FilterChooser::getEntryIndexAt (juce::Point<int> position) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->getBoundsInParent().contains (position))
            return i;
    return -1;
}

int FilterChooser::getEntryIndexAtPointer (const juce::MouseEvent& event) const
{
    // The event's own screen position: the events come from every component
    // of the desktop, and the pointer the window system reports may already
    // have moved on.
    return getEntryIndexAt (getLocalPoint (nullptr, event.getScreenPosition()).toInt());
}

void FilterChooser::mouseMove (const juce::MouseEvent& event)
{
    const auto hit = getEntryIndexAtPointer (event);
    for (int i = 0; i < entries.size(); ++i)
    {
        // A hit of -1 matches no entry, so moving off the entries clears the highlight.
        entries[i]->highlighted = i == hit;
        entries[i]->repaint();
    }
}

void FilterChooser::mouseDrag (const juce::MouseEvent& event)
{
    // While a button is held JUCE sends drags in place of moves; forwarding them keeps the
    // highlight under the pointer.
    mouseMove (event);
}

void FilterChooser::mouseUp (const juce::MouseEvent& event)
{
    const auto hit = getEntryIndexAtPointer (event);
    // The listener receives a reference to the entry's own field, valid only while that entry
    // lives. The call comes last, so nothing of the panel is used after it.
    if (hit >= 0 && listener != nullptr)
        listener->filterChosen (entries[hit]->prototypeIndex);
}

void FilterChooser::paint (juce::Graphics& g)
{
    // The outline is 0.83 thick and centred on its path, so an inset of half that keeps it inside:
    // at width 140 the path ends at 139.585 and the line at 140.
    const auto w = std::max ((float) getWidth() - 0.83f, 0.0f);
    const auto h = std::max ((float) getHeight() - 0.83f, 0.0f);
    const auto text = findSchemeColour (this, ids::popuptext);

    g.setColour (findSchemeColour (this, ids::popupbackground));
    g.fillRoundedRectangle (0.415f, 0.415f, w, h, 4.0f);
    g.setColour (text.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (0.415f, 0.415f, w, h, 4.0f, 0.83f);

    g.setColour (text);
    g.setFont (lunokaFont13().withExtraKerningFactor (0.03f));
    g.drawText ("ADD FILTER BAND", juce::Rectangle<int> (5, 2, (int) w - 5, 15), juce::Justification::left, false);
}
} // namespace murl
