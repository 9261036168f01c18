/*
 * Turns the outcome of a failed save into a warning box with one button, its wording built by
 * describeFailedSave.
 */
#include "SaveFailureAlert.h"

namespace murl
{
void tellFailedSave (const juce::String& title, const juce::String& what, const juce::File& target,
                     const UserFileWrite& result, juce::Component* associatedComponent)
{
    // Asynchronous: the call returns while the box is still open, and the null callback means
    // nobody hears of its dismissal.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (describeFailedSave (what, target, result))
                                      .withButton (" OK ")
                                      .withAssociatedComponent (associatedComponent),
                                  nullptr);
}
} // namespace murl
