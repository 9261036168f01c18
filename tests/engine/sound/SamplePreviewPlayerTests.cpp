#include "engine/sound/SamplePreviewPlayer.h"
#include "support/AllocationCounter.h"
#include "support/ThreadHold.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double engineRate = 44100.0;

// Sample i of channel c in the test files: exact in 32-bit float.
float fileSample (int channel, int i)
{
    return (channel == 0 ? 1.0f : -0.5f) * (float) (i + 1) / 4096.0f;
}

class SamplePreviewPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A 32-bit float WAV file of `length` samples per channel.
    juce::File writeWav (const juce::String& name, int channels, int length, double rate = engineRate)
    {
        const auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> audio (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, fileSample (c, i));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        return file;
    }

    // Files of up to a ring's length are read completely when a preview
    // starts, so every test block holds the file's samples.
    std::unique_ptr<murl::SamplePreviewPlayer> makePlayer() { return std::make_unique<murl::SamplePreviewPlayer>(); }

    // A random name: test processes run in parallel.
    const juce::File folder = juce::File::createTempFile ("drumvex3-preview");
    juce::AudioFormatManager formats;
};

/** Where the reads of a GatedWavFormat's readers stand. Reads on the thread
    that made the reader (the first ring-full, which a preview reads where it
    starts) pass; reads on any other thread, the preview thread's, are counted
    and wait while the gate is shut, as reads from a slow or sleeping disk. */
struct ReadGate
{
    void shut() { isOpen.store (false); }

    void open()
    {
        isOpen.store (true);
        opened.signal();
    }

    // Preview thread, inside a read.
    void pass()
    {
        previewThreadId.store (::gettid());
        readsStarted.fetch_add (1);
        while (! isOpen.load())
            opened.wait (10);
    }

    std::atomic<bool> isOpen { true };
    std::atomic<int> readsStarted { 0 };
    std::atomic<pid_t> previewThreadId { 0 };
    juce::WaitableEvent opened { true };
};

/** A WAV reader whose reads pass a ReadGate when they are made off the
    thread that made it. */
class GatedWavReader final : public juce::AudioFormatReader
{
public:
    GatedWavReader (std::unique_ptr<juce::AudioFormatReader> wavReader, ReadGate& readGate)
        : juce::AudioFormatReader (nullptr, "gated WAV"), wav (std::move (wavReader)), gate (readGate)
    {
        sampleRate = wav->sampleRate;
        bitsPerSample = wav->bitsPerSample;
        lengthInSamples = wav->lengthInSamples;
        numChannels = wav->numChannels;
        usesFloatingPointData = wav->usesFloatingPointData;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (juce::Thread::getCurrentThreadId() != creator)
            gate.pass();
        return wav->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> wav;
    ReadGate& gate;
    const juce::Thread::ThreadID creator = juce::Thread::getCurrentThreadId();
};

/** Reads WAV files named "*.gated" through GatedWavReaders. */
class GatedWavFormat final : public juce::AudioFormat
{
public:
    GatedWavFormat() : juce::AudioFormat ("gated WAV", ".gated") {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> wav (juce::WavAudioFormat().createReaderFor (stream, deleteStreamIfOpeningFails));
        return wav != nullptr ? new GatedWavReader (std::move (wav), gate) : nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    ReadGate gate;
};

/** Whether thread `threadId` of this process sleeps (state S): blocked on a
    lock or an event, not running nor runnable. */
bool threadSleeps (pid_t threadId)
{
    const auto stat = juce::File ("/proc/self/task/" + juce::String (threadId) + "/stat").loadFileAsString();
    // The state follows the name, which is in parentheses and may hold spaces.
    return stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('S');
}

/** Waits, polling, until `done()` holds or `timeoutMs` have passed; returns whether it holds. */
template <typename Predicate>
bool waitUntil (Predicate&& done, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

TEST_F (SamplePreviewPlayerTest, FileChannelsMapOntoTheOutputChannels)
{
    const auto mono = writeWav ("mono.wav", 1, 4000);
    const auto stereo = writeWav ("stereo.wav", 2, 4000);

    struct Case
    {
        const char* name;
        juce::File file;
        int outputChannels;
        std::vector<std::vector<float>> weights; // per output channel: weight of each file channel
    };
    const Case cases[] = {
        { "mono into stereo", mono, 2, { { 1.0f }, { 1.0f } } },
        { "mono into three channels", mono, 3, { { 1.0f }, { 1.0f }, { 1.0f } } },
        { "stereo into stereo", stereo, 2, { { 1.0f, 0.0f }, { 0.0f, 1.0f } } },
        { "stereo into mono is summed", stereo, 1, { { 1.0f, 1.0f } } },
        { "stereo into three channels repeats the last", stereo, 3, { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        auto player = makePlayer();
        ASSERT_TRUE (player->startPreview (c.file, formats, engineRate)) << c.name;
        EXPECT_TRUE (player->isPlaying());

        // The output already holds a signal: the preview is added to it.
        juce::AudioBuffer<float> output (c.outputChannels, 512);
        for (int ch = 0; ch < c.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.25f, 512);

        EXPECT_FALSE (player->addNextBlock (output, c.outputChannels)) << c.name;

        for (int ch = 0; ch < c.outputChannels; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                auto expected = 0.25f;
                for (size_t fileChannel = 0; fileChannel < c.weights[(size_t) ch].size(); ++fileChannel)
                    expected += c.weights[(size_t) ch][fileChannel] * fileSample ((int) fileChannel, i);
                ASSERT_FLOAT_EQ (output.getSample (ch, i), expected) << c.name << ", channel " << ch << ", sample " << i;
            }
    }
}

TEST_F (SamplePreviewPlayerTest, TheLastBlockIsAddedAndThePlayerGoesIdle)
{
    const auto file = writeWav ("short.wav", 1, 3000);
    auto player = makePlayer();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));

    // Blocks of 1024: the resampler reads a few samples ahead, so the reader
    // reaches the file's end during the third block.
    juce::AudioBuffer<float> output (2, 1024);
    std::vector<bool> ended;
    for (int block = 0; block < 3; ++block)
    {
        output.clear();
        ended.push_back (player->addNextBlock (output, 2));
    }
    EXPECT_EQ (ended, (std::vector<bool> { false, false, true }));
    EXPECT_FALSE (player->isPlaying());

    // The third block held samples 2048 .. 2999 and silence after them.
    EXPECT_FLOAT_EQ (output.getSample (0, 0), fileSample (0, 2048));
    EXPECT_FLOAT_EQ (output.getSample (1, 951), fileSample (0, 2999));
    EXPECT_EQ (output.getMagnitude (0, 952, 72), 0.0f);

    // Idle: nothing is added any more.
    output.clear();
    EXPECT_FALSE (player->addNextBlock (output, 2));
    EXPECT_EQ (output.getMagnitude (0, 1024), 0.0f);
    player->collectGarbage();
}

TEST_F (SamplePreviewPlayerTest, ResamplesToTheEngineRate)
{
    const auto file = writeWav ("half-rate.wav", 1, 3000, engineRate / 2);
    auto player = makePlayer();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));

    // At half the rate every file sample lasts two output samples: the file
    // ends after about 6000 output samples, in the sixth block of 1024.
    juce::AudioBuffer<float> output (1, 1024);
    int blocks = 0;
    bool ended = false;
    while (! ended && blocks < 10)
    {
        output.clear();
        ended = player->addNextBlock (output, 1);
        ++blocks;
        if (blocks == 2)
        {
            // The ramp rises half as fast (the low-pass only smooths it).
            const auto slope = output.getSample (0, 600) - output.getSample (0, 500);
            EXPECT_NEAR (slope, 50.0f / 4096.0f, 1.0e-4f);
        }
    }
    EXPECT_TRUE (ended);
    EXPECT_EQ (blocks, 6);
}

TEST_F (SamplePreviewPlayerTest, MissingOrUnreadableFilesLeaveThePlayerIdle)
{
    const auto file = writeWav ("playing.wav", 2, 50000);
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    auto player = makePlayer();
    juce::AudioBuffer<float> output (2, 256);

    ASSERT_TRUE (player->startPreview (file, formats, engineRate));
    EXPECT_FALSE (player->startPreview (folder.getChildFile ("missing.wav"), formats, engineRate));
    EXPECT_FALSE (player->isPlaying()); // the missing file stopped the running preview
    output.clear();
    EXPECT_FALSE (player->addNextBlock (output, 2));
    EXPECT_EQ (output.getMagnitude (0, 256), 0.0f);

    EXPECT_FALSE (player->startPreview (text, formats, engineRate));
    EXPECT_FALSE (player->isPlaying());

    EXPECT_FALSE (player->startPreview (file, formats, 0.0)); // no engine rate yet
    EXPECT_FALSE (player->isPlaying());

    // A pipe named like a sample: opening it would wait for a writer.
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (player->startPreview (pipe, formats, engineRate));
    EXPECT_FALSE (player->isPlaying());
}

TEST_F (SamplePreviewPlayerTest, AnotherFileReplacesThePlayingPreview)
{
    const auto first = writeWav ("first.wav", 1, 50000);
    const auto second = writeWav ("second.wav", 2, 50000);
    auto player = makePlayer();
    juce::AudioBuffer<float> output (2, 256);

    ASSERT_TRUE (player->startPreview (first, formats, engineRate));
    output.clear();
    player->addNextBlock (output, 2);

    ASSERT_TRUE (player->startPreview (second, formats, engineRate));
    output.clear();
    EXPECT_FALSE (player->addNextBlock (output, 2));
    // The new file plays from its start, with its own second channel.
    EXPECT_FLOAT_EQ (output.getSample (0, 0), fileSample (0, 0));
    EXPECT_FLOAT_EQ (output.getSample (1, 10), fileSample (1, 10));

    player->stopPreview();
    EXPECT_FALSE (player->isPlaying());
}

TEST_F (SamplePreviewPlayerTest, AudioThreadNeitherAllocatesNorFrees)
{
    const auto file = writeWav ("long.wav", 2, 20000);
    auto player = makePlayer();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));

    // Odd and oversized blocks, through to the end of the file, whose chain
    // the audio thread hands over instead of freeing.
    juce::AudioBuffer<float> output (2, 1500);
    bool ended = false;
    EXPECT_NO_ALLOCATION ({
        for (int block = 0; block < 20 && ! ended; ++block)
            ended = player->addNextBlock (output, 2);
    });
    EXPECT_TRUE (ended);
    player->collectGarbage();
}

TEST_F (SamplePreviewPlayerTest, FilesLongerThanTheRingAreReadAheadInOrder)
{
    // Three ring lengths: the preview thread must refill the ring while the
    // audio side plays. An underrun would only insert silence, never reorder.
    constexpr int length = 3 * murl::SamplePreviewPlayer::ringLength;
    const auto file = writeWav ("long-mono.wav", 1, length);
    auto player = makePlayer();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));

    juce::AudioBuffer<float> output (1, 1024);
    int next = 0;
    bool ended = false;
    for (int block = 0; block < 1000 && ! ended; ++block)
    {
        output.clear();
        ended = player->addNextBlock (output, 1);
        for (int i = 0; i < 1024; ++i)
        {
            if (const auto sample = output.getSample (0, i); sample != 0.0f)
            {
                ASSERT_FLOAT_EQ (sample, fileSample (0, next++)) << "block " << block << ", sample " << i;
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_TRUE (ended);
    EXPECT_EQ (next, length);
    player->collectGarbage();
}

// A stop asks the preview thread to end its slice and waits for the chunk in
// progress only: a slow disk holds the message thread for one chunk's read,
// not for the rest of the ring.
TEST_F (SamplePreviewPlayerTest, StoppingWaitsForTheChunkInProgressOnly)
{
    auto* gated = new GatedWavFormat();
    formats.registerFormat (gated, false);
    auto& gate = gated->gate;
    const auto file = writeWav ("long.gated", 1, 3 * murl::SamplePreviewPlayer::ringLength);

    auto player = makePlayer();
    gate.shut();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));

    // Half the ring played: the preview thread starts refilling it and is
    // held in its first read.
    juce::AudioBuffer<float> output (1, 1024);
    for (int block = 0; block < 16; ++block)
        player->addNextBlock (output, 1);
    ASSERT_TRUE (waitUntil ([&] { return gate.readsStarted.load() > 0; }));
    ASSERT_EQ (gate.readsStarted.load(), 1);

    // The gate opens once the stop waits for the slice in progress.
    const auto stoppingThread = ::gettid();
    std::thread opener ([&] {
        waitUntil ([&] { return threadSleeps (stoppingThread); });
        gate.open();
    });
    player->stopPreview();
    opener.join();

    // The held read may be the first of two for its chunk (the resampler's
    // input buffer wraps); no further chunk is read.
    EXPECT_FALSE (player->isPlaying());
    EXPECT_LE (gate.readsStarted.load() - 1, 1) << "reads the preview thread began after the stop was asked";
}

// The preview thread is never killed: destroying the player waits for it to
// end however long the system takes to run it. A thread killed by force is
// unwound through code that may not throw, and the process aborts.
TEST_F (SamplePreviewPlayerTest, DestructionWaitsForAPreviewThreadTheSystemDoesNotRun)
{
    auto* gated = new GatedWavFormat();
    formats.registerFormat (gated, false);
    const auto file = writeWav ("long.gated", 1, 3 * murl::SamplePreviewPlayer::ringLength);

    auto player = makePlayer();
    ASSERT_TRUE (player->startPreview (file, formats, engineRate));
    juce::AudioBuffer<float> output (1, 1024);
    for (int block = 0; block < 16; ++block)
        player->addNextBlock (output, 1);
    ASSERT_TRUE (waitUntil ([&] { return gated->gate.readsStarted.load() > 0; }));
    player->stopPreview();

    // Held well past the 100 ms after which JUCE would kill the thread.
    constexpr auto heldFor = std::chrono::milliseconds (500);
    drumvex3::test::ThreadHold hold (gated->gate.previewThreadId.load());
    ASSERT_TRUE (waitUntil ([&] { return hold.isHolding(); }));
    const auto destroyedAfter = hold.timeWhileHeldFor (heldFor, [&] { player.reset(); });

    EXPECT_GE (destroyedAfter, heldFor - std::chrono::milliseconds (50));
}
