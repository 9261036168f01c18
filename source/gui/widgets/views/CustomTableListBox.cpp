/*
 * Works out the row under a press and tells the listener only when there is none.
 */
#include "CustomTableListBox.h"

void CustomTableListBox::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();

    if (position.x >= 0 && position.x < getWidth())
    {
        auto* listViewport = getViewport();
        // Scrolled down 40 with the viewport at y 20 and rows 10 high, a press at y 35 gives row
        // 5.
        const auto row = (listViewport->getViewPositionY() - listViewport->getY() + position.y) / getRowHeight();

        if (row >= 0 && row < getNumRows())
            return;
    }

    if (listener != nullptr)
        listener->tableBackgroundClicked (e);
}
