#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/DetectorFilterFactory.h"
#include "dsp/filters/FilterListAudioProcessor.h"
#include "dsp/filters/FilterListUtilities.h"
#include "dsp/filters/VariFilter.h"
#include "state/Identifiers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace drumvex3::test;

namespace
{
constexpr double listRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr int fadeSamples = 12000; // 0.25 s
const double doubling = 20.0 * std::log10 (2.0);

namespace ids = murl::ids;

// A band list with its processor, run block by block on a mono buffer with
// the running audio time the detector would pass.
class FilterList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<murl::FilterListAudioProcessor> (bandList, factory);
        processor->prepare (listRate);
    }

    juce::ValueTree addBand (double type, double gain = 0.0, double freq = 1000.0, double bw = 1.0, double poles = 2.0,
                             double enabled = 1.0)
    {
        juce::ValueTree band ("filter");
        band.setProperty (ids::type, type, nullptr)
            .setProperty (ids::gain, gain, nullptr)
            .setProperty (ids::freq, freq, nullptr)
            .setProperty (ids::bw, bw, nullptr)
            .setProperty (ids::poles, poles, nullptr)
            .setProperty (ids::enabled, enabled, nullptr);
        bandList.appendChild (band, nullptr);
        return band;
    }

    double now() const { return (double) samplesDone / listRate; }

    /** Runs blocks of a constant input and returns every output sample. */
    std::vector<float> run (int numBlocks, float input = 1.0f)
    {
        std::vector<float> out;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, input);

            processor->process (buffer, now());
            samplesDone += blockSize;
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        return out;
    }

    /** Runs blocks until the next block starts more than `seconds` after now. */
    std::vector<float> runFor (double seconds, float input = 1.0f)
    {
        const auto end = now() + seconds;
        std::vector<float> out;
        while (now() <= end)
        {
            const auto block = run (1, input);
            out.insert (out.end(), block.begin(), block.end());
        }
        return out;
    }

    const murl::FilterListAudioProcessor::Band& band (int index) const
    {
        const auto* b = processor->getBand (index);
        EXPECT_NE (b, nullptr);
        return *b;
    }

    juce::ValueTree bandList { ids::filters };
    murl::DetectorFilterFactory factory;
    std::unique_ptr<murl::FilterListAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 1, blockSize };
    juce::int64 samplesDone = 0;
};

/** Checks that `out` moves in a straight line from `from` to `to` over the
    0.25 s fade and then stays there. */
void expectFade (const std::vector<float>& out, double from, double to, double tolerance, const char* what)
{
    ASSERT_GE (out.size(), (size_t) fadeSamples + 2 * blockSize) << what;

    for (size_t s = 0; s < out.size(); ++s)
    {
        const auto share = std::min ((double) s / fadeSamples, 1.0);
        ASSERT_NEAR (out[s], from + (to - from) * share, tolerance) << what << " at sample " << s;
    }
}
} // namespace

TEST_F (FilterList, BandSwitchedOnFadesInOverAQuarterSecondAndOutWhenSwitchedOff)
{
    auto node = addBand (0, doubling); // a gain band doubling the level

    // A new band waits for its first rebuild more than 0.3 s into the audio.
    const auto before = run (31);
    EXPECT_EQ (processor->getNumBands(), 1);
    EXPECT_EQ (band (0).getCurrentFilter(), nullptr);
    for (const auto s : before)
        ASSERT_EQ (s, 1.0f);

    const auto fadeIn = runFor (0.3);
    EXPECT_EQ (band (0).getCurrentFilter()->factoryIndex, 0);
    EXPECT_EQ (band (0).getCurrentWeight(), 1.0f);
    expectFade (fadeIn, 1.0, 2.0, 1.0e-4, "fade in");
    EXPECT_EQ (fadeIn.back(), 2.0f);

    node.setProperty (ids::enabled, 0, nullptr);
    const auto fadeOut = runFor (0.3);
    expectFade (fadeOut, 2.0, 1.0, 1.0e-4, "fade out");
    EXPECT_EQ (fadeOut.back(), 1.0f);
    EXPECT_EQ (band (0).getCurrentFilter(), nullptr);
    EXPECT_EQ (band (0).getFadingOutFilter(), nullptr);
}

TEST_F (FilterList, KindAndPoleChangesCrossFadeTheOldFilterIntoTheNew)
{
    struct Case
    {
        const char* what;
        juce::Identifier property;
        double value;
        int newKind;
        double endLevel;
    };

    // Same kind and level with other poles: the fade must not dip. A peak at
    // 1 kHz passes DC at about 0 dB: the level falls from 2 to 1.
    const Case cases[] = { { "poles", ids::poles, 4.0, 0, 2.0 }, { "type", ids::type, 3.0, 3, 1.0 } };

    for (const auto& c : cases)
    {
        bandList.removeAllChildren (nullptr);
        processor->process (buffer, now()); // drops the old band
        auto node = addBand (0, doubling);
        runFor (0.7); // rebuilt, faded in and more than 0.3 s past it
        const auto* oldFilter = band (0).getCurrentFilter();
        ASSERT_NE (oldFilter, nullptr);

        node.setProperty (c.property, c.value, nullptr);
        const auto first = run (1);
        EXPECT_EQ (band (0).getFadingOutFilter(), oldFilter) << c.what;
        EXPECT_NE (band (0).getCurrentFilter(), oldFilter) << c.what;
        EXPECT_EQ (band (0).getCurrentFilter()->factoryIndex, c.newKind) << c.what;
        EXPECT_NEAR (band (0).getCurrentWeight() + band (0).getFadingOutWeight(), 1.0f, 1.0e-6f) << c.what;

        auto fade = first;
        const auto rest = runFor (0.3);
        fade.insert (fade.end(), rest.begin(), rest.end());
        expectFade (fade, 2.0, c.endLevel, 2.0e-3, c.what);
        EXPECT_EQ (band (0).getFadingOutFilter(), nullptr) << c.what;
    }
}

TEST_F (FilterList, ASecondChangeWaitsUntilMoreThanPointThreeSecondsAfterTheFirstRebuild)
{
    auto node = addBand (0);

    // The kind in use at each block start, in 10 ms steps.
    std::vector<int> kinds;
    for (int block = 0; block < 80; ++block)
    {
        if (block == 35)
            node.setProperty (ids::type, 3, nullptr);
        if (block == 45)
            node.setProperty (ids::type, 5, nullptr);

        run (1);
        const auto* filter = band (0).getCurrentFilter();
        kinds.push_back (filter != nullptr ? filter->factoryIndex : -1);
    }

    for (int block = 0; block < 80; ++block)
    {
        // First rebuild at 0.31 s; the next at the first block more than
        // 0.3 s later (0.62 s), taking the newest type: 3 is never built.
        const auto expected = block < 31 ? -1 : (block < 62 ? 0 : 5);
        EXPECT_EQ (kinds[(size_t) block], expected) << "block at " << block * 10 << " ms";
    }

    // A type of 2.6 rounds to 3; -1 and 7 are clamped to the ends of the list.
    for (const auto& [type, kind] : { std::pair { 2.6, 3 }, std::pair { -1.0, 0 }, std::pair { 7.0, 6 } })
    {
        node.setProperty (ids::type, type, nullptr);
        runFor (0.31);
        EXPECT_EQ (band (0).getCurrentFilter()->factoryIndex, kind) << type;
    }

    // A value that is not a number is no change.
    const auto* settled = band (0).getCurrentFilter();
    node.setProperty (ids::poles, std::numeric_limits<double>::quiet_NaN(), nullptr);
    runFor (0.31);
    EXPECT_FALSE (band (0).rebuild);
    EXPECT_EQ (band (0).getCurrentFilter(), settled);
    EXPECT_EQ (band (0).getFadingOutFilter(), nullptr);
}

TEST_F (FilterList, OutOfRangeValuesAreProcessedAtTheNearestEndOfTheirRange)
{
    struct Case
    {
        double freq, gain, bw;
        double expectedFreq, expectedGain, expectedBw;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 5.0, 50.0, 0.0, 10.0, 40.0, 0.01 },
        { 40000.0, -60.0, 20.0, 30000.0, -40.0, 8.0 },
        { nan, nan, nan, 10.0, -40.0, 0.01 },
        { 1000.0, 6.0, -1.0, 1000.0, 6.0, 0.01 },
    };

    for (const auto& c : cases)
    {
        bandList.removeAllChildren (nullptr);
        processor->process (buffer, now());
        addBand (3, c.gain, c.freq, c.bw); // a peak: every value takes part
        const auto out = runFor (0.6, 0.5f);

        const auto* filter = band (0).getCurrentFilter();
        ASSERT_NE (filter, nullptr);
        EXPECT_EQ (filter->frequency, c.expectedFreq);
        EXPECT_EQ (filter->gain, c.expectedGain);
        EXPECT_EQ (filter->bandwidth, c.expectedBw);
        EXPECT_EQ (filter->q, (double) 0.71f);

        for (const auto s : out)
            ASSERT_TRUE (std::isfinite (s)) << c.freq << " Hz " << c.gain << " dB " << c.bw << " oct";

        // The design is the one of a peak set to the limited values.
        murl::VariFilterPeak reference;
        prepareFilter (reference, listRate, 1, 2.0, c.expectedFreq, c.expectedGain, c.expectedBw);
        const auto& designed = dynamic_cast<const murl::VariFilterPeak&> (*filter);
        for (const auto hz : { 20.0, 500.0, 1000.0, 5000.0 })
            EXPECT_NEAR (cascadeLevelDb (designed.cascade, hz, listRate), cascadeLevelDb (reference.cascade, hz, listRate), 1.0e-9);
    }

    // Edits of frequency, gain and width reach the filter in the next block, without a rebuild.
    const auto* filter = band (0).getCurrentFilter();
    bandList.getChild (0).setProperty (ids::freq, 2.0, nullptr).setProperty (ids::gain, 45.0, nullptr);
    run (1);
    EXPECT_EQ (band (0).getCurrentFilter(), filter);
    EXPECT_EQ (band (0).getFadingOutFilter(), nullptr);
    EXPECT_EQ (filter->frequency, 10.0);
    EXPECT_EQ (filter->gain, 40.0);
}

TEST_F (FilterList, PrepareDuringAFadeCompletesIt)
{
    auto node = addBand (0, doubling);
    runFor (0.3); // fading in from 0.31 s
    run (10);
    EXPECT_GT (band (0).getCurrentWeight(), 0.1f);
    EXPECT_LT (band (0).getCurrentWeight(), 0.9f);

    processor->prepare (listRate);
    EXPECT_EQ (band (0).getCurrentWeight(), 1.0f);
    for (const auto s : run (1))
        ASSERT_EQ (s, 2.0f);

    // A cross-fade ends with the new filter alone, and a new listRate reaches it.
    runFor (0.3);
    node.setProperty (ids::poles, 4, nullptr);
    run (5);
    ASSERT_NE (band (0).getFadingOutFilter(), nullptr);
    const auto* newFilter = band (0).getCurrentFilter();

    processor->prepare (96000.0);
    EXPECT_EQ (band (0).getFadingOutFilter(), nullptr);
    EXPECT_EQ (band (0).getCurrentFilter(), newFilter);
    EXPECT_EQ (band (0).getCurrentWeight(), 1.0f);
    EXPECT_EQ (newFilter->sampleRate, 96000.0);
    EXPECT_EQ (band (0).sampleRate, 96000.0);
    EXPECT_EQ (band (0).fadeLength, 24000.0f);
}

TEST_F (FilterList, RemovingTheFirstBandShiftsTheOthersOntoTheBandsBefore)
{
    addBand (0, doubling);
    addBand (3, 6.0);
    addBand (3, -6.0, 200.0);
    runFor (0.7);
    ASSERT_EQ (processor->getNumBands(), 3);
    const auto* first = processor->getBand (0);
    const auto* second = processor->getBand (1);
    const auto* peakOfSecond = second->getCurrentFilter();

    bandList.removeChild (0, nullptr);
    run (1);

    // Band objects stay in place and take the values of the child now at their position.
    ASSERT_EQ (processor->getNumBands(), 2);
    EXPECT_EQ (processor->getBand (0), first);
    EXPECT_EQ (processor->getBand (1), second);

    EXPECT_EQ (first->type, 3.0);
    EXPECT_EQ (first->getCurrentFilter()->factoryIndex, 3); // gain -> peak: rebuilt with a fade
    EXPECT_EQ (first->getFadingOutFilter()->factoryIndex, 0);

    EXPECT_EQ (second->getCurrentFilter(), peakOfSecond); // peak -> peak: only new values
    EXPECT_EQ (second->getFadingOutFilter(), nullptr);
    EXPECT_EQ (peakOfSecond->frequency, 200.0);
    EXPECT_EQ (peakOfSecond->gain, -6.0);
}

TEST_F (FilterList, AudioPassesUnchangedWithoutBandsOrBeforeTheFirstRebuild)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const auto withBand : { false, true })
    {
        if (withBand)
            addBand (3, 12.0);

        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, dist (rng));

        const auto input = buffer;
        processor->process (buffer, 0.2);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << (withBand ? "new band" : "no bands");
    }

    // A band missing every property is an unused gain stage: off ("enabled" reads 0).
    bandList.appendChild (juce::ValueTree ("filter"), nullptr);
    processor->process (buffer, 1.0);
    EXPECT_EQ (processor->getBand (1)->getCurrentFilter(), nullptr);
    EXPECT_EQ (processor->getBand (1)->enabled, 0.0);
}

TEST_F (FilterList, StereoBuffersAndBlocksLongerThanTheFadeBlockAreFilteredAlike)
{
    addBand (4, 0.0, 1000.0, 1.0, 4.0); // band stop
    juce::AudioBuffer<float> stereo (2, 3000);

    auto time = 0.0;
    for (int block = 0; block < 13; ++block) // through the whole fade in
    {
        for (int i = 0; i < stereo.getNumSamples(); ++i)
        {
            const auto x = (float) std::sin (2.0 * std::numbers::pi * 1000.0 * (block * 3000 + i) / listRate);
            stereo.setSample (0, i, x);
            stereo.setSample (1, i, x);
        }

        processor->process (stereo, time);
        time += 3000.0 / listRate;

        for (int i = 0; i < stereo.getNumSamples(); ++i)
            ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i)) << "block " << block;
    }

    // Faded in and notched out: the 1 kHz sine is gone.
    EXPECT_EQ (processor->getBand (0)->getCurrentWeight(), 1.0f);
    EXPECT_LT (stereo.getMagnitude (0, 2000, 1000), 0.01f);
}

// The list runs bands at full weight together, their cascades in series; a
// second list on an identical band list, run band after band through each
// band's own process(), must give the same samples while bands fade in, take
// new values, switch off and on, and with a band of a kind without a cascade
// (the gain) among them.
TEST_F (FilterList, BandsRunTogetherGiveTheSamplesOfBandAfterBand)
{
    juce::ValueTree otherList { ids::filters };
    murl::FilterListAudioProcessor other (otherList, factory);
    other.prepare (listRate);

    struct BandValues { double type, gain, freq, bw, poles; };
    const BandValues values[] = { { 1, 0.0, 30.0, 1.0, 4.0 }, { 2, 0.0, 2000.0, 1.0, 4.0 }, { 0, -6.0, 1000.0, 1.0, 2.0 },
                                  { 3, 6.0, 60.0, 1.0, 2.0 },  { 4, 0.0, 190.0, 0.5, 2.0 } };
    for (const auto& v : values)
        for (auto* list : { &bandList, &otherList })
        {
            juce::ValueTree node ("filter");
            node.setProperty (ids::type, v.type, nullptr).setProperty (ids::gain, v.gain, nullptr)
                .setProperty (ids::freq, v.freq, nullptr).setProperty (ids::bw, v.bw, nullptr)
                .setProperty (ids::poles, v.poles, nullptr).setProperty (ids::enabled, 1.0, nullptr);
            list->appendChild (node, nullptr);
        }

    // Edits applied to both lists before the given block (blocks of 10 ms).
    struct Edit { int block, bandIndex; juce::Identifier property; double value; };
    const Edit edits[] = { { 70, 3, ids::gain, 9.0 },     { 75, 0, ids::freq, 45.0 },  { 80, 1, ids::enabled, 0.0 },
                           { 90, 4, ids::bw, 2.0 },       { 120, 1, ids::enabled, 1.0 }, { 125, 2, ids::gain, 3.0 },
                           { 130, 3, ids::poles, 4.0 } };

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> reference (1, blockSize);

    for (int block = 0; block < 200; ++block)
    {
        for (const auto& e : edits)
            if (e.block == block)
                for (auto* list : { &bandList, &otherList })
                    list->getChild (e.bandIndex).setProperty (e.property, e.value, nullptr);

        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, noise (rng));
        reference.copyFrom (0, 0, buffer, 0, 0, blockSize);

        processor->process (buffer, now());

        // An empty block makes the other list take its newest bands (and do
        // any rebuild due now); then its bands run one after the other.
        juce::AudioBuffer<float> empty (1, 0);
        other.process (empty, now());
        ASSERT_EQ (other.getNumBands(), 5);
        for (int b = 0; b < other.getNumBands(); ++b)
        {
            // The same values the list hands its bands at block start.
            auto& band = const_cast<murl::FilterListAudioProcessor::Band&> (*other.getBand (b));
            band.applySettings (murl::FilterListAudioProcessor::BandSettings::fromNode (otherList.getChild (b)));
            band.process (reference, now());
        }
        samplesDone += blockSize;

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (0, i), reference.getSample (0, i)) << "block " << block << " sample " << i;
    }

    for (int b = 0; b < processor->getNumBands(); ++b)
        EXPECT_EQ (band (b).getCurrentWeight(), 1.0f) << "band " << b << " ends faded in";
}

TEST_F (FilterList, ProcessingAndRebuildsNeverAllocateOnTheAudioThread)
{
    auto gainBand = addBand (0, doubling);
    auto peakBand = addBand (3, 6.0);
    addBand (6, -3.01);
    addBand (1, 0.0, 80.0, 1.0, 4.0);

    // Each edit is made (and published) here; only the processing is counted.
    const auto processFor = [this] (double seconds)
    {
        const auto end = now() + seconds;
        while (now() <= end)
        {
            EXPECT_NO_ALLOCATION (processor->process (buffer, now()));
            samplesDone += blockSize;
        }
    };

    processFor (0.7); // first rebuilds, fades, steady
    peakBand.setProperty (ids::type, 4, nullptr).setProperty (ids::freq, 3000.0, nullptr);
    gainBand.setProperty (ids::poles, 3, nullptr);
    processFor (0.1); // cross-fades
    EXPECT_NE (processor->getBand (1)->getFadingOutFilter(), nullptr);
    processFor (0.25);
    peakBand.setProperty (ids::type, 3, nullptr); // back to the first copy of the pool
    gainBand.setProperty (ids::enabled, 0, nullptr);
    processFor (0.4);
    bandList.removeChild (0, nullptr);
    addBand (5, 3.0);
    processFor (0.4);
    EXPECT_NO_ALLOCATION (processor->prepare (44100.0));
    processFor (0.1);
    EXPECT_EQ (processor->getNumBands(), 4);
}

TEST_F (FilterList, BandsEditedOnTheMessageThreadWhileAnotherThreadProcesses)
{
    for (int i = 0; i < 3; ++i)
        addBand (i + 1, 3.0, 300.0 * (i + 1));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    // The audio thread: short blocks and a fast clock, so rebuilds keep coming.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (1, 64);
        auto time = 0.0;

        while (! stop.load())
        {
            for (int i = 0; i < 64; ++i)
                block.setSample (0, i, (float) std::sin (0.05 * (blocks.load() * 64 + i)));

            processor->process (block, time);
            time += 0.05;
            ++blocks;

            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (block.getSample (0, i)))
                    finite = false;
        }
    });

    // Edits start once the audio thread is running and go on while it runs.
    while (blocks.load() < 10)
        std::this_thread::yield();

    std::mt19937 rng (5);
    const auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };

    for (int edit = 0; edit < 3000; ++edit)
    {
        const auto numBands = bandList.getNumChildren();

        switch (pick (6))
        {
            case 0:
                if (numBands < 8)
                    addBand (pick (7), pick (20) - 10, 50.0 + pick (5000));
                break;
            case 1:
                if (numBands > 0)
                    bandList.removeChild (pick (numBands), nullptr);
                break;
            default:
                if (numBands > 0)
                {
                    auto node = bandList.getChild (pick (numBands));
                    node.setProperty (ids::type, pick (7), nullptr)
                        .setProperty (ids::freq, 20.0 + pick (15000), nullptr)
                        .setProperty (ids::gain, pick (30) - 15, nullptr)
                        .setProperty (ids::poles, 1 + pick (8), nullptr)
                        .setProperty (ids::enabled, pick (4) != 0, nullptr);
                }
                break;
        }

        if (edit % 100 == 0)
            processor->collectGarbage();
    }

    const auto blocksDuringEdits = blocks.load();
    while (blocks.load() < blocksDuringEdits + 10)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE (finite);

    // After the last edit the audio side runs the tree's list.
    processor->process (buffer, 1.0e6);
    EXPECT_EQ (processor->getNumBands(), bandList.getNumChildren());
}

TEST (FilterListUtilities, DeselectsEveryBandButOneThroughTheUndoManager)
{
    juce::ValueTree bandList (ids::filters);
    for (int i = 0; i < 4; ++i)
        bandList.appendChild (juce::ValueTree ("filter").setProperty (ids::selected, i != 2, nullptr), nullptr);

    juce::UndoManager undo;
    murl::FilterListUtilities utilities (bandList);
    const auto keep = bandList.getChild (1);

    undo.beginNewTransaction();
    EXPECT_TRUE (utilities.deselectAllExcept (keep, &undo));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((bool) bandList.getChild (i).getProperty (ids::selected), i == 1) << i;

    EXPECT_FALSE (utilities.deselectAllExcept (keep, &undo)); // nothing left to change

    undo.undo();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((bool) bandList.getChild (i).getProperty (ids::selected), i != 2) << i;
}
