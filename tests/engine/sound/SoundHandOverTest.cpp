/*
 * Exercises the hand-over of sounds between an editing thread and an audio thread through a
 * SamplePoolManager. Layer trees are edited and loaded on one side; the other acquires the pool,
 * takes counted references into a HeldNote, reads through them, and gives them back through a
 * queue that collectGarbage empties. The first test runs these steps in sequence and checks for
 * allocations, the second runs both sides at once. The order matters: a note is retired before its
 * slot is reused, and garbage is collected on the editing side.
 */
#include "SampleTestTrees.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/TreeHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;
using murl::getChildWithType;

namespace
{
juce::MemoryBlock wavImage (int length, float level)
{
    auto audio = testSignal (2, length);
    audio.applyGain (level);
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, 32, 44100.0, image);
    return image;
}

// What a voice keeps from note start until it is retired.
struct HeldNote
{
    murl::TriggerSound::Ptr sound;
    murl::TriggerSound::Shape::Ptr shape;
    murl::TriggerSample::SampleAudio::Ptr audio;
};

// The audio side of a note: take the references, copy the envelopes into
// storage prepared in advance, read the audio within the limited range.
float startAndPlay (murl::TriggerSound& sound, HeldNote& note, murl::MultiStageBezEnv& volumeCopy) noexcept
{
    note.sound = &sound;
    note.shape = sound.acquireSharedShape();
    // Copy assignment reuses the vector's memory only while its capacity suffices, so callers
    // reserve 64 stages beforehand.
    volumeCopy = note.shape->volumeEnvelope;
    float sum = (float) volumeCopy.getNumStages();

    if (auto* sample = dynamic_cast<murl::TriggerSample*> (&sound))
    {
        note.audio = sample->acquireSharedAudio();
        // The range is worked out against the audio this note holds, because a reload can swap in
        // audio of another length at any moment.
        const auto range = sample->getPlaybackRange (*note.audio);
        for (int ch = 0; ch < note.audio->audio.getNumChannels(); ++ch)
        {
            // Reads the zero frame too, as interpolation near the ends does.
            const auto* x = note.audio->audio.getReadPointer (ch);
            for (int i = range.activeStart - 7; i < range.activeEnd + 7; ++i)
                sum += x[i];
        }
    }
    return sum;
}

// On a retry the pointers already handed over are null, and unused slots arrive empty, so retire
// must report success for null or the loop would not end.
void retireNote (SamplePoolManager& pool, HeldNote& note) noexcept
{
    // The queue is emptied by the other thread; a full queue is retried.
    while (! (pool.retire (note.audio) && pool.retire (note.shape) && pool.retire (note.sound)))
        std::this_thread::yield();
}
} // namespace

TEST (SoundHandOver, AudioSideTakesAndReleasesWithoutAllocating)
{
    SamplerFixture f;
    auto layer = f.addLayer (ids::sample);
    layer.setProperty (ids::data, wavImage (1000, 0.5f), nullptr);
    f.pool.loadSample (layer);

    murl::MultiStageBezEnv volumeCopy;
    volumeCopy.stages.reserve (64);
    HeldNote note;
    const SamplePoolManager::Pool* pool = nullptr;
    EXPECT_NO_ALLOCATION (pool = f.pool.acquirePool());
    ASSERT_NE (pool, nullptr);
    ASSERT_EQ (pool->sounds.size(), 1u);
    EXPECT_NO_ALLOCATION (startAndPlay (*pool->sounds[0], note, volumeCopy));

    // A reload while the note plays: the note keeps its audio.
    const auto* playing = note.audio.get();
    // Half the length of the first image, so 1000 or 500 tells which audio a note holds.
    layer.setProperty (ids::data, wavImage (500, 0.25f), nullptr);
    f.pool.loadSample (layer);
    EXPECT_EQ (playing->getLength(), 1000);
    EXPECT_EQ (note.audio->getLength(), 1000);

    // Dropped on the audio side, destroyed only by the message thread.
    EXPECT_NO_ALLOCATION (retireNote (f.pool, note));
    EXPECT_EQ (note.audio, nullptr);
    // The pool is acquired again here, so the new note sees the reloaded audio.
    EXPECT_NO_ALLOCATION (startAndPlay (*f.pool.acquirePool()->sounds[0], note, volumeCopy));
    EXPECT_EQ (note.audio->getLength(), 500);
    EXPECT_NO_ALLOCATION (retireNote (f.pool, note));
    f.pool.collectGarbage();
}

TEST (SoundHandOver, EditsAndReloadsOverlapNotes)
{
    SamplerFixture f;
    auto sample = f.addLayer (ids::sample);
    sample.setProperty (ids::data, wavImage (2000, 0.5f), nullptr);
    auto synth = f.addLayer (ids::synth1);
    f.pool.loadSample (sample);
    synth.setProperty (ids::storage, f.pool.createSynth()->id, nullptr);
    f.pool.updateSound (synth);

    std::atomic<bool> done { false };
    std::atomic<int> notesPlayed { 0 };

    std::thread audio ([&]
    {
        std::array<HeldNote, 8> notes;
        std::vector<murl::MultiStageBezEnv> copies (notes.size());
        for (auto& copy : copies)
            copy.stages.reserve (64);
        float sink = 0.0f;
        size_t next = 0;

        while (! done.load (std::memory_order_acquire))
        {
            const auto* pool = f.pool.acquirePool();
            for (const auto& sound : pool->sounds)
            {
                auto& note = notes[next];
                // Assigning over an unretired note could drop the last reference, and so destroy
                // the object, on this thread.
                retireNote (f.pool, note);
                sink += startAndPlay (*sound, note, copies[next]);
                sink += sound->gain.load (std::memory_order_relaxed);
                next = (next + 1) % notes.size();
                notesPlayed.fetch_add (1, std::memory_order_relaxed);
            }
        }

        for (auto& note : notes)
            retireNote (f.pool, note);
        EXPECT_TRUE (std::isfinite (sink));
    });

    auto envelope = getChildWithType (synth, ids::envvol);
    auto stages = getChildWithType (envelope, ids::stages);
    auto range = getChildWithType (sample, ids::actrange);

    // Edits go on until the audio side has started many notes meanwhile.
    for (int round = 0; round < 300 || notesPlayed.load() < 3000; ++round)
    {
        stages.getChild (1).setProperty (ids::duration, 10.0 + round, nullptr);
        // The count climbs by one a round to 12, then falls to 3 in a single round, staying well
        // below the 64 reserved stages.
        if (stages.getNumChildren() < 12)
            stages.appendChild (murl::MultiStageBezEnvVT::createStageTree (0.5, 30.0, { 0.3, 0.3 }, { 0.6, 0.6 }), nullptr);
        else
            while (stages.getNumChildren() > 3)
                stages.removeChild (stages.getNumChildren() - 1, nullptr);
        // Loop start runs through 0, 1 and 2 and never passes the loop end of 2, which exists even
        // with three stages.
        envelope.setProperty (ids::loopstart, round % 3, nullptr);
        envelope.setProperty (ids::loopend, 2, nullptr);
        sample.setProperty (ids::gain, -(double) (round % 20), nullptr);
        range.setProperty (ids::min, round % 500, nullptr);
        // The end moves between 1301 and 2000 and can lie beyond the audio: round 0 sets 2000,
        // then loads only 1000 samples.
        range.setProperty (ids::max, 2000 - round % 700, nullptr);

        if (round % 10 == 0)
        {
            // A reload with audio of another length.
            sample.setProperty (ids::data, wavImage (1000 + (round * 37) % 3000, 0.3f), nullptr);
            f.pool.loadSample (sample);
        }
        // Without this, a full queue would leave the audio thread retrying and notesPlayed would
        // stop rising.
        f.pool.collectGarbage();
    }

    done.store (true, std::memory_order_release);
    audio.join();
    // Runs after the join because the audio thread retires its last eight notes once it has seen
    // done.
    f.pool.collectGarbage();
    EXPECT_GE (notesPlayed.load(), 3000);
}
