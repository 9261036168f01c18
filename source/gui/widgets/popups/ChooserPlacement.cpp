#include "ChooserPlacement.h"

#include <cmath>
#include <memory>

namespace murl
{
namespace
{
    /** A chooser window's own content, drawn at a scale: the window is on the
        desktop, where JUCE applies no transform of its own, so the scale is
        the content's. */
    class ScaledChooserContent final : public juce::Component
    {
    public:
        ScaledChooserContent (juce::Component& contentToScale, float scaleToUse) : content (&contentToScale), scale (scaleToUse)
        {
            addAndMakeVisible (*content);
            content->setTransform (juce::AffineTransform::scale (scale));
        }

        void resized() override
        {
            content->setBounds (0, 0, juce::roundToInt ((float) getWidth() / scale), juce::roundToInt ((float) getHeight() / scale));
        }

    private:
        std::unique_ptr<juce::Component> content;
        float scale;
    };

    juce::Rectangle<int> scaledSize (int width, int height, float scale)
    {
        return { juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale) };
    }
} // namespace

void placeOpenFileChooserOn (juce::Component& component)
{
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    if (box == nullptr)
        return;

    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&component)
                       / juce::Component::getApproximateScaleFactorForComponent (box);
    auto size = box->getBounds().withZeroOrigin();

    if (auto* content = box->getContentComponent(); content != nullptr && std::abs (scale - 1.0f) > 0.01f)
    {
        // The box keeps its pointer to the content, which now lives as long as
        // the holder the box owns: the box lets go of it first, then takes the holder.
        box->setContentNonOwned (content, false);
        box->setContentOwned (new ScaledChooserContent (*content, scale), false);

        // JUCE's own limits, at the scale, and never beyond the screen.
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds())->userArea;
        const auto lowest = scaledSize (300, 300, scale), highest = scaledSize (1200, 1000, scale);
        box->setResizeLimits (juce::jmin (lowest.getWidth(), screen.getWidth()), juce::jmin (lowest.getHeight(), screen.getHeight()),
                              juce::jmin (highest.getWidth(), screen.getWidth()), juce::jmin (highest.getHeight(), screen.getHeight()));
        size = scaledSize (size.getWidth(), size.getHeight(), scale).constrainedWithin (screen.withZeroOrigin());
    }

    // centreAroundComponent works in the box's own desktop scale and keeps it on the monitor.
    box->centreAroundComponent (&component, size.getWidth(), size.getHeight());
}
} // namespace murl
