#include "ChooserPlacement.h"

namespace murl
{
void centreOpenFileChooserOn (juce::Component& component)
{
    // centreAroundComponent works in the box's own desktop scale and keeps it on the monitor.
    if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        box->centreAroundComponent (&component, box->getWidth(), box->getHeight());
}
} // namespace murl
