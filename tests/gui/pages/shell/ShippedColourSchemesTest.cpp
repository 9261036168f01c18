/*
 * Checks the colour schemes Bright and Dark that come with the repository against the palette
 * built into the editor. Bright has to equal that palette, while Dark has to define the same ids
 * with colours that keep text readable on its backgrounds. The last test installs Dark for a new
 * editor and writes a picture of each page; it checks that the pictures are valid and 800 wide,
 * but leaves their look to a person.
 */
#include "support/BuildPaths.h"
#include "support/ProductEditorFixture.h"

#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/SoundEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/TriggerDisplayData.h"

#include <cmath>
#include <utility>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** The repository's scheme files, the ones scripts/setup.sh installs. */
juce::File shippedScheme (const juce::String& name)
{
    return drumvex3::test::shippedSchemesFolder().getChildFile (name + ".xml");
}

/** WCAG relative luminance of an opaque colour. */
double luminance (juce::Colour c)
{
    // Turns an sRGB byte into linear light. The curve is straight near black: 10 / 255 = 0.0392
    // still takes the linear branch, 11 takes the power. 0 gives 0 and 255 gives 1.
    const auto channel = [] (juce::uint8 value)
    {
        const auto v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has a luminance of 1.
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

/** The contrast ratio of a text colour, blended as drawn, over its background. */
double contrast (juce::Colour text, juce::Colour background)
{
    // Luminance needs opaque colours, so a translucent background is laid over black first and the
    // text is then blended onto the result.
    const auto opaqueBackground = juce::Colours::black.overlaidWith (background);
    const auto a = luminance (opaqueBackground.overlaidWith (text)), b = luminance (opaqueBackground);
    // The lighter one goes on top, so the order of the two doesn't matter. Black on white gives
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

/** Every text colour the scheme defines with the backgrounds it is drawn on. */
const std::vector<std::pair<const char*, const char*>> textPairs {
    { "textmain", "backgroundbottommost" }, { "textmain", "backgroundbottom" }, { "textmain", "backgroundmiddle" },
    { "textmain", "backgroundtop" }, { "textmain", "backgroundtopmost" }, { "textmain", "dispbackground" },
    { "texttitle", "backgroundmiddle" }, { "texttitle", "backgroundtop" },
    { "buttoncontent", "backgroundbottom" }, { "buttoncontent", "backgroundmiddle" }, { "buttoncontent", "backgroundtop" },
    { "buttoncontent", "backgroundtopmost" }, { "buttoncontent", "selectionmain" }, { "buttoncontent", "selectiondisabled" },
    { "popuptext", "popupbackground" }, { "popuptext", "selectionlist" }, { "presettext", "presetbackground" },
    { "tooltiptext", "tooltipbackground" }, { "thresholdtext", "thresholdflag" }, { "disphinttext", "dispbackground" },
    { "hysteresistext", "dispbackground" }, { "invaliddata", "backgroundtop" }, { "invaliddata", "dispbackground" },
};
} // namespace

using ShippedColourSchemesTest = ProductEditorTest;

TEST_F (ShippedColourSchemesTest, BrightIsTheBuiltInPaletteAndReadsBackToIt)
{
    // The product's own palette, its colours included, as the writer saves it.
    const auto builtIn = editor->getColourScheme().createXml();
    // Null when the file is missing or isn't valid XML; the check below treats that like a
    // difference.
    const auto shipped = juce::parseXML (shippedScheme ("Bright"));
    if (shipped == nullptr || ! shipped->isEquivalentTo (builtIn.get(), false))
    {
        // The current palette is written out so that it can be compared with the shipped file or
        // take its place.
        const auto fresh = testOutputFolder().getChildFile ("Bright.xml");
        builtIn->writeTo (fresh);
        ADD_FAILURE() << "resources/ColorSchemes/Bright.xml differs from the built-in palette; the current one is "
                      << fresh.getFullPathName();
        // ADD_FAILURE doesn't end the test, and the rest dereferences `shipped`, which may be null
        // here.
        return;
    }

    // Loaded over a scheme whose every colour is wrong, it gives the palette back.
    murl::ColorScheme scheme { juce::File() };
    // An id the shipped file failed to set would keep this colour and show up in the final
    // comparison.
    for (const auto* entry : builtIn->getChildIterator())
        scheme.setColour (entry->getStringAttribute (ids::id), juce::Colour (0x01020304));
    ASSERT_TRUE (scheme.applySchemeXml (*shipped));
    EXPECT_TRUE (scheme.createXml()->isEquivalentTo (builtIn.get(), false));
}

TEST_F (ShippedColourSchemesTest, DarkSetsEveryColourAndEveryTextIsReadable)
{
    const auto dark = juce::parseXML (shippedScheme ("Dark"));
    ASSERT_NE (dark, nullptr);

    juce::StringArray darkIds;
    for (const auto* entry : dark->getChildIterator())
        darkIds.add (entry->getStringAttribute (ids::id));
    const auto builtIn = editor->getColourScheme().createXml();
    for (const auto* entry : builtIn->getChildIterator())
        EXPECT_TRUE (darkIds.contains (entry->getStringAttribute (ids::id))) << entry->getStringAttribute (ids::id);
    // Together with the loop above, equal counts mean that Dark has neither an extra id nor a
    // repeated one.
    EXPECT_EQ (darkIds.size(), builtIn->getNumChildElements()) << "no unknown ids";

    murl::ColorScheme scheme { juce::File() };
    ASSERT_TRUE (scheme.applySchemeXml (*dark));
    for (const auto& [text, background] : textPairs)
    {
        // Fatal, so that no contrast is worked out for a colour the scheme doesn't define.
        ASSERT_TRUE (scheme.hasColour (text) && scheme.hasColour (background)) << text << " " << background;
        // 4.5 is the WCAG AA minimum for text of normal size.
        EXPECT_GE (contrast (scheme.getColour (text), scheme.getColour (background)), 4.5) << text << " on " << background;
    }
}

// Pictures for a person to look at: every page of the editor in the Dark scheme.
TEST_F (ShippedColourSchemesTest, PicturesOfEveryPageInDark)
{
    // The file has to be in the scheme folder before an editor looks for a scheme of that name.
    ASSERT_TRUE (shippedScheme ("Dark").copyFileTo (schemes.getFolder().getChildFile ("Dark.xml")));
    processor->getGlobalParamsTree().setProperty (ids::guicolorscheme, "Dark", nullptr);
    // Destroys the old editor before the new one is built; assigning alone would have both alive
    // for a moment on the same processor.
    editor.reset();
    editor = std::make_unique<Drumvex3GUI> (*processor);
    // Makes sure Dark is really in use, or the pictures would show another palette under its name.
    ASSERT_EQ (editor->getSchemeColour (ids::backgroundtop).getARGB(), 0xff2c3138u);

    const auto write = [&] (const juce::String& page)
    {
        const auto image = writePictures (*editor, "dark-" + page);
        // A failed assertion in a lambda leaves only the lambda, so the remaining pages are still
        // written.
        ASSERT_TRUE (image.isValid()) << page;
        EXPECT_EQ (image.getWidth(), 800);
    };

    auto layers = setLayers ({ { ids::sample, true, 0 }, { ids::synth1, false }, { ids::sample, false } });
    // The EQ is shown for the detector picture only and hidden again before the tabs.
    eqParams().setProperty (ids::visible, true, nullptr);
    publishSyntheticDrumTrack (*processor, 20.0);
    write ("detector");

    // Each tab with the selection it shows for: the first layer, none, or all.
    enum class Selection { first, none, all };
    struct TabPicture { SoundEditor::Tab tab; const char* name; Selection selection; };
    const TabPicture tabs[] {
        { SoundEditor::waveformTab, "waveform", Selection::first },   { SoundEditor::oscillatorTab, "oscillator", Selection::first },
        { SoundEditor::filterTab, "filter", Selection::first },       { SoundEditor::customEnvTab, "custom-env", Selection::first },
        { SoundEditor::modTab, "mod", Selection::first },             { SoundEditor::levelsTab, "levels-output", Selection::none },
        { SoundEditor::sortMixTab, "sort-mix", Selection::all },      { SoundEditor::recordTab, "record", Selection::first },
    };
    eqParams().setProperty (ids::visible, false, nullptr);
    for (const auto& [tab, name, selection] : tabs)
    {
        // The selection is set before the tab is requested, because it decides which tabs are
        // offered.
        for (size_t i = 0; i < layers.size(); ++i)
            layers[i].setProperty (ids::selected, selection == Selection::all || (selection == Selection::first && i == 0), nullptr);
        params().setProperty (ids::soundedittab, (int) tab, nullptr);
        pump();
        // Each tab passes its own value here, 21.0 plus its number, after the 20.0 of the detector
        // page.
        publishSyntheticDrumTrack (*processor, 21.0 + (int) tab);
        // A tab that isn't offered falls back to another one, and the picture would then carry the
        // wrong name.
        EXPECT_EQ (editor->getGeneratorPage().getSoundEditor().getCurrentTab(), (int) tab) << name;
        write (name);
    }

    editor->showGlobalSettings();
    write ("settings");
}
