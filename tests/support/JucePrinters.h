#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// How GoogleTest prints JUCE values in failure messages (found by argument
// lookup), instead of their bytes.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)          { *os << '"' << text << '"'; }
inline void PrintTo (const StringArray& texts, std::ostream* os)    { *os << "{ \"" << texts.joinIntoString ("\", \"") << "\" }"; }
inline void PrintTo (const File& file, std::ostream* os)            { *os << file.getFullPathName(); }
template <typename T>
void PrintTo (const Range<T>& range, std::ostream* os)              { *os << range.getStart() << " .. " << range.getEnd(); }
} // namespace juce
