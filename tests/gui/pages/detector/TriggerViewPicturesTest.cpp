#include "support/ProductEditorFixture.h"

#include "gui/pages/shell/SoundEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/TriggerDisplayData.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

// Pictures for a person to look at: the three pages that show the trigger
// view, inside the product editor at its default scale and double, over a synthetic
// drum track.
TEST_F (ProductEditorTest, ScreenshotsOfTheTriggerViewPages)
{
    const auto write = [&] (const juce::String& name)
    {
        const auto image = writePictures (*editor, name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 800);
    };

    auto layers = setLayers ({ { ids::sample, false }, { ids::sample, false }, { ids::synth1, false }, { ids::sample, false } });
    layers[1].setProperty (ids::triggerWeight, 2.0, nullptr);
    processor->getTrigParams().setProperty (ids::thresholdmin, -38.0, nullptr);
    processor->getTrigParams().setProperty (ids::thresholdmax, -4.0, nullptr);

    eqParams().setProperty (ids::visible, true, nullptr);
    publishSyntheticDrumTrack (*processor, 20.0);
    write ("editor-detector-trigger");

    // Each page's display copies the blobs that arrive while it shows.
    eqParams().setProperty (ids::visible, false, nullptr);
    publishSyntheticDrumTrack (*processor, 21.0);
    write ("editor-levels-output");

    params().setProperty (ids::soundedittab, (int) SoundEditor::recordTab, nullptr);
    publishSyntheticDrumTrack (*processor, 22.0);
    write ("editor-record-samples");
}
