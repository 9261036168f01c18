/*
 * Works out the decorations of the layer list from the tree nodes and the playback records,
 * without drawing and without keeping state between calls. One path walks the visible rows and
 * numbers the entries. The other decodes a blob into events, reduces them to one level per sound
 * id and then looks up each row's level in that map, so the map must be built for the current time
 * before the rows are asked.
 */
#include "SampleListMarks.h"

#include "gui/widgets/views/SelectableTreeItem.h"
#include "platform/LocatedDataCollector.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

#include <algorithm>

namespace murl::layermarks
{
bool isNumberedEntry (const juce::ValueTree& node)
{
    if (node.hasType (ids::sgroup))
        return node.getNumChildren() > 0;
    return isLayer (node) && node.getParent().hasType (ids::slist);
}

std::vector<EntryNumber> entryNumbers (const juce::TreeView& view)
{
    std::vector<EntryNumber> numbers;
    for (int row = 0; row < view.getNumRowsInTree(); ++row)
    {
        // Rows of another item class, and rows whose node is no entry, are skipped without using
        // up a number.
        auto* item = dynamic_cast<SelectableTreeItem*> (view.getItemOnRow (row));
        if (item == nullptr || ! isNumberedEntry (item->getNode()))
            continue;

        // The item's whole height: an open group's frame spans its members.
        const auto area = item->getItemPosition (true);
        // For a wide row ending at x = 100, c is 16 and x0 is 84, so the frame starts at 84.5 and
        // is 13 wide. Narrower rows shrink it, down to zero width.
        const auto c = juce::jmin (area.getWidth(), 16);
        const auto x0 = area.getRight() - c;
        EntryNumber entry;
        entry.number = (int) numbers.size() + 1;
        entry.frame = { (float) x0 + 0.5f, (float) area.getY() + 1.5f, (float) juce::jmax (c - 3, 0),
                        (float) juce::jmax (area.getHeight() - 3, 0) };
        entry.textArea = { x0 - 1, area.getY(), c, juce::jmin (area.getHeight(), 16) };
        entry.smallFont = entry.number >= 10;
        numbers.push_back (entry);
    }
    return numbers;
}

std::vector<SoundPlaybackEvent> playbackEventsFromBlob (const juce::var& blob)
{
    std::vector<SoundPlaybackEvent> events;
    copyFromDisplayBlob (blob, events);
    return events;
}

std::map<int, float> flashLevelsAt (const std::vector<SoundPlaybackEvent>& events, double now)
{
    const auto nowSingle = (double) (float) now;
    std::map<int, float> levels;
    for (const auto& event : events)
    {
        // An event 0.25 s old has age 0.5 and keeps half its level. A time ahead of now is clamped
        // to age 0, which gives the full level.
        const auto age = (float) (2.0 * (nowSingle - event.time));
        levels[event.soundId] = (1.0f - juce::jlimit (0.0f, 1.0f, age)) * event.level;
    }
    return levels;
}

std::optional<float> rowFlashLevel (const juce::ValueTree& node, const std::map<int, float>& levels)
{
    if (node.hasProperty (ids::storage))
    {
        const auto found = levels.find ((int) node[ids::storage]);
        return found != levels.end() ? found->second : 0.0f;
    }
    if (! node.hasType (ids::sgroup))
        return std::nullopt;

    auto strongest = 0.0f;
    for (const auto& member : node)
    {
        // Members without "storage" read as -1 and are passed over, even if the map had such a
        // key.
        const auto id = (int) member.getProperty (ids::storage, -1);
        if (const auto found = levels.find (id); id != -1 && found != levels.end())
            strongest = std::max (strongest, found->second);
    }
    return strongest;
}
} // namespace murl::layermarks
