#pragma once

#include "engine/generator/SoundPlaybackEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <vector>

/** What the layer list draws over its rows, as plain functions of the state:
    which rows carry an entry number (and in which font size), and how
    strongly a row flashes for the sounds the processor played. */
namespace murl::layermarks
{
/** True for the rows the processor makes a sound group of: a group with
    members, or a layer at the top level of its list. */
bool isNumberedEntry (const juce::ValueTree& node);

/** An entry number as the list draws it, in the view's coordinates: a
    rounded frame at the right end of the entry (for an open group over its
    members too) and the number centred in its first row. */
struct EntryNumber
{
    int number = 0;
    juce::Rectangle<float> frame;
    juce::Rectangle<int> textArea;
    bool smallFont = false; ///< two digits and more take the 10 px font
};

/** The numbers of the view's shown rows, top to bottom. */
std::vector<EntryNumber> entryNumbers (const juce::TreeView& view);

/** The records of a "playbackevents" blob ("vd"): its whole 16-byte records;
    none when the value is no binary block. */
std::vector<SoundPlaybackEvent> playbackEventsFromBlob (const juce::var& blob);

/** Each sound's flash level at `now` (seconds): its event's level, fading
    linearly to 0 over the half second after the event; a later event of a
    sound replaces an earlier one. */
std::map<int, float> flashLevelsAt (const std::vector<SoundPlaybackEvent>& events, double now);

/** A row's new flash level: a node with "storage" its sound's level (0 when
    it did not play), a group the strongest of its members (at least 0);
    none for other rows, which keep theirs. */
std::optional<float> rowFlashLevel (const juce::ValueTree& node, const std::map<int, float>& levels);
} // namespace murl::layermarks
