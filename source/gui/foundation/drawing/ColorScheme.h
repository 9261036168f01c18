#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

namespace murl
{
/** The colours of one open editor, by colour id ("dispbackground",
    "selectionmain", ...).

    It starts from the built-in palette (the scheme "Bright"); loading a scheme
    file then overrides the ids the file lists and adds the ones it does not
    know. Every other scheme name, "Dark" included, is that palette overridden
    by the file of its name in the scheme folder. Message thread only.
*/
class ColorScheme
{
public:
    /** Registers the built-in palette. `schemeFolder` is the folder the scheme
        files live in; a non-existent or empty path means no scheme loads. */
    explicit ColorScheme (const juce::File& schemeFolder);

    /** Sets (or replaces) the colour of an id. */
    void setColour (const juce::String& id, juce::Colour colour);

    /** Sets an id's colour from Okhsl: hue in degrees, saturation and lightness
        in percent, alpha 0 to 255. */
    void addOkhslColour (const juce::String& id, int hueDegrees, int saturationPercent, int lightnessPercent, int alpha);

    /** The colour of `id`; else, when `fallbackId` is not empty, that of
        `fallbackId`; else transparent black. Adds nothing. */
    juce::Colour getColour (const juce::String& id, const juce::String& fallbackId = {}) const;

    /** True when the scheme holds a colour for the id. */
    bool hasColour (const juce::String& id) const   { return colours.count (id) > 0; }

    /** Reads the scheme file of that name (see getSchemeFile) and applies its
        entries in document order. True when the document's root had at least
        one child element. A missing, unreadable or malformed file, and one
        that is no regular file (a pipe, a device) or is over 1 MB, changes nothing. */
    bool load (const juce::String& schemeName);

    /** Applies the entries of a parsed scheme document (every child element of
        the root, whatever its name); true when there was at least one. */
    bool applySchemeXml (const juce::XmlElement& root);

    /** The file of a scheme: the child of `folder` named after the scheme with
        its extension set to "xml" ("my.scheme" reads my.xml). The name is a
        settings value, so only a plain name is accepted: an empty name, one
        holding a path separator or "..", or an empty or relative folder gives
        no file (juce::File()). */
    static juce::File getSchemeFile (const juce::File& folder, const juce::String& schemeName);

    /** The scheme as a scheme document: a "colorscheme" root with one "color"
        element (id, r, g, b, a) per id, in id order; applySchemeXml reads it
        back to the same colours. The shipped scheme files are written with it. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    const juce::File& getFolder() const noexcept   { return folder; }

private:
    juce::File folder;
    std::map<juce::String, juce::Colour> colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorScheme)
};
} // namespace murl
