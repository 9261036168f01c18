#pragma once

#include <juce_core/juce_core.h>

namespace drumvex3::test
{
/** Collects what JUCE logs while it lives, so a test can check that no
    assertion fired. Assertions reach the log only in builds with
    JUCE_LOG_ASSERTIONS (the sanitizer builds); elsewhere the log stays empty.
    Create on the test thread; not for tests that log from other threads. */
class AssertionLog final : public juce::Logger
{
public:
    AssertionLog() : previous (juce::Logger::getCurrentLogger())   { juce::Logger::setCurrentLogger (this); }
    ~AssertionLog() override                                       { juce::Logger::setCurrentLogger (previous); }

    /** The logged lines that report a failed JUCE assertion. */
    juce::StringArray getAssertions() const
    {
        juce::StringArray found;
        for (const auto& line : lines)
            if (line.contains ("Assertion failure"))
                found.add (line);
        return found;
    }

    void logMessage (const juce::String& message) override   { lines.add (message); }

private:
    juce::Logger* previous;
    juce::StringArray lines;
};
} // namespace drumvex3::test
