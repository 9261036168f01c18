/*
 * Hands a target to the desktop's default handler and turns a reported failure into a warning
 * alert whose last sentence, chosen at compile time, tells the user what the platform needs.
 */
#include "DesktopOpenerAlert.h"

#include "platform/DesktopOpener.h"

namespace murl
{
namespace
{
   #if JUCE_LINUX || JUCE_BSD
    const char* const openerHelp = "Opening it needs xdg-open (package xdg-utils) and a default program for it on the desktop.";
   #else
    const char* const openerHelp = "Please choose a default program for it in the system settings.";
   #endif
} // namespace

void openOrTellFailure (const juce::String& target, const juce::String& what, juce::Component& associatedComponent)
{
    // The callback may run after this function has returned, so it holds copies of both strings
    // and a SafePointer, which turns null when the component is deleted.
    openWithDefaultHandler (target, [target, what, safe = juce::Component::SafePointer<juce::Component> (&associatedComponent)]
                            {
                                if (safe == nullptr)
                                    return;

                                // showAsync returns at once; the null callback means that nothing
                                // is told when the alert is dismissed.
                                juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                                  .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                                  .withTitle ("Could not open " + what + ".")
                                                                  .withMessage ("No program could open\n" + target + "\n\n" + openerHelp)
                                                                  .withButton (" OK ")
                                                                  .withAssociatedComponent (safe.getComponent()),
                                                              nullptr);
                            });
}
} // namespace murl
