#pragma once

#include "engine/sound/InputSound.h"
#include "engine/sound/TriggerSample.h"
#include "engine/sound/TriggerSynth.h"
#include "platform/RetireQueue.h"
#include "platform/SharedSnapshotSlot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
class ParameterRange;

/** Encodes `audio` as the complete image of a WAV file in `out` (replacing its
    content): bit depth 8, 16 or 24 as given, 32 (floating point) for any other
    value; no metadata. `out` is left empty when no writer can be made (no
    channels, or a rate the format refuses). Message thread. */
void writeWavToMemory (const juce::AudioBuffer<float>& audio, int bitsPerSample, double sampleRate, juce::MemoryBlock& out);

/** Opens a reader on a sample image with the first of `formats` that reads it,
    when its header fits the image: a rate above 0 Hz and up to 4 MHz, at most
    64 channels, no more frames than its bytes can hold (compressed formats: a
    generous ratio). A header that claims more is refused before anything is
    allocated; null when refused or no format reads the image. */
std::unique_ptr<juce::AudioFormatReader> openSampleImage (juce::AudioFormatManager& formats, const juce::MemoryBlock& image);
} // namespace murl

/** Keeps the sound objects of one plug-in instance in step with the layers of
    its sample list ("slist", with "sample", "synth1" and "input" layers,
    directly or inside an "sgroup").

    It owns the pool of sounds, indexed by each layer's run-time "storage";
    listens to the "slist" subtree and writes every relevant property change
    into the layer's live sound; completes a layer with its defaults (through
    the undo manager) and pushes all its properties into its sound
    (updateSound); hands out pool entries; loads sample audio from the state
    ("data", a WAV image) or from the file named by "filepath", and stores it
    back.

    Threads: everything here runs on the thread that edits the tree (the
    message thread, or the host's thread that restores a state), except the
    audio-thread section: acquirePool() gives the audio thread the pool as a
    published snapshot, and retire() takes the references that audio-thread
    holders (voices, sound groups) drop, so that no sound, envelope or sample
    audio is ever destroyed there; collectGarbage() (message thread, from a
    timer) destroys what was retired.
*/
class SamplePoolManager : private juce::ValueTree::Listener
{
public:
    /** What the audio thread retires: any reference-counted engine object. */
    using Retired = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

    /** The pool as the audio thread sees it: entry i holds the sound whose id
        is i, or null. Immutable once published. */
    struct Pool : juce::ReferenceCountedObject
    {
        std::vector<murl::TriggerSound::Ptr> sounds;
    };

    SamplePoolManager();
    ~SamplePoolManager() override;

    //============================================================================== set-up
    /** Binds the manager to the "sampler" node: listens to its "slist" child,
        registers the audio formats. `range` is not used. Call once. */
    void initialise (const juce::ValueTree& sampler, juce::UndoManager* undo, murl::ParameterRange& range);

    /** Message thread: the keeper every sound of the pool tells of its shapes
        before publishing them (see TriggerSound::RoomKeeper). */
    void setRoomKeeper (murl::TriggerSound::RoomKeeper* keeper);

    //============================================================================== sounds
    /** Completes `layer` with every missing default (through the undo manager)
        and pushes every property into its sound. The layer must have its
        "storage". */
    void updateSound (juce::ValueTree& layer);

    /** A pool entry for an oscillator sound (the pool keeps its reference); the
        caller writes its id to the layer's "storage" and calls updateSound. */
    TriggerSynth* createSynth();
    /** The same for a live-input sound. */
    murl::InputSound* createInputSound();

    /** Makes the sound of a "sample" node current: finds or creates it, reads
        the audio from "data" or the file, writes "len", "samplerate",
        "numchannels" and "label", updates the sound and settles "storloc".

        A file that cannot be read (missing, or no audio a format reads)
        gives the sound a silent stand-in and marks the layer
        "samplenotfound" (run-time only). "len", "samplerate", "numchannels",
        the ranges, "maxpeakgain" and "transpos" then stay as they are, so
        that a state saved meanwhile plays as before once the file is back
        (a layer without "len" takes the stand-in's three values; ranges it
        lacks are made once the file is read).
        A load that reads the file clears the mark and limits the ranges to
        the file; one left empty spans the whole file.

        A WAV image in "data" that writeWavToMemory makes again byte for byte
        from the decoded audio is not kept beside it: "data" then holds that
        audio (a SampleAudio object, without undo), and a saved state gets the
        image back from encodeKeptAudio. Any other image (other formats,
        metadata, depths the encoder does not write) stays as it is. */
    void loadSample (juce::ValueTree& node);

    /** The audio a layer's "data" holds instead of its WAV image, or null. */
    static murl::TriggerSample::SampleAudio* getKeptAudio (const juce::var& data);

    /** Puts back the WAV image of every kept audio in "data" under `state`
        (a copy about to be saved: the image is the one the layer was loaded
        from). */
    static void encodeKeptAudio (juce::ValueTree& state);

    /** The audio a layer's "data" stores, decoded (a WAV image) or copied
        (kept audio); false, with the silent fallback in `out`, when it holds
        neither or the image cannot be decoded. */
    bool readStoredAudio (const juce::var& data, juce::AudioBuffer<float>& out, int& bitsPerSample, double& sampleRate);

    /** Decodes a WAV, AIFF, FLAC or Ogg Vorbis image. A header that claims more
        audio than the image can hold is refused. On failure `out` becomes 8
        silent samples of one channel at 44100 Hz, 32 bits, and the result is
        false. */
    bool decodeAudio (const juce::MemoryBlock& image, juce::AudioBuffer<float>& out, int& bitsPerSample, double& sampleRate);

    /** Mode 0 stores the layer's current audio as "data"; mode 1 removes
        "data" (the caller makes "filepath" name a readable file first); other
        modes do nothing. */
    void setStorageLocation (juce::ValueTree& node, int mode, juce::UndoManager* undo);

    /** The layer whose "storage" is `index` (top-level layers and the layers of
        a group in tree order), or an invalid tree. */
    juce::ValueTree findLayerByStorage (int index) const;

    /** Number of pool entries. */
    int getNumSounds() const noexcept { return sounds.size(); }
    /** Pool entry `index` (null when empty or out of range). */
    murl::TriggerSound* getSound (int index) const noexcept { return sounds[index].get(); }
    /** The sound a layer's "storage" names; null for a node that is no layer. */
    murl::TriggerSound* getSoundOfLayer (const juce::ValueTree& layer) const;
    /** Empties pool entry `index`; the sound lives on while anything holds it. */
    void clearEntry (int index);

    /** Message thread: while deferred, taking or emptying entries publishes no
        pool each; ending the deferral publishes the pool once when an entry
        changed. For drumvexGenerator::PublishingBatch, so that a rebuild of N
        layers copies the pool once instead of N times. */
    void deferPublishing (bool shouldDefer);

    //============================================================================== helpers of updateSound
    /** Sends a change message for an existing property (without changing it),
        or sets a missing one to `defaultValue` through `undo`; either way the
        listeners see it. */
    static void ensureProperty (juce::ValueTree& node, const juce::Identifier& name, const juce::var& defaultValue,
                                juce::UndoManager* undo);

    /** Gives an envelope node a "visrange" of 0 ... `lengthMs` when it has
        none (through `undo`), else announces the existing one's "min". */
    static void ensureEnvelopeVisibleRange (juce::ValueTree& envelope, double lengthMs, juce::UndoManager* undo);

    //============================================================================== audio thread
    /** The newest pool snapshot (null before the first sound). */
    const Pool* acquirePool() noexcept { return poolSlot.acquire(); }

    /** Audio thread: lets go of the caller's reference without ever
        destroying the object here. A reference that is not the last (the pool
        still holds the sound, the sound its audio: most of them) is dropped at
        once; the last one is handed over to be dropped on the message thread.
        False (and `object` still holding its reference) when the queue is
        full: the caller keeps the reference and tries again later. */
    template <typename T>
    bool retire (juce::ReferenceCountedObjectPtr<T>& object) noexcept
    {
        if (object == nullptr)
            return true;

        // The count is lowered without deleting: of the holders letting go at
        // the same time, exactly one sees it reach 0, and only the audio
        // thread's last reference takes a place in the queue.
        auto* raw = object.get();
        raw->incReferenceCount();
        object = nullptr;
        if (! raw->decReferenceCountWithoutDeleting())
            return true;

        Retired handle (raw); // nobody else holds it: back to one reference, the queue's
        if (retireQueue.retire (handle))
            return true;
        object = raw;
        return false;
    }

    /** Either thread: the references waiting in the retire queue. */
    int getNumRetiredWaiting() const noexcept { return retireQueue.getNumWaiting(); }

    //============================================================================== message thread
    /** Destroys what the audio thread retired and the snapshots it stopped
        using. Call from a timer and after edits. */
    void collectGarbage();

    /** The formats samples are decoded with (content-recognised WAV and AIFF
        first). */
    juce::AudioFormatManager formatManager;

private:
    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void childrenChanged (juce::ValueTree& parent, juce::ValueTree& child);

    void layerPropertyChanged (juce::ValueTree& layer, const juce::Identifier& property);
    void activeRangeChanged (juce::ValueTree& range, const juce::Identifier& property);
    void envelopePropertyChanged (juce::ValueTree& envelope, const juce::Identifier& property);
    void filterPropertyChanged (juce::ValueTree& filter, const juce::Identifier& property);
    void modulationPropertyChanged (juce::ValueTree& modulation, const juce::Identifier& property);
    void readRules (const juce::ValueTree& modulation);
    void findTransient (juce::ValueTree& layer, const juce::ValueTree& range, const murl::TriggerSample& sample);

    void completeSampleRanges (juce::ValueTree& layer);
    void completeEnvelopes (juce::ValueTree& layer);
    void completeFilterAndModulation (juce::ValueTree& layer);

    /** What writeWavToMemory makes of no frames of this shape (empty when it
        makes nothing): kept for the next layer, which most often has the
        same shape, as a load compares its image's header with it. */
    const juce::MemoryBlock& getEmptyWavImage (int channels, int bitsPerSample, double sampleRate);
    static void setSilentFallback (juce::AudioBuffer<float>& out, int& bitsPerSample, double& sampleRate);

    template <typename Kind>
    Kind* takeEntry();
    bool isEntryFree (int index) const;
    void publishPool();

    juce::UndoManager* undoManager = nullptr;
    murl::TriggerSound::RoomKeeper* roomKeeper = nullptr;
    juce::ReferenceCountedArray<murl::TriggerSound> sounds;
    juce::ValueTree sampleListTree;
    murl::SharedSnapshotSlot<Pool> poolSlot;
    murl::RetireQueue<Retired> retireQueue;
    bool publishingDeferred = false, poolChangedWhileDeferred = false;
    /** Entries below this one are known to be taken, so that taking an entry
        for each of N layers never searches the whole pool each time. Lowered
        when an entry may have become free (emptied, or a layer left the list);
        were it ever too high, an entry would only be left unused. */
    int firstEntryMaybeFree = 0;

    struct EmptyWavImage
    {
        int channels = 0, bitsPerSample = 0;
        double sampleRate = 0.0;
        juce::MemoryBlock image;
    };
    EmptyWavImage emptyWavImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePoolManager)
};
