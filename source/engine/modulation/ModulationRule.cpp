/*
 * Parses a rule's range text through a std::set, which leaves the stage indices ascending and
 * without duplicates.
 */
#include "ModulationRule.h"

#include "state/TextAndNumberHelpers.h"

#include <set>

namespace murl
{
void ModulationRule::setRange (const juce::String& text)
{
    indices.clear();

    if (text.isEmpty())
        return;

    std::set<int> numbers;
    parseNumberList (text, numbers);
    indices.assign (numbers.begin(), numbers.end());
}
} // namespace murl
