/*
 * Stands in for a graph's own listener so that tests can count what a handle reports, without
 * acting on the events or looking at the component that sent them.
 */
#pragma once

#include "gui/widgets/graphs/GraphHandleListener.h"

#include <vector>

namespace drumvex3::test
{
/** Counts the graph-handle events it hears and keeps every reported value pair. */
struct RecordingHandleListener : murl::GraphHandleListener
{
    void handleDragStarted (juce::Component*, const juce::MouseEvent&) override   { ++started; }
    void handleMoved (juce::Component*, juce::Point<double> values) override      { moves.push_back (values); }
    void handleDragEnded (juce::Component*, const juce::MouseEvent&) override     { ++ended; }
    void handleRightClicked (juce::Component*, const juce::MouseEvent&) override  { ++rightClicks; }
    void handleMouseWheelMove (juce::Component*, const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }

    int started = 0, ended = 0, rightClicks = 0, wheels = 0;
    // Values stay in order of arrival, so back() is the latest; a test that reuses the listener
    // clears them itself.
    std::vector<juce::Point<double>> moves;
};
} // namespace drumvex3::test
