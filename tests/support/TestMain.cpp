#include "support/HeadlessDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's timers, asynchronous calls and change broadcasters need a message
// thread: the test thread becomes it for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    drumvex3::test::prepareHeadlessDisplay();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
