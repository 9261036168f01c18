/*
 * Checks the conversion from Okhsl to RGB and the table of named colours that a scheme keeps. The
 * conversion is called directly with fractions of one. The palette tests build a scheme on an
 * empty folder path, which leaves just the built-in colours, and the file tests write XML into a
 * temporary folder, load it by name and look the colours up. A load that is refused must return
 * false and leave the palette's colour in place.
 */
#include "gui/foundation/drawing/ColorScheme.h"
#include "gui/foundation/drawing/OkhslColour.h"
#include "support/TemporarySchemeFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using murl::ColorScheme;
using murl::colourFromOkhsl;

// Packs a colour as 0xAARRGGBB, so that one comparison covers the alpha as well as the three
// channels.
juce::uint32 argb (juce::Colour c)   { return c.getARGB(); }

//==============================================================================
TEST (OkhslColour, ConvertsThePaletteOrange)
{
    // Hue is a fraction of a turn, so 68 degrees goes in as 68 / 360. The result, 255, 165, 42, is
    // the 0xffffa52a that later tests expect from the same colour in degrees and percent.
    const auto c = colourFromOkhsl (68.0f / 360.0f, 1.0f, 0.76f, 1.0f);
    EXPECT_EQ (c.getRed(), 255);
    EXPECT_EQ (c.getGreen(), 165);
    EXPECT_EQ (c.getBlue(), 42);
    EXPECT_EQ (c.getAlpha(), 255);
}

TEST (OkhslColour, LightnessEndsAreWhiteAndBlackWhateverHueAndSaturation)
{
    // At either end of the lightness range no room is left for chroma, so all twelve pairs must
    // give exact white or black, without a stray tint from rounding.
    for (const auto hue : { 0.0f, 0.19f, 0.5f, 0.83f })
        for (const auto saturation : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (hue) + " " + juce::String (saturation));
            EXPECT_EQ (argb (colourFromOkhsl (hue, saturation, 1.0f, 1.0f)), 0xffffffffu);
            EXPECT_EQ (argb (colourFromOkhsl (hue, saturation, 0.0f, 1.0f)), 0xff000000u);
        }
}

TEST (OkhslColour, HueWrapsAtOneTurn)
{
    // The usual Okhsl formula treats saturation in two pieces that meet at 0.8, so these values
    // lie below, at and above the join.
    for (const auto saturation : { 0.3f, 0.8f, 1.0f })
        for (const auto lightness : { 0.2f, 0.5f, 0.9f })
            EXPECT_EQ (argb (colourFromOkhsl (0.0f, saturation, lightness, 1.0f)),
                       argb (colourFromOkhsl (1.0f, saturation, lightness, 1.0f)))
                << saturation << " " << lightness;
}

TEST (OkhslColour, ZeroSaturationIsGreyAndHuesDiffer)
{
    const auto grey = colourFromOkhsl (0.3f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getGreen(), grey.getBlue());

    // Red, green and blue regions of the cusp polynomial each give their own dominant channel.
    const auto red = colourFromOkhsl (29.0f / 360.0f, 1.0f, 0.6f, 1.0f);
    // The hues, in degrees, lie close to the sRGB primaries. Only the order of two channels is
    // compared, so small changes in rounding do not matter.
    const auto green = colourFromOkhsl (142.0f / 360.0f, 1.0f, 0.6f, 1.0f);
    const auto blue = colourFromOkhsl (264.0f / 360.0f, 1.0f, 0.6f, 1.0f);
    EXPECT_GT (red.getRed(), red.getBlue());
    EXPECT_GT (green.getGreen(), green.getRed());
    EXPECT_GT (blue.getBlue(), blue.getGreen());
}

TEST (OkhslColour, AlphaIsClampedIntoAByte)
{
    struct Case { float alpha; int expected; };
    // 89 / 255 must come back as exactly 89, and values outside 0 to 1 stop at the nearer end
    // instead of wrapping.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 89.0f / 255.0f, 89 }, Case { 1.0f, 255 }, Case { 2.0f, 255 }, Case { -1.0f, 0 } })
        EXPECT_EQ (colourFromOkhsl (0.2f, 0.5f, 0.5f, c.alpha).getAlpha(), c.expected) << c.alpha;
}

//==============================================================================
TEST (ColorSchemePalette, HoldsTheBuiltInColours)
{
    const ColorScheme scheme { juce::File() };

    struct Case { const char* id; juce::uint32 expected; };
    // The top byte is the alpha: selectionmain and selectionglow share the RGB value ffa52a and
    // differ only in 0xff against 0x59, which is 89 of 255.
    const Case cases[] = { { "selectionlist", 0xff7fbf7f },     { "tooltipbackground", 0xffffe8be },
                           { "selectionmain", 0xffffa52a },     { "selectionglow", 0x59ffa52a },
                           { "dispruler", 0xaa000000 },         { "bandwidthfill", 0x1a008000 },
                           { "bandwithfilldisabled", 0x0d000000 }, { "scrollbarinternal", 0x40000000 },
                           { "mouseguidebackground", 0xbfffffff }, { "dispzebrastripe", 0x0d808080 },
                           { "hysteresisarea", 0x80808080 },    { "waveformfill", 0x99ff0000 },
                           { "waveformfadefill", 0x33008000 },  { "outsidethresholdarea", 0xaf8c8c8c },
                           { "backgroundbottommost", 0xff808080 }, { "filtersum", 0xff008000 } };

    for (const auto& c : cases)
        EXPECT_EQ (argb (scheme.getColour (c.id)), c.expected) << c.id;
}

TEST (ColorSchemePalette, LookupFallsBackThenGivesTransparentBlack)
{
    ColorScheme scheme { juce::File() };

    EXPECT_EQ (argb (scheme.getColour ("nosuchcolour")), 0x00000000u);
    // The second id counts only when the first is unknown: here it supplies textmain's colour,
    // while two lines below textmain is found first and dispsignal is ignored.
    EXPECT_EQ (argb (scheme.getColour ("nosuchcolour", "textmain")), 0xff141414u);
    EXPECT_EQ (argb (scheme.getColour ("nosuchcolour", "neitherthis")), 0x00000000u);
    EXPECT_EQ (argb (scheme.getColour ("textmain", "dispsignal")), 0xff141414u);
    EXPECT_FALSE (scheme.hasColour ("nosuchcolour")) << "a lookup adds no entry";

    scheme.setColour ("triggermarker", juce::Colour (0x12345678));
    EXPECT_EQ (argb (scheme.getColour ("triggermarker")), 0x12345678u);
    // Unlike the conversion function, this takes degrees, percent and an alpha of 0 to 255. It
    // replaces the colour set just above, despite being called add.
    scheme.addOkhslColour ("triggermarker", 68, 100, 76, 255);
    EXPECT_EQ (argb (scheme.getColour ("triggermarker")), 0xffffa52au);
}

//==============================================================================
class ColorSchemeFile : public ::testing::Test
{
protected:
    // Must stay above the scheme: members are built in order of declaration, and the scheme takes
    // its folder from this one.
    drumvex3::test::TemporarySchemeFolder schemes;
    ColorScheme scheme { schemes.getFolder() };
};

TEST_F (ColorSchemeFile, EntriesOverrideAndAddColoursInDocumentOrder)
{
    // Odd values do not make the load fail. For invaliddata, 300 keeps 300 - 256 = 44 (0x2c), -1
    // becomes 0xff and 256 becomes 0, giving 0x802cff00. For brandnew, " 12abc" reads as 12, "+7"
    // as 7 and "x" as 0, giving 0xff0c0700.
    ASSERT_TRUE (schemes.writeScheme ("Dark.xml", {
        R"(id="dispbackground" r="10" g="20" b="30")",                          // no "a": transparent
        R"(id="textmain" r="1" g="2" b="3" a="255")",
        R"(id="textmain" r="4" g="5" b="6" a="255")",                           // later entry wins
        R"(id="selectionmain" ok_h="68" ok_s="100" ok_l="76" a="255" r="1" g="1" b="1")", // Okhsl beats rgb
        R"(id="invaliddata" r="300" g="-1" b="256" a="128")",                   // low 8 bits
        R"(id="brandnew" r=" 12abc" g="+7" b="x" a="255")",                     // lenient integers
        R"(r="9" g="9" b="9" a="9")" }));                                        // no id: the empty id

    EXPECT_TRUE (scheme.load ("Dark"));

    EXPECT_EQ (argb (scheme.getColour ("dispbackground")), 0x000a141eu);
    EXPECT_EQ (argb (scheme.getColour ("textmain")), 0xff040506u);
    EXPECT_EQ (argb (scheme.getColour ("selectionmain")), 0xffffa52au);
    EXPECT_EQ (argb (scheme.getColour ("invaliddata")), 0x802cff00u);
    EXPECT_EQ (argb (scheme.getColour ("brandnew")), 0xff0c0700u);
    EXPECT_EQ (argb (scheme.getColour ("")), 0x09090909u);
    EXPECT_EQ (argb (scheme.getColour ("selectionlist")), 0xff7fbf7fu) << "ids the file does not name keep the palette";
}

TEST_F (ColorSchemeFile, OkhslAlphaIsClampedWhileRgbAlphaWraps)
{
    // The same alpha of 300 ends differently by kind of entry: the Okhsl one stops at 255, the RGB
    // one keeps 300 - 256 = 44, which is 0x2c.
    ASSERT_TRUE (schemes.writeScheme ("A.xml", { R"(id="x" ok_h="0" ok_s="0" ok_l="100" a="300")",
                                                 R"(id="y" r="0" g="0" b="0" a="300")" }));
    scheme.load ("A");
    EXPECT_EQ (argb (scheme.getColour ("x")), 0xffffffffu);
    EXPECT_EQ (argb (scheme.getColour ("y")), 0x2c000000u);
}

TEST_F (ColorSchemeFile, NameChoosesTheXmlFileAndRefusesPaths)
{
    const auto folder = schemes.getFolder();

    struct Case { const char* name; juce::File expected; };
    // What follows the dot in a name gives way to "xml", so "my.scheme" means my.xml. Both kinds
    // of slash are refused, whatever the platform's own separator. An absolute path needs refusing
    // too, because JUCE's getChildFile would return it as it stands, outside the folder.
    const Case cases[] = { { "Dark", folder.getChildFile ("Dark.xml") },
                           { "my.scheme", folder.getChildFile ("my.xml") },
                           { "Bright", folder.getChildFile ("Bright.xml") },
                           { "../x", juce::File() },
                           { "..", juce::File() },
                           { "sub/x", juce::File() },
                           { "sub\\x", juce::File() },
                           { "/etc/passwd", juce::File() },
                           { "", juce::File() } };

    for (const auto& c : cases)
        EXPECT_EQ (ColorScheme::getSchemeFile (folder, c.name), c.expected) << c.name;

    EXPECT_EQ (ColorScheme::getSchemeFile (juce::File(), "Dark"), juce::File()) << "no scheme folder, no file";
}

TEST_F (ColorSchemeFile, OnlyPlainNamesLoad)
{
    ASSERT_TRUE (schemes.writeScheme ("my.xml", { R"(id="textmain" r="1" g="1" b="1" a="255")" }));
    // A well-formed scheme really exists one level up, so the refusal below cannot come from a
    // missing file. Its colour differs from the palette's and from my.xml's, which would show
    // where a wrong value came from.
    ASSERT_TRUE (schemes.getFolder().getParentDirectory().getChildFile ("x.xml")
                     .replaceWithText (R"(<colorscheme><color id="textmain" r="2" g="2" b="2" a="255"/></colorscheme>)"));

    EXPECT_FALSE (scheme.load ("../x"));
    EXPECT_EQ (argb (scheme.getColour ("textmain")), 0xff141414u) << "a file outside the scheme folder is never read";

    EXPECT_TRUE (scheme.load ("my.scheme"));
    EXPECT_EQ (argb (scheme.getColour ("textmain")), 0xff010101u);
}

TEST_F (ColorSchemeFile, MissingOrBrokenFilesLeaveThePalette)
{
    ASSERT_TRUE (schemes.writeFile ("Broken.xml", "<colorscheme><color id=\"textmain\" r=\"1\""));
    // Well-formed XML without a single colour still counts as a failed load.
    ASSERT_TRUE (schemes.writeFile ("Empty.xml", "<colorscheme/>"));
    ASSERT_TRUE (schemes.getFolder().getChildFile ("Folder.xml").createDirectory());
    // Opening a pipe would block and a device would never end: both are "missing".
    ASSERT_EQ (::mkfifo (schemes.getFolder().getChildFile ("Pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (schemes.getFolder().getChildFile ("Zero.xml"), true));

    // The content is valid and sets textmain; the 1,048,576 spaces alone push it past the size
    // limit. If it were read, textmain would turn to 0xff010101.
    juce::String huge ("<colorscheme><color id=\"textmain\" r=\"1\" g=\"1\" b=\"1\" a=\"255\"/>");
    huge << juce::String::repeatedString (" ", 1 << 20) << "</colorscheme>";
    ASSERT_TRUE (schemes.writeFile ("Huge.xml", huge));

    // One scheme goes through all the names, so a change left behind by any failed load would
    // show.
    for (const auto* name : { "Missing", "Broken", "Empty", "Folder", "Pipe", "Zero", "Huge" })
    {
        EXPECT_FALSE (scheme.load (name)) << name;
        EXPECT_EQ (argb (scheme.getColour ("textmain")), 0xff141414u) << name;
    }

    ColorScheme withoutFolder { juce::File() };
    EXPECT_FALSE (withoutFolder.load ("Dark"));
}

TEST_F (ColorSchemeFile, ADeeplyNestedFileUnderTheSizeLimitLeavesThePalette)
{
    // 140k nested elements in 980 KB: JUCE's parser would recurse that deep.
    constexpr int depth = 140000;
    // Each level takes 7 bytes, so 140,000 levels and the root tags make 980,027 bytes, below the
    // limit of 1,048,576. The size check therefore cannot be what stops this file.
    const auto deep = "<colorscheme>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
                    + "</colorscheme>";
    ASSERT_LT (deep.getNumBytesAsUTF8(), (size_t) 1 << 20);
    ASSERT_TRUE (schemes.writeFile ("Deep.xml", deep));

    // Returning at all is part of the test, since recursion this deep could exhaust the stack.
    EXPECT_FALSE (scheme.load ("Deep"));
    EXPECT_EQ (argb (scheme.getColour ("textmain")), 0xff141414u);
}
} // namespace
