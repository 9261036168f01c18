#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Told about presses on a CustomTableListBox outside every row. */
class CustomTableListBoxListener
{
public:
    virtual ~CustomTableListBoxListener() = default;

    /** The mouse was pressed on the list outside every row. */
    virtual void tableBackgroundClicked (const juce::MouseEvent&) {}
};

//==============================================================================
/** A table list box that reports presses outside its rows (below the last
    row, or outside its width). Presses on rows are the rows' own business.
    Message thread only. */
class CustomTableListBox : public juce::TableListBox
{
public:
    using juce::TableListBox::TableListBox;

    void mouseDown (const juce::MouseEvent& e) override;

    /** Not owned; must outlive the list or be reset. */
    CustomTableListBoxListener* listener = nullptr;
};
