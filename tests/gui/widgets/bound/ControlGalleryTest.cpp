#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "gui/widgets/bound/kvSlider2VT.h"
#include "support/ComponentSnapshot.h"

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;

/** The bound controls side by side in their states, written as
    "bound-controls.png" for a person to look at; the checks look at the
    value marks, which do not depend on the typeface. */
TEST_F (WidgetTest, GalleryOfBoundControls)
{
    murl::ParameterRange gain (-24.0f, 24.0f, "dB");
    gain.setGridValues (true, { 0.0f, 24.0f }, { 12.0f }, { 6.0f });
    murl::ParameterRange level (0.0f, 100.0f, "%");
    level.setGridValues (false, { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, {});

    juce::ValueTree a ("a"), b ("b"), c ("c");
    a.setProperty (testProperty, 12.0, nullptr);
    b.setProperty (testProperty, 75.0, nullptr);
    c.setProperty (testProperty, 30.0, nullptr);

    murl::kvKnobVT symmetric ("Gain"), fromStart ("Level"), mixed ("Mixed"), disabled ("Off");
    murl::kvSlider2VT slider ("Sort");
    murl::DragLabelVT label ("Length");
    slider.vertical = false;

    const std::pair<murl::kvKnobVT*, juce::ValueTree*> knobs[] = { { &symmetric, &a }, { &fromStart, &b }, { &mixed, &b }, { &disabled, &c } };
    int x = 10;
    for (auto [knob, knobNode] : knobs)
    {
        editor->addAndMakeVisible (*knob);
        knob->setBounds (x, 10, 50, 60);
        knob->attachWithParamRange (*knobNode, testProperty, knob == &symmetric ? &gain : &level, nullptr);
        x += 60;
    }
    mixed.setShowMixedValues (true);
    disabled.setEnabled (false);

    editor->addAndMakeVisible (slider);
    slider.setBounds (10, 80, 108, 20);
    slider.attachWithParamRange (b, testProperty, &level, nullptr);
    editor->addAndMakeVisible (label);
    label.setBounds (130, 80, 120, 16);
    label.attachWithParamRange (c, testProperty, &level, "Length", nullptr, 50, {});

    // Down to the controls' lower edge: the test editor paints a marker below.
    const auto image = snapshot (*editor).getClippedImage ({ 0, 0, 260, 100 });
    EXPECT_TRUE (writeSnapshotPng (image, "bound-controls").existsAsFile());

    const auto selection = editor->getSchemeColour (ids::selectionmain).getARGB();
    const auto handle = editor->getSchemeColour (ids::handle).getARGB();
    const auto pointOnArc = [] (int left, double normalised, float radius)
    {
        const auto angle = murl::kvKnob::angleOf (normalised);
        return juce::Point<float> ((float) left + 25.0f + radius * std::sin (angle), 10.0f + 29.0f - radius * std::cos (angle))
            .roundToInt();
    };

    // The -24..24 knob at 12 dB: its value arc runs from the top (0 dB) to 0.75.
    const auto onArc = pointOnArc (10, 0.62, 13.5f);
    EXPECT_EQ (image.getPixelAt (onArc.x, onArc.y).getARGB(), selection);
    const auto handleAt = pointOnArc (10, 0.75, 13.5f);
    EXPECT_EQ (image.getPixelAt (handleAt.x, handleAt.y).getARGB(), handle);

    // The slider's thumb at 0.75 of its 100 px track.
    EXPECT_EQ (image.getPixelAt (10 + 79, 90).getARGB(), handle);
    EXPECT_EQ (image.getPixelAt (10 + 40, 90).getARGB(), selection) << "value line from the left end";
}
} // namespace
