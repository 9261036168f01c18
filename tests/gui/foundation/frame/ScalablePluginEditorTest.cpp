/*
 * Wraps an editor in a ScalablePluginEditor and checks how size and scale follow each other. The
 * guiscale percentage sizes the wrapper, the wrapper's width sets the transform of the editor
 * inside and the scale of the shared look-and-feel, and the editor itself stays laid out at 1000
 * by 600. Tests play the host by calling setSize, and a one-shot timer then applies the setting
 * again. The remaining tests cover size limits for some hosts, replacing the editor, a screenshot
 * and matchComponentScale.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "support/ComponentSnapshot.h"

#include <cmath>

namespace
{
using namespace drumvex3::test;
using murl::ScalablePluginEditor;
namespace ids = murl::ids;

class ScalableEditorTest : public EditorTest
{
protected:
    // The wrapper takes over ownership of the new editor. A test that needs a certain scale at
    // opening must write guiscale before calling this.
    std::unique_ptr<ScalablePluginEditor> openWrapper()
    {
        return std::make_unique<ScalablePluginEditor> (processor, openEditor());
    }

    static float scaleOf (const juce::Component& c)
    {
        // For an even scale s the determinant is s squared, so its root gives s back: 1.25 has the
        // determinant 1.5625.
        return std::sqrt (std::abs (c.getTransform().getDeterminant()));
    }

    static float lookAndFeelScale()
    {
        auto* shared = murl::PluginEditor::getSharedLookAndFeel();
        // No real scale is negative, so a missing look-and-feel fails the comparison and is not
        // dereferenced.
        return shared != nullptr ? shared->guiScale : -1.0f;
    }
};

TEST_F (ScalableEditorTest, GuiScaleSizesTheWrapper)
{
    struct Case { juce::var percent; int width, height; float scale; };
    // Percentages from 25 to 800 are accepted here. Values outside, such as 10 or 900, and text
    // give 100 percent; they are not moved to the nearest limit. Fractions count: 150.4 percent of
    // 600 is 902.4, cut to a height of 902.
    const Case cases[] = { { 125, 1250, 750, 1.25f }, { 333, 3330, 1998, 3.33f }, { 100, 1000, 600, 1.0f },
                           { 900, 1000, 600, 1.0f },  { 0, 1000, 600, 1.0f },      { 10, 1000, 600, 1.0f },
                           { 25, 250, 150, 0.25f },   { 800, 8000, 4800, 8.0f },   { "abc", 1000, 600, 1.0f },
                           { 150.4, 1504, 902, 1.504f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent.toString());
        globalParams().setProperty (ids::guiscale, c.percent, nullptr);

        auto wrapper = openWrapper();
        EXPECT_EQ (wrapper->getBaseWidth(), PaintingEditor::width);
        EXPECT_EQ (wrapper->getBaseHeight(), PaintingEditor::height);
        EXPECT_EQ (wrapper->getWidth(), c.width);
        EXPECT_EQ (wrapper->getHeight(), c.height);
        EXPECT_FLOAT_EQ (wrapper->getSettingScale(), c.scale);
        // The expected scale comes from the whole-pixel width, because that is what the wrapper
        // scales its editor by.
        EXPECT_NEAR (scaleOf (*wrapper->getMainEditor()), (float) c.width / PaintingEditor::width, 1e-6f);
        // In JUCE the bounds leave out the component's transform, so only the transform makes the
        // editor larger.
        EXPECT_EQ (wrapper->getMainEditor()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 600)) << "laid out at the base size";
        EXPECT_EQ (wrapper->getMainEditor()->getParentComponent(), wrapper.get());
        EXPECT_TRUE (wrapper->getMainEditor()->isVisible());
    }
}

TEST_F (ScalableEditorTest, SettingChangesResizeOpenWrappersAndKeepTheirPosition)
{
    globalParams().setProperty (ids::guiscale, 125, nullptr);
    auto wrapper = openWrapper();
    // A position other than the origin, so that a resize which moves the wrapper would show.
    wrapper->setTopLeftPosition (30, 40);

    globalParams().setProperty (ids::guiscale, 200, nullptr);
    EXPECT_EQ (wrapper->getBounds(), juce::Rectangle<int> (30, 40, 2000, 1200));
    EXPECT_FLOAT_EQ (lookAndFeelScale(), 2.0f);
}

TEST_F (ScalableEditorTest, HostResizeDecidesTheScaleUntilTheSettingApplies)
{
    globalParams().setProperty (ids::guiscale, 100, nullptr);
    auto wrapper = openWrapper();

    // Width and height disagree on purpose: 1500 / 1000 gives 1.5 while the height would give 1.0,
    // so the width decides.
    wrapper->setSize (1500, 600);
    EXPECT_FLOAT_EQ (scaleOf (*wrapper->getMainEditor()), 1.5f);
    EXPECT_FLOAT_EQ (lookAndFeelScale(), 1.5f);

    // The value is compared with the last setting applied, not with the present size, so the
    // host's size stays.
    wrapper->onGuiScaleChanged (100); // already applied as 1.0: nothing happens
    EXPECT_EQ (wrapper->getWidth(), 1500);

    wrapper->timerCallback(); // the one-shot second sizing puts the setting back
    EXPECT_EQ (wrapper->getWidth(), 1000);
    EXPECT_EQ (wrapper->getHeight(), 600);
    EXPECT_FLOAT_EQ (lookAndFeelScale(), 1.0f);
}

TEST_F (ScalableEditorTest, SecondSizingFiresOnceAfterOpening)
{
    // No guiscale is set here, so the default applies. The resize that follows gives the timer
    // something to put back.
    auto wrapper = openWrapper();
    wrapper->setSize (700, 700);
    // Timers fire only while messages are dispatched, so the test has to run the loop for a while.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_EQ (wrapper->getWidth(), 1250) << "default setting 125 applied again";

    // Resized once more after the timer has fired: a repeating timer would bring back 1250.
    wrapper->setSize (700, 700);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (wrapper->getWidth(), 700) << "the timer stopped itself";
}

TEST_F (ScalableEditorTest, OnlyVst3InSomeHostsIsDeclaredResizable)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; juce::PluginHostType::HostType host; bool resizable; };
    // Both conditions are needed: the same hosts with another wrapper type, and VST3 in other
    // hosts, must stay fixed in size.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MagixSamplitude, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MagixSequoia, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MergingPyramix, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::UnknownHost, false },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::Reaper, false },
        { juce::AudioProcessor::wrapperType_AAX, juce::PluginHostType::MergingPyramix, false },
        { juce::AudioProcessor::wrapperType_VST, juce::PluginHostType::MagixSamplitude, false },
    };

    globalParams().setProperty (ids::guiscale, 150, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.wrapper) + " host " + juce::String ((int) c.host));
        environment.wrapperType = c.wrapper;
        environment.hostType = c.host;

        auto wrapper = openWrapper();
        EXPECT_EQ (wrapper->isResizable(), c.resizable);
        EXPECT_EQ (wrapper->getWidth(), 1500);

        if (c.resizable)
        {
            auto* limits = wrapper->getConstrainer();
            ASSERT_NE (limits, nullptr);
            // Minimum and maximum are equal, so the wrapper is declared resizable but can take
            // only the size of the setting, 150 percent of 1000 by 600.
            EXPECT_EQ (limits->getMinimumWidth(), 1500);
            EXPECT_EQ (limits->getMaximumWidth(), 1500);
            EXPECT_EQ (limits->getMinimumHeight(), 900);
            EXPECT_EQ (limits->getMaximumHeight(), 900);

            wrapper->setSize (2000, 600); // the limits pin it to the setting's size
            EXPECT_EQ (wrapper->getBounds(), juce::Rectangle<int> (0, 0, 1500, 900));
            EXPECT_FLOAT_EQ (scaleOf (*wrapper->getMainEditor()), 1.5f);
        }
    }
}

TEST_F (ScalableEditorTest, ForwardsTheHostQueryAndReplacesItsEditor)
{
    globalParams().setProperty (ids::guiscale, 125, nullptr);
    auto wrapper = openWrapper();
    juce::Component knob;
    wrapper->getMainEditor()->addAndMakeVisible (knob);
    murl::setControlParameterIndex (knob, 4);
    EXPECT_EQ (wrapper->getControlParameterIndex (knob), 4);
    // The knob belongs to the test, so it is taken out before the editor holding it is replaced.
    wrapper->getMainEditor()->removeChildComponent (&knob);

    auto* shared = murl::PluginEditor::getSharedLookAndFeel();
    // The new editor is opened as the argument, before the old one is destroyed. The count goes
    // from 1 to 2 and back to 1, never to 0, which would free the shared look-and-feel.
    wrapper->replaceEditor (openEditor());
    EXPECT_EQ (editorsOpen(), 1) << "the old editor is gone";
    EXPECT_EQ (murl::PluginEditor::getSharedLookAndFeel(), shared) << "the look-and-feel survives the swap";
    // One child means that the old editor was taken out and not merely covered.
    EXPECT_EQ (wrapper->getNumChildComponents(), 1);
    EXPECT_EQ (wrapper->getMainEditor()->getParentComponent(), wrapper.get());
    EXPECT_TRUE (wrapper->getMainEditor()->isVisible());
    EXPECT_FLOAT_EQ (scaleOf (*wrapper->getMainEditor()), 1.25f);
}

TEST_F (ScalableEditorTest, ScreenshotShowsTheScaledEditor)
{
    globalParams().setProperty (ids::guiscale, 125, nullptr);
    auto wrapper = openWrapper();

    const auto image = snapshot (*wrapper);
    ASSERT_EQ (image.getWidth(), 1250);
    ASSERT_EQ (image.getHeight(), 750);
    EXPECT_TRUE (writeSnapshotPng (image, "editor-frame-125").existsAsFile());

    // Colours are read from the scheme, so the test checks positions and does not depend on
    // certain colour values.
    const auto background = wrapper->getMainEditor()->getSchemeColour (ids::backgroundmiddle);
    const auto markerColour = wrapper->getMainEditor()->getSchemeColour (ids::selectionmain);
    // The scaled marker ends at x 375 and y 250. The points tested lie one or two pixels inside or
    // outside, such as 373, 248 inside and 376, 130 outside, so a scale slightly off would be
    // noticed while blended edge pixels are avoided.
    const auto marker = PaintingEditor::marker.toFloat() * 1.25f; // (125, 125, 250, 125)

    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 5), background));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1245, 745), background));
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) marker.getX() + 1, (int) marker.getY() + 1), markerColour));
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) marker.getRight() - 2, (int) marker.getBottom() - 2), markerColour));
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) marker.getRight() + 1, (int) marker.getY() + 5), background))
        << "the marker ends at its scaled right edge";
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) marker.getX() + 5, (int) marker.getBottom() + 1), background));
}

TEST_F (ScalableEditorTest, OpeningAndClosingTwiceLeavesNothingBehind)
{
    AssertionLog log;

    // The second round shows that opening works again after the shared state was torn down by the
    // first.
    for (int round = 0; round < 2; ++round)
    {
        auto wrapper = openWrapper();
        EXPECT_EQ (editorsOpen(), 1);
        EXPECT_NE (murl::PluginEditor::getSharedLookAndFeel(), nullptr);
        // Taking a snapshot makes the editor paint, so assertions raised while painting reach the
        // log too.
        EXPECT_FALSE (snapshot (*wrapper, 0.25f).isNull());
    }

    EXPECT_EQ (editorsOpen(), 0);
    EXPECT_EQ (murl::PluginEditor::getOpenEditorCount(), 0);
    EXPECT_EQ (murl::PluginEditor::getSharedLookAndFeel(), nullptr);
    EXPECT_TRUE (log.getAssertions().isEmpty()) << log.getAssertions().joinIntoString ("\n");
}

TEST (MatchComponentScale, ScalesBoundsAndTransformByDisplayOverEditorScale)
{
    murl::LookNFeel lookAndFeel;
    lookAndFeel.guiScale = 1.25f;

    juce::Component reference, target;
    reference.setLookAndFeel (&lookAndFeel);
    reference.setTransform (juce::AffineTransform::scale (2.0f)); // a display scale of 2
    target.setBounds (10, 10, 200, 100);

    // The factor is the display scale divided by the editor scale: 2 / 1.25 = 1.6. It goes into
    // both the bounds, 10 to 16 and 200 to 320, and the transform.
    murl::matchComponentScale (reference, target);
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (16, 16, 320, 160));
    EXPECT_FLOAT_EQ (target.getTransform().mat00, 1.6f);
    EXPECT_FLOAT_EQ (target.getTransform().mat11, 1.6f);

    // Equal scales, or another look-and-feel: nothing changes.
    juce::Component untouched;
    untouched.setBounds (10, 10, 200, 100);
    // Now 2 / 2 gives a factor of 1, so there is nothing to match.
    lookAndFeel.guiScale = 2.0f;
    murl::matchComponentScale (reference, untouched);
    EXPECT_EQ (untouched.getBounds(), juce::Rectangle<int> (10, 10, 200, 100));
    EXPECT_TRUE (untouched.getTransform().isIdentity());

    reference.setLookAndFeel (nullptr);
    juce::LookAndFeel_V4 other;
    reference.setLookAndFeel (&other);
    // A look-and-feel of another type has no guiScale to divide by, so the target is left as it
    // is.
    murl::matchComponentScale (reference, untouched);
    EXPECT_TRUE (untouched.getTransform().isIdentity());
    // The second look-and-feel was declared after the component and is destroyed first, so it must
    // be detached here; JUCE asserts if one is deleted while still in use.
    reference.setLookAndFeel (nullptr);
}
} // namespace
