/*
 * Shows a component as a modal popup inside a parent, placed beside or centred over a target area.
 * launch puts content and popup into one callback object, which JUCE's modal manager owns and
 * deletes once the modal state has ended. Escape, input outside the popup, a close command and
 * another process coming to the foreground all end that state, after which the listener is told.
 */
#include "BorderlessPopup.h"

#include "ForegroundProcess.h"

namespace murl
{
namespace
{
BorderlessPopup::ForegroundCheck& foregroundCheck()
{
    // One check shared by all popups, empty until setForegroundCheck fills it.
    static BorderlessPopup::ForegroundCheck check;
    return check;
}

/** Owns the content and the popup while the popup is open (the popup is
    declared last, so it goes first) and watches the foreground. */
class BorderlessPopupCallback final : public juce::ModalComponentManager::Callback,
                                      private juce::Timer
{
public:
    // `popup` is built from `*content`, so `content` must be declared before it and must not be
    // null.
    BorderlessPopupCallback (std::unique_ptr<juce::Component> c, bool centred)
        : content (std::move (c)), popup (*content, centred)
    {
    }

    void modalStateFinished (int) override
    {
        // The weak reference is null if the listener has been destroyed meanwhile. The popup still
        // exists during this call but goes with the callback, so its pointer must not be kept.
        if (auto* l = listener.get())
            l->borderlessPopupClosed (&popup);
    }

    void startWatchingForeground()   { startTimer (200); }

    std::unique_ptr<juce::Component> content;
    BorderlessPopup popup;
    juce::WeakReference<BorderlessPopupListener> listener;

private:
    void timerCallback() override
    {
        // Closing goes through a posted message, so the popup is not dismissed from inside its own
        // callback's timer.
        if (BorderlessPopup::foreignProcessInForeground())
            BorderlessPopup::postCloseCommand (&popup);
    }
};
} // namespace

//==============================================================================
BorderlessPopup::BorderlessPopup (juce::Component& c, bool isCentred) : centred (isCentred), content (c)
{
}

// The content needs its size beforehand, because placement is computed from it. The returned
// reference is valid only until the modal manager deletes the callback.
BorderlessPopup& BorderlessPopup::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> targetArea,
                                          juce::Component& parent, BorderlessPopupListener* listener, bool centred)
{
    auto* callback = new BorderlessPopupCallback (std::move (content), centred);
    auto& popup = callback->popup;

    callback->content->setVisible (true);
    popup.addAndMakeVisible (*callback->content);
    // Added hidden and shown only after placement, so it does not appear at a wrong position
    // first.
    parent.addChildComponent (popup);
    popup.placeRelativeTo (targetArea, parent.getLocalBounds());
    popup.setVisible (true);
    callback->listener = listener;
    // The last argument is false because the popup is a member of the callback; letting JUCE
    // delete it as well would destroy it twice.
    popup.enterModalState (true, callback, false);
    callback->startWatchingForeground();
    return popup;
}

void BorderlessPopup::postCloseCommand (juce::Component* popup)
{
    if (popup != nullptr)
        popup->postCommandMessage (closeCommandId);
}

void BorderlessPopup::setForegroundCheck (ForegroundCheck check)
{
    foregroundCheck() = std::move (check);
}

bool BorderlessPopup::foreignProcessInForeground()
{
    if (const auto& check = foregroundCheck())
        return check();

    return isForeignProcessInForeground();
}

//==============================================================================
void BorderlessPopup::placeRelativeTo (juce::Rectangle<int> target, juce::Rectangle<int> area)
{
    // Stored before setBounds, which can come back here through resized, the content's move and
    // childBoundsChanged; that nested call must see the new areas.
    targetArea = target;
    availableArea = area;

    const auto cw = content.getWidth(), ch = content.getHeight();

    if (centred)
    {
        auto x = target.getX() + target.getWidth() / 2 - cw / 2;
        auto y = target.getY() + target.getHeight() / 2 - ch / 2;
        // Content wider than the area is aligned with the area's left edge, and the popup is then
        // cut to the area's width.
        const auto rightLimit = area.getWidth() - cw >= 1 ? area.getX() + (area.getWidth() - cw) : area.getX();
        const auto bottomLimit = area.getHeight() - ch >= 1 ? area.getY() + (area.getHeight() - ch) : area.getY();

        if (x < area.getX())        x = area.getX();
        else if (x > rightLimit)    x = rightLimit;

        if (y < area.getY())        y = area.getY();
        else if (y > bottomLimit)   y = bottomLimit;

        setBounds (x, y, std::min (area.getWidth(), cw), std::min (area.getHeight(), ch));
        return;
    }

    const auto hw = cw / 2, hh = ch / 2;
    const auto cx = (float) (target.getX() + target.getWidth() / 2);
    const auto cy = (float) (target.getY() + target.getHeight() / 2);
    const auto right = (float) target.getRight(), bottom = (float) target.getBottom();
    const auto left = (float) target.getX(), top = (float) target.getY();
    const auto fhw = (float) hw, fhh = (float) hh;

    // The positions the popup's centre may take while staying inside the area: for an area of 400
    // x 300 at the origin and content of 100 x 60, x runs from 50 to 350 and y from 30 to 270.
    // Oversized content leaves a single position along that axis.
    const juce::Rectangle<float> centres ((float) (area.getX() + hw), (float) (area.getY() + hh),
                                          (float) std::max (0, area.getWidth() - 2 * hw),
                                          (float) std::max (0, area.getHeight() - 2 * hh));

    struct Side
    {
        juce::Point<float> anchor;
        juce::Line<float> candidates;
    };

    // Each line holds the possible popup centres on one side, 4 px clear of the target. For
    // content of 100 x 60 and a target at (100, 100) sized 40 x 20, the line below runs from (70,
    // 154) to (170, 154).
    const Side sides[] = {
        { { cx, bottom }, { cx - fhw, bottom + fhh + 4.0f, cx + fhw, bottom + fhh + 4.0f } },
        { { right, cy },  { right + fhw + 4.0f, cy - fhh, right + fhw + 4.0f, cy + fhh } },
        { { left, cy },   { left - fhw - 4.0f, cy - fhh, left - fhw - 4.0f, cy + fhh } },
        { { cx, top },    { cx - fhw, top - fhh - 4.0f, cx + fhw, top - fhh - 4.0f } },
    };

    const auto intoCentres = [&centres] (juce::Point<float> p)
    {
        return juce::Point<float> (juce::jlimit (centres.getX(), centres.getRight(), p.x),
                                   juce::jlimit (centres.getY(), centres.getBottom(), p.y));
    };

    auto bestScore = 1.0e9f;
    juce::Point<float> best;

    for (const auto& side : sides)
    {
        const auto a = intoCentres (side.candidates.getStart());
        const auto b = intoCentres (side.candidates.getEnd());
        const auto d = b - a;
        const auto lengthSquared = d.x * d.x + d.y * d.y;
        // Projects the target's centre onto the clamped line to find the nearest point. Clamping
        // can merge both ends, and the length test then avoids a division by zero.
        const auto t = lengthSquared > 0.0f ? juce::jlimit (0.0f, 1.0f, ((cx - a.x) * d.x + (cy - a.y) * d.y) / lengthSquared)
                                            : 0.0f;
        const auto point = a + d * t;
        auto score = point.getDistanceFrom (side.anchor);

        // A side without room is penalised rather than excluded, so some position is found even
        // when no side fits.
        if (! centres.intersects (side.candidates))
            score += 1000.0f;

        // Strictly less, so on a tie the earlier side wins: in the example above, below and above
        // both score 34 and the popup goes below.
        if (score < bestScore)
        {
            bestScore = score;
            best = point;
        }
    }

    setBounds ((int) (best.x - fhw), (int) (best.y - fhh), cw, ch);
}

//==============================================================================
bool BorderlessPopup::hitTest (int x, int y)
{
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

bool BorderlessPopup::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        inputAttemptWhenModal();
        return true;
    }

    return false;
}

void BorderlessPopup::resized()
{
    // The content keeps its own size, so a popup cut to the area clips it instead of squeezing it.
    content.setBounds (0, 0, content.getWidth(), content.getHeight());
    repaint();
}

void BorderlessPopup::moved()
{
    repaint();
}

void BorderlessPopup::childBoundsChanged (juce::Component*)
{
    // Content that changes size while open is placed again around the same target.
    placeRelativeTo (targetArea, availableArea);
}

void BorderlessPopup::handleCommandMessage (int commandId)
{
    if (commandId == closeCommandId)
    {
        // JUCE delivers the modal callback later, so the popup still exists for the next line, and
        // hiding it makes it vanish at once.
        exitModalState (0);
        setVisible (false);
    }
}

void BorderlessPopup::inputAttemptWhenModal()
{
    exitModalState (0);
    setVisible (false);
}
} // namespace murl
