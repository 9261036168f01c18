/*
 * Holds a map from colour id to colour, filled with a built-in palette on construction and
 * overlaid by scheme files. A load turns the scheme name into a file inside the scheme folder,
 * reads and parses it completely, and then hands the root element to applySchemeXml, which writes
 * the entries through setColour. Since parsing comes first, a file that fails to parse leaves the
 * map as it was. createXml goes the other way and writes the map as plain red, green, blue and
 * alpha bytes.
 */
#include "ColorScheme.h"

#include "ColourAlpha.h"
#include "OkhslColour.h"
#include "platform/UntrustedFiles.h"
#include "state/Identifiers.h"

namespace murl
{
namespace
{
    /** A scheme file's integer: leading blanks skipped, an optional sign and the
        digits up to the first other character; no digits (or no attribute) give 0. */
    int readSchemeInt (const juce::XmlElement& entry, const juce::Identifier& attribute)
    {
        auto text = entry.getStringAttribute (attribute).getCharPointer().findEndOfWhitespace();
        const bool negative = *text == '-';

        // One sign at most is skipped, so "--5" stops at the second sign and gives 0, while
        // "-12abc" gives -12.
        if (negative || *text == '+')
            ++text;

        // Unsigned arithmetic makes overflow well defined: "4294967297", which is 2^32 + 1, ends
        // up as 1.
        juce::uint32 value = 0; // wraps like the low bits the colour keeps

        while (text.isDigit())
            value = value * 10u + (juce::uint32) (text.getAndAdvance() - '0');

        return (int) (negative ? 0u - value : value);
    }
} // namespace

// Registers the whole palette up front, so lookups work without a scheme file and a file may list
// just the ids it changes.
ColorScheme::ColorScheme (const juce::File& schemeFolder) : folder (schemeFolder)
{
    using namespace ids;

    const auto green = juce::Colour (0xff008000);
    const auto grey = 0xff808080u, black = 0xff000000u, white = 0xffffffffu;

    setColour (backgroundbottommost.toString(), juce::Colour (0xff808080));
    setColour (backgroundbottom.toString(),     juce::Colour (0xff9e9e9e));
    setColour (backgroundmiddle.toString(),     juce::Colour (0xffbebebe));
    setColour (backgroundtop.toString(),        juce::Colour (0xffdcdcdc));
    setColour (backgroundtopmost.toString(),    juce::Colour (0xffffffff));
    setColour (textmain.toString(),             juce::Colour (0xff141414));
    setColour (texttitle.toString(),            juce::Colour (0xff202020));
    setColour (buttoncontent.toString(),        juce::Colour (0xff141414));
    setColour (dispbackground.toString(),       juce::Colour (0xffffffff));
    // withAlphaFraction replaces the alpha byte: 0.6667 x 255 rounds to 170, giving 0xaa000000.
    setColour (dispruler.toString(),            withAlphaFraction (juce::Colour (black), 0.6667f));
    setColour (dispsignal.toString(),           juce::Colour (0xffff0000));
    setColour (disphinttext.toString(),         juce::Colours::orange);
    setColour (invaliddata.toString(),          juce::Colour (0xffdc2828));
    setColour (handle.toString(),               juce::Colour (0xff000000));
    // 0.1 x 255 is 25.5, a half that rounds to the even 26.
    setColour (bandwidthfill.toString(),        withAlphaFraction (green, 0.1f));
    setColour (bandwithfilldisabled.toString(), withAlphaFraction (juce::Colour (black), 0.05f));
    setColour (scrollbarrail.toString(),        juce::Colour (0xffc8c8c8));
    setColour (scrollbarhandle.toString(),      juce::Colour (0xff404040));
    setColour (scrollbarhandleselected.toString(), juce::Colour (0xffc86400));
    setColour (scrollbarinternal.toString(),    withAlphaFraction (juce::Colour (black), 0.25f));
    setColour (mouseguidebackground.toString(), withAlphaFraction (juce::Colour (white), 0.75f));
    setColour (mouseguideforeground.toString(), juce::Colour (0xffc8281e));
    setColour (dispzebrastripe.toString(),      withAlphaFraction (juce::Colour (grey), 0.05f));
    // The selection and its glow share one Okhsl colour and differ in alpha alone: 255 is opaque,
    // 89 about 35 percent.
    addOkhslColour (selectionmain.toString(), 68, 100, 76, 255);
    addOkhslColour (selectionglow.toString(), 68, 100, 76, 89);
    setColour (selectiondisabled.toString(),    juce::Colour (0xff808080));
    setColour (selectionlist.toString(),        green.interpolatedWith (juce::Colours::white, 0.5f));
    setColour (calloutoutline.toString(),       withAlphaFraction (juce::Colour (black), 0.25f));
    setColour (sliderhandlearea.toString(),     withAlphaFraction (juce::Colour (black), 0.2f));
    setColour (displaydragrect.toString(),      withAlphaFraction (juce::Colour (white), 0.4f));
    setColour (displaydragrectframe.toString(), withAlphaFraction (juce::Colour (black), 0.4f));
    setColour (popupbackground.toString(),      juce::Colour (0xffffffff));
    setColour (popuptext.toString(),            juce::Colour (0xff000000));
    setColour (presettext.toString(),           juce::Colour (0xff000000));
    setColour (presetbackground.toString(),     juce::Colour (0xffffffff));
    setColour (tooltiptext.toString(),          juce::Colour (0xff000000));
    setColour (tooltipbackground.toString(),    juce::Colour (0xffffe8be));
    setColour (thresholdflag.toString(),        juce::Colour (0xff000000));
    setColour (thresholdtext.toString(),        juce::Colour (0xffffffff));
    setColour (xfadearea.toString(),            withAlphaFraction (juce::Colour (grey), 0.1f));
    setColour (dynamiclevellines.toString(),    juce::Colour (0xff555555));
    // Alpha is written straight into the top byte here: 0xaf is 175 of 255.
    setColour (outsidethresholdarea.toString(), juce::Colour (0xaf8c8c8c));
    setColour (hysteresisarea.toString(),       withAlphaFraction (juce::Colour (grey), 0.5f));
    setColour (hysteresistext.toString(),       withAlphaFraction (juce::Colour (black), 0.4f));
    setColour (triggerfill.toString(),          withAlphaFraction (juce::Colour (0xffff0000u), 0.1f));
    setColour (waveformfill.toString(),         withAlphaFraction (juce::Colour (0xffff0000u), 0.6f));
    setColour (waveformfillinactive.toString(), juce::Colour (0xff969696));
    setColour (waveformbackgroundinactive.toString(), juce::Colour (0xaf8c8c8c));
    setColour (waveformfadefill.toString(),     withAlphaFraction (green, 0.2f));
    setColour (fftpre.toString(),               juce::Colour (0xff0000ff));
    setColour (fftpost.toString(),              juce::Colour (0xffff0000));
    setColour (triggersignal.toString(),        juce::Colour (0xffff0000));
    setColour (filtersum.toString(),            juce::Colour (0xff008000));
}

void ColorScheme::setColour (const juce::String& id, juce::Colour colour)
{
    // Inserts or overwrites, so the last call for an id wins. Loading relies on this to override
    // the palette.
    colours[id] = colour;
}

void ColorScheme::addOkhslColour (const juce::String& id, int hueDegrees, int saturationPercent, int lightnessPercent, int alpha)
{
    // The casts come before the divisions because integer division would turn 68 / 360 into 0
    // instead of about 0.189.
    setColour (id, colourFromOkhsl ((float) hueDegrees / 360.0f, (float) saturationPercent / 100.0f,
                                    (float) lightnessPercent / 100.0f, (float) alpha / 255.0f));
}

// An id that is present wins even when its colour is transparent; the fallback is for absent ids.
// Using find instead of operator[] keeps a lookup from inserting entries.
juce::Colour ColorScheme::getColour (const juce::String& id, const juce::String& fallbackId) const
{
    if (const auto found = colours.find (id); found != colours.end())
        return found->second;

    if (fallbackId.isNotEmpty())
        if (const auto found = colours.find (fallbackId); found != colours.end())
            return found->second;

    return juce::Colour (0x00000000);
}

juce::File ColorScheme::getSchemeFile (const juce::File& folder, const juce::String& schemeName)
{
    // The name is checked before getChildFile sees it, because that call resolves parent steps and
    // would leave the folder. The test for ".." looks at the whole text, so "a..b" is refused too.
    if (folder == juce::File() || schemeName.isEmpty() || schemeName.containsAnyOf ("/\\") || schemeName.contains (".."))
        return {};

    // Replacing the extension means names that differ only after their last dot share a file:
    // "my.a" and "my.b" both read my.xml.
    return folder.getChildFile (schemeName).withFileExtension ("xml");
}

std::unique_ptr<juce::XmlElement> ColorScheme::createXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("colorscheme");

    // Entries defined through Okhsl are written as their final bytes. Having no ok_h attribute,
    // they take the byte branch of applySchemeXml on the way back and are not converted a second
    // time.
    for (const auto& [id, colour] : colours)
    {
        auto* entry = root->createNewChildElement ("color");
        entry->setAttribute (ids::id, id);
        entry->setAttribute (ids::r, (int) colour.getRed());
        entry->setAttribute (ids::g, (int) colour.getGreen());
        entry->setAttribute (ids::b, (int) colour.getBlue());
        entry->setAttribute (ids::a, (int) colour.getAlpha());
    }

    return root;
}

// Entries land on top of what the map holds now, not on a restored palette: ids set by an earlier
// load and not listed in the new file keep their colours.
bool ColorScheme::load (const juce::String& schemeName)
{
    // The name comes from a stored state, so the file is read like any other
    // file outside input names: a pipe, a device or a huge file is not found.
    juce::MemoryBlock data;

    if (! readUntrustedFile (getSchemeFile (folder, schemeName), maxSettingsFileBytes, data))
        return false;

    const auto document = parseUntrustedXml (data.toString());
    // The null test has to come first, since a failed parse leaves nothing to dereference.
    return document != nullptr && applySchemeXml (*document);
}

bool ColorScheme::applySchemeXml (const juce::XmlElement& root)
{
    bool anyEntry = false;

    for (const auto* entry : root.getChildIterator())
    {
        anyEntry = true;
        const auto id = entry->getStringAttribute (ids::id);
        // A missing alpha attribute reads as 0, so an entry without one becomes fully transparent.
        const auto alpha = readSchemeInt (*entry, ids::a);

        // The presence of ok_h alone picks the Okhsl branch, even if r, g and b are there as well.
        // A missing ok_s or ok_l then counts as 0.
        if (entry->hasAttribute (ids::ok_h.toString()))
        {
            setColour (id, colourFromOkhsl ((float) readSchemeInt (*entry, ids::ok_h) * (1.0f / 360.0f),
                                            (float) readSchemeInt (*entry, ids::ok_s) * 0.01f,
                                            (float) readSchemeInt (*entry, ids::ok_l) * 0.01f,
                                            (float) alpha * (1.0f / 255.0f)));
        }
        else
        {
            // Out-of-range channels wrap instead of clamping: 300 keeps its low byte 44, 256
            // becomes 0 and -1 becomes 255.
            const auto lowByte = [] (int value) { return (juce::uint8) (value & 0xff); };
            setColour (id, juce::Colour (lowByte (readSchemeInt (*entry, ids::r)), lowByte (readSchemeInt (*entry, ids::g)),
                                         lowByte (readSchemeInt (*entry, ids::b)), lowByte (alpha)));
        }
    }

    return anyEntry;
}
} // namespace murl
