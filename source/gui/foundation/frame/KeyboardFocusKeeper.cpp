#include "KeyboardFocusKeeper.h"

namespace murl
{
namespace
{
/** Deletes itself when its time is up or its field has gone. */
class KeyboardFocusKeeper final : private juce::Timer
{
public:
    explicit KeyboardFocusKeeper (juce::Component& fieldToKeep) : field (&fieldToKeep)
    {
        startTimer (intervalMs);
    }

    void takeFocusBack()
    {
        auto* peer = field->getPeer();
        if (peer == nullptr)
            return;

        // Giving the window the system's focus first lets JUCE hand it to the field.
        if (! peer->isFocused())
            peer->grabFocus();

        if (! field->hasKeyboardFocus (true))
            field->grabKeyboardFocus();
    }

private:
    static constexpr int intervalMs = 40, periodMs = 600;

    void timerCallback() override
    {
        if (field == nullptr || ! field->isShowing() || (++ticks) * intervalMs >= periodMs)
            delete this;
        else
            takeFocusBack();
    }

    juce::Component::SafePointer<juce::Component> field;
    int ticks = 0;
};
} // namespace

void keepKeyboardFocus (juce::Component& field)
{
    // Built whole before its first try, which may find the field gone: the
    // keeper deletes itself only from its timer.
    if (field.isShowing())
        (new KeyboardFocusKeeper (field))->takeFocusBack();
}
} // namespace murl
