#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace drumvex3::test
{
/** A program's arguments (its path first) as execv and posix_spawn take
    them: C strings, ended by a null pointer, alive as long as this object. */
class ProgramArguments
{
public:
    explicit ProgramArguments (const juce::StringArray& arguments)
    {
        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());
        for (auto& s : strings)
            pointers.push_back (s.data());
        pointers.push_back (nullptr);
    }

    const char* program() const noexcept   { return pointers[0]; }
    char* const* get() const noexcept      { return pointers.data(); }

private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};
} // namespace drumvex3::test
