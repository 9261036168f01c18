/*
 * Checks the render tool at three depths: its argument parser and state edits as plain functions,
 * whole renders through runRender, and the built program run as a child process. The render tests
 * share a fixture that makes its input files in a scratch folder and runs each test twice, with
 * the plug-in hosted and in-process. A render test writes an input, fills in the options, calls
 * runRender, then reads back the files it left. Failure tests delete the output file before the
 * call, because they also require that a refused render leaves none behind.
 */
#include "support/BuildPaths.h"
#include "RenderSession.h"
#include "platform/UserFileWriter.h"
#include "processor/PluginProcessor.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace drumvex3::render;

/** A short test signal: decaying bursts on a quiet noise floor. */
juce::AudioBuffer<float> testSignal (int channels, int length)
{
    // The fixed seed makes every call with the same size return the same samples, so files written
    // in separate calls can be compared. One generator serves the channels in turn: they share the
    // bursts but differ in their noise.
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            // A burst starts every 4800 samples, which is 0.1 s at 48 kHz: i = 4799 is the end of
            // the first and i = 4800 starts the second at 0. The sine is 0 there, so a burst rises
            // from the noise and doesn't jump to its peak. The noise stays within 0.0005 of zero.
            const auto sinceHit = i % 4800;
            audio.setSample (ch, i, 0.8f * std::exp (-0.002f * (float) sinceHit) * std::sin (0.05f * (float) sinceHit)
                                        + 0.001f * (random.nextFloat() - 0.5f));
        }
    return audio;
}

//==============================================================================
TEST (RenderArguments, CommandLinesAndTheirErrors)
{
    struct Case
    {
        juce::String commandLine;
        bool accepted;
        juce::String errorPart;
    };
    const Case cases[] = {
        { "in.wav out.wav", true, "" },
        { "in.wav out.wav --block 64 --in-process --set trig/threshold=-30 --set a/b=c", true, "" },
        { "in.wav", false, "INPUT and one OUTPUT" },
        { "in.wav out.wav extra.wav", false, "INPUT and one OUTPUT" },
        { "in.wav out.wav --loud", false, "unknown option --loud" },
        { "in.wav out.wav --block 0", false, "whole number" },
        { "in.wav out.wav --block 12x", false, "whole number" },
        { "in.wav out.wav --set threshold", false, "NODE/PROPERTY=VALUE" },
        { "in.wav out.wav --state", false, "--state needs a value" },
        { "in.wav out.wav --sample", false, "--sample needs a value" },
        { "in.wav out.wav --sample click.wav", true, "" },
        { "in.wav out.wav --save-state", false, "--save-state needs a value" },
        { "in.wav out.wav --save-state used.state --dump-state used.xml", true, "" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        // fromTokens splits at whitespace without regard to quotes, so no argument in the table
        // can hold a space. The plug-in path is only passed along; no such file has to exist for
        // parsing.
        const auto options = parseArguments (juce::StringArray::fromTokens (c.commandLine, false), juce::File ("/x.vst3"), error);
        EXPECT_EQ (options.has_value(), c.accepted) << c.commandLine;
        EXPECT_TRUE (error.contains (c.errorPart)) << c.commandLine << ": " << error;
        if (options && c.commandLine.contains ("--block 64"))
        {
            EXPECT_EQ (options->blockSize, 64);
            EXPECT_TRUE (options->inProcess);
            ASSERT_EQ (options->edits.size(), 2u);
            EXPECT_EQ (options->edits[0].path, "trig/threshold");
            EXPECT_EQ (options->edits[0].value, "-30");
        }
        // Refused lines yield no options, so these checks run on accepted rows only. They compare
        // presence in both directions: an option that was given must arrive, and one that was not
        // must stay unset.
        if (options)
        {
            EXPECT_EQ (options->sample.has_value(), c.commandLine.contains ("--sample")) << c.commandLine;
            EXPECT_EQ (options->sample.value_or (juce::File()).getFileName(), c.commandLine.contains ("--sample") ? "click.wav" : "");
            EXPECT_EQ (options->saveState.value_or (juce::File()).getFileName(), c.commandLine.contains ("--save-state") ? "used.state" : "");
            EXPECT_EQ (options->dumpState.value_or (juce::File()).getFileName(), c.commandLine.contains ("--dump-state") ? "used.xml" : "");
        }
    }
}

TEST (RenderArguments, EditsReachExistingPropertiesOnly)
{
    // A ValueTree is a handle to shared data. The local trig and sampler therefore still refer to
    // the nodes inside root after appendChild, and the checks below can read the edits through
    // them.
    juce::ValueTree root ("plugindata");
    juce::ValueTree trig ("trig");
    trig.setProperty ("threshold", -20.0, nullptr);
    root.appendChild (trig, nullptr);
    juce::ValueTree sampler ("sampler");
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree layer ("layer");
        layer.setProperty ("gain", 0, nullptr);
        sampler.appendChild (layer, nullptr);
    }
    root.appendChild (sampler, nullptr);

    // The index in a path counts from zero among the children: layer[1] is the second layer, so it
    // gets -6 while layer[0] keeps its 0. Both edits go in with one call.
    EXPECT_EQ (applyEdits (root, { { "trig/threshold", "-31.5" }, { "sampler/layer[1]/gain", "-6" } }), "");
    EXPECT_DOUBLE_EQ ((double) trig["threshold"], -31.5);
    EXPECT_EQ ((int) sampler.getChild (1)["gain"], -6);
    EXPECT_EQ ((int) sampler.getChild (0)["gain"], 0);

    // Each path fails at a different place: a wrong property on a real node, a wrong node name,
    // and an index one past the two layers. The last check makes sure that a refused edit has not
    // added the property it named.
    EXPECT_TRUE (applyEdits (root, { { "trig/thresh", "1" } }).contains ("unknown property"));
    EXPECT_TRUE (applyEdits (root, { { "trg/threshold", "1" } }).contains ("unknown node"));
    EXPECT_TRUE (applyEdits (root, { { "sampler/layer[2]/gain", "1" } }).contains ("unknown node"));
    EXPECT_FALSE (trig.hasProperty ("thresh"));
}

//==============================================================================
class RenderRuns : public testing::TestWithParam<bool> // hosted or in-process
{
protected:
    // Every render of the fixture starts from these options, so the test parameter decides here
    // alone whether the plug-in is hosted (false) or runs in-process (true). Tests add their
    // state, edits or block size to the returned copy.
    RenderOptions optionsFor (const juce::File& input, const juce::String& outputName)
    {
        RenderOptions options;
        options.input = input;
        options.output = scratchFile (outputName);
        options.inProcess = GetParam();
        options.pluginBundle = juce::File (drumvex3::test::builtBundlePath());
        return options;
    }

    // Only builds the path; nothing is created. Tests also use it for files that must be missing.
    juce::File scratchFile (const juce::String& name) const { return scratch.folder.getChildFile (name); }

    /** Writes the test signal as a 24-bit WAV file in the scratch folder. */
    juce::File writeTestInput (const juce::String& name, int channels, double rate, int length) const
    {
        // Writing the same name again in one test replaces the file, so a path must not be kept
        // for its earlier contents. The check is an EXPECT because googletest's ASSERT macros need
        // a function that returns void.
        const auto file = scratchFile (name);
        EXPECT_TRUE (drumvex3::test::writeWavFile (file, testSignal (channels, length), rate, 24)) << name;
        return file;
    }

    /** A 16-bit stereo WAV file of the test signal at 48 kHz, but for `value`
        written `offset` bytes after the start of its `chunk` chunk. */
    juce::File writePatchedWav (const juce::String& name, const char* chunk, int offset, juce::uint32 value) const
    {
        const auto file = scratchFile (name);
        EXPECT_TRUE (drumvex3::test::writeWavFile (file, testSignal (2, 2400), 48000.0, 16));
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        const auto* begin = static_cast<const char*> (bytes.getData());
        // The search takes the first place where the four letters of the chunk name occur, and
        // `offset` counts from there, name included. Offset 4 is thus the chunk's size field and
        // offset 8 its first content byte. If the name isn't found, `at` equals the file size and
        // the next check fails.
        const auto at = std::search (begin, begin + bytes.getSize(), chunk, chunk + 4) - begin;
        EXPECT_LT (at + offset + 4, (std::ptrdiff_t) bytes.getSize()) << chunk;
        // WAV stores its numbers with the low byte first, so the value is swapped on big-endian
        // machines before its bytes are copied in.
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
        bytes.copyFrom (&littleEndian, (int) at + offset, sizeof (littleEndian));
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** The same WAV file with its header naming `rate`. */
    juce::File writeWavAtRate (const juce::String& name, juce::uint32 rate) const
    {
        // The chunk name and its size take 4 bytes each, then the format tag and the channel count
        // 2 each: 4 + 4 + 2 + 2 = 12. Only the rate field changes; the audio is still the signal
        // written for 48 kHz.
        constexpr int sampleRateOffset = 12; // in the "fmt " chunk
        return writePatchedWav (name, "fmt ", sampleRateOffset, rate);
    }

    // googletest builds a new fixture object for each test, so no test sees the files of another.
    // Within one test the folder is shared by all its renders, which is why loops delete or rename
    // their outputs.
    drumvex3::test::TemporaryHome home;
    drumvex3::test::TemporaryFolder scratch { "drumvex3-render-test" };
};

TEST_P (RenderRuns, WritesFloatWavWithLatencyAndBlockSizeChangesNothing)
{
    // The length is a multiple of neither block size: 468 blocks of 64 leave 48 samples and 58
    // blocks of 512 leave 304. Both renders therefore meet the end of the input inside a block.
    const auto input = writeTestInput ("mono.wav", 1, 48000.0, 30000);
    drumvex3::test::WavFileContents outputs[2];
    int index = 0;
    for (const auto block : { 64, 512 })
    {
        auto options = optionsFor (input, "out" + juce::String (block) + ".wav");
        options.blockSize = block;
        juce::String error;
        double lastProgress = 0;
        const auto report = runRender (options, error, [&] (double p, double) { lastProgress = p; });
        ASSERT_TRUE (report.has_value()) << error;
        EXPECT_EQ (report->inputSamples, 30000);
        // The latency is not trimmed from the start of the output. The file is longer than the
        // input by that many samples, and its metadata names the number so that a reader can line
        // the two up.
        EXPECT_EQ (report->outputSamples, 30000 + report->latencySamples);
        EXPECT_GT (report->processingSeconds, 0.0);
        EXPECT_DOUBLE_EQ (lastProgress, 1.0);

        auto& out = outputs[index++];
        out = drumvex3::test::readWavFile (options.output);
        EXPECT_EQ (out.sampleRate, 48000.0);
        EXPECT_EQ (out.bitsPerSample, 32);
        EXPECT_TRUE (out.usesFloat);
        // The channel count comes from the report and not from the mono input, since the plug-in's
        // output layout decides it.
        EXPECT_EQ (out.audio.getNumChannels(), report->outputChannels);
        EXPECT_EQ (out.audio.getNumSamples(), report->outputSamples);
        EXPECT_EQ (out.metadata[latencyMetadataKey], "latency " + juce::String (report->latencySamples) + " samples");
    }

    // Equal lengths are required first, so that the loop can't read past the end of the shorter
    // buffer. The samples are then compared exactly, without a tolerance, and the first difference
    // ends the test instead of printing thousands.
    ASSERT_EQ (outputs[0].audio.getNumSamples(), outputs[1].audio.getNumSamples());
    for (int ch = 0; ch < outputs[0].audio.getNumChannels(); ++ch)
        for (int i = 0; i < outputs[0].audio.getNumSamples(); ++i)
            ASSERT_EQ (outputs[0].audio.getSample (ch, i), outputs[1].audio.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_P (RenderRuns, StateEditsAndDumpReachThePlugin)
{
    const auto input = writeTestInput ("short.wav", 2, 44100.0, 2000);
    auto options = optionsFor (input, "edited.wav");
    options.dumpState = scratchFile ("state.xml");
    options.saveState = scratchFile ("used.state");
    options.edits = { { "trig/params/thresholdmin", "-31.5" } };
    options.sample = writeTestInput ("my click.wav", 2, 44100.0, 300);
    // With the file gone beforehand, the dump read below can only come from this render.
    options.dumpState->deleteFile();

    juce::String error;
    ASSERT_TRUE (runRender (options, error).has_value()) << error;
    const auto dumped = juce::ValueTree::fromXml (options.dumpState->loadFileAsString());
    ASSERT_TRUE (dumped.isValid());
    EXPECT_DOUBLE_EQ ((double) dumped.getChildWithName ("trig").getChildWithName ("params")["thresholdmin"], -31.5);

    // The sample file is the only layer, completed by the plug-in.
    const auto layers = dumped.getChildWithName ("sampler").getChildWithName ("slist");
    // One layer of 300 samples and 2 channels matches the sample file written above, and its label
    // is the file name without the extension. The space in \"my click\" shows that the name is
    // kept whole.
    ASSERT_EQ (layers.getNumChildren(), 1);
    const auto layer = layers.getChild (0);
    EXPECT_EQ (layer.getType().toString(), "sample");
    EXPECT_EQ (layer["label"].toString(), "my click");
    EXPECT_EQ ((int) layer["len"], 300);
    EXPECT_EQ ((int) layer["numchannels"], 2);
    EXPECT_TRUE (layer["data"].isBinaryData());

    // The saved state is the plug-in's own chunk of the same tree, not the XML dump.
    juce::MemoryBlock saved;
    ASSERT_TRUE (options.saveState->loadFileAsData (saved));
    // readFromData reads JUCE's binary tree format. isEquivalentTo then compares types, properties
    // and children all the way down, so a difference in a nested layer counts as well.
    const auto savedTree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_TRUE (savedTree.isEquivalentTo (dumped)) << savedTree.toXmlString();

    // The dumped state loads back as a state file; the saved one renders
    // exactly what the sample and the edits did.
    auto fromDump = optionsFor (input, "again.wav");
    fromDump.state = *options.dumpState;
    EXPECT_TRUE (runRender (fromDump, error).has_value()) << error;

    // These options carry neither a sample nor edits. The click and the threshold can reach this
    // render only through the saved state, so equal audio proves that the state holds both.
    auto fromSaved = optionsFor (input, "saved.wav");
    fromSaved.state = *options.saveState;
    ASSERT_TRUE (runRender (fromSaved, error).has_value()) << error;
    const auto first = drumvex3::test::readWavFile (options.output).audio;
    const auto second = drumvex3::test::readWavFile (fromSaved.output).audio;
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    for (int ch = 0; ch < first.getNumChannels(); ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// The latency written and printed is the one of the render's rate, also when
// the state sets the mode before the plug-in knows that rate.
TEST_P (RenderRuns, ReportsTheLatencyOfTheRenderRate)
{
    struct Case
    {
        int mode;
        double rate;
        int latency;
    };
    // Mode 2 shows why the rate matters: 1200 samples at 48 kHz are 25 ms, and 25 ms at 44.1 kHz
    // are 1102.5 samples, expected as 1103. A latency taken at another rate would give the wrong
    // count in the report, the file length and the metadata, which are all checked.
    for (const auto& c : { Case { 1, 48000.0, 96 }, Case { 2, 44100.0, 1103 }, Case { 2, 48000.0, 1200 }, Case { 3, 48000.0, 24000 } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " at " + std::to_string (c.rate));
        auto options = optionsFor (writeTestInput ("in.wav", 1, c.rate, 1000), "latency.wav");
        options.edits = { { "trig/params/latencymode", juce::String (c.mode) } };
        juce::String error;
        const auto report = runRender (options, error);
        ASSERT_TRUE (report.has_value()) << error;
        EXPECT_EQ (report->latencySamples, c.latency);
        const auto out = drumvex3::test::readWavFile (options.output);
        EXPECT_EQ (out.audio.getNumSamples(), 1000 + c.latency);
        EXPECT_EQ (out.metadata[latencyMetadataKey], "latency " + juce::String (c.latency) + " samples");
    }
}

TEST_P (RenderRuns, BadInputGivesAReasonNotACrash)
{
    const auto good = writeTestInput ("good.wav", 1, 48000.0, 1000);
    const auto notAudio = scratchFile ("notes.txt");
    notAudio.replaceWithText ("not audio");
    const auto badState = scratchFile ("bad.xml");
    // This one is well-formed XML with the wrong root, while the next file is neither XML nor a
    // state chunk. They must give different reasons.
    badState.replaceWithText ("<?xml version=\"1.0\"?><other/>");
    const auto garbageState = scratchFile ("garbage.bin");
    garbageState.replaceWithText ("\x01\x02 garbage");
    const auto threeChannels = writeTestInput ("three.wav", 3, 48000.0, 100);

    // A 16-bit stereo WAV of 9.6 KB whose data chunk claims about 4 GB, and one
    // whose header names 2 GHz: the plug-in refuses both as a layer's image.
    const auto hugeClaim = writePatchedWav ("huge-claim.wav", "data", 4, 0xfffffff0u);
    const auto twoGigahertz = writeWavAtRate ("two-gigahertz.wav", 2000000000u);

    // The last two members have default values, so rows that need no sample or saved state can
    // leave them out. Each row should break one thing only, or the message could come from another
    // check.
    struct Case
    {
        juce::File input;
        std::optional<juce::File> state;
        std::vector<PropertyEdit> edits;
        juce::String errorPart;
        std::optional<juce::File> sample = {};
        std::optional<juce::File> saveState = {};
    };
    // The scratch folder stands in for a path that exists but is no file, both as input and as
    // sample. The value 1e999 is too large for a double and so is not finite. In the last row only
    // the saved state can't be written, and even then no output may remain.
    const Case cases[] = {
        { scratchFile ("missing.wav"), {}, {}, "input not found" },
        { scratch.folder, {}, {}, "not a file" },
        { notAudio, {}, {}, "not an audio file" },
        { good, scratchFile ("missing.xml"), {}, "not a readable state file" },
        { good, badState, {}, "its root is \"other\"" },
        { good, garbageState, {}, "neither a state chunk nor well-formed XML" },
        { good, {}, { { "params/nosuchproperty", "1" } }, "unknown property" },
        { good, {}, { { "nosuchnode/thresholdmin", "1" } }, "unknown node" },
        { good, {}, {}, "sample not found", scratchFile ("missing-click.wav") },
        { good, {}, {}, "sample not found", scratch.folder },
        { good, {}, {}, "the sample is not an audio file", notAudio },
        { good, {}, {}, "the sample must be a non-empty mono or stereo file", threeChannels },
        { good, {}, {}, "claims more audio than the file holds", hugeClaim },
        { good, {}, {}, "a rate above 4 MHz", twoGigahertz },
        { good, {}, { { "trig/params/thresholdmin", "1e999" } }, "not a finite number" },
        { good, {}, {}, "could not write", {}, scratchFile ("no-such-folder/used.state") },
    };

    for (const auto& c : cases)
    {
        auto options = optionsFor (c.input, "bad.wav");
        options.state = c.state;
        options.edits = c.edits;
        options.sample = c.sample;
        options.saveState = c.saveState;
        juce::String error;
        // All rows share one output name, so a file left by an earlier row would hide or fake a
        // result.
        options.output.deleteFile();
        EXPECT_FALSE (runRender (options, error).has_value()) << c.errorPart;
        EXPECT_TRUE (error.contains (c.errorPart)) << "expected \"" << c.errorPart << "\" in: " << error;
        EXPECT_FALSE (options.output.exists()) << c.errorPart << ": nothing is written";
    }
}

// The plug-in passes silence at a rate outside the range it runs at: such an
// input is refused with that range before anything is written (at 2 GHz
// JUCE's WAV writer would overflow). The ends of the range render.
TEST_P (RenderRuns, AnInputAtARateThePluginDoesNotRunIsRefusedBeforeAnythingIsWritten)
{
    using murl::PluginProcessor;
    // The expected range is built from the plug-in's own constants, so the test follows them when
    // they change. The casts make it whole numbers, as in the message.
    const auto range = juce::String ((int) PluginProcessor::lowestSampleRate) + " to "
                     + juce::String ((int) PluginProcessor::highestSampleRate) + " Hz";

    // The fixture's other tests render at 48 kHz, so 6000 Hz lies below the range and the
    // remaining rates lie above it.
    for (const auto rate : { 6000u, 1000000u, 4000000u, 2000000000u })
    {
        SCOPED_TRACE (rate);
        auto options = optionsFor (writeWavAtRate ("unusable-rate.wav", rate), "unusable-rate-out.wav");
        options.output.deleteFile();
        juce::String error;
        EXPECT_FALSE (runRender (options, error).has_value());
        EXPECT_TRUE (error.contains ("sample rate, " + juce::String (rate) + " Hz") && error.contains (range)) << error;
        EXPECT_FALSE (options.output.exists()) << "nothing is written";
    }

    // Both limits belong to the range, so a comparison that excluded either end would fail here.
    for (const auto rate : { PluginProcessor::lowestSampleRate, PluginProcessor::highestSampleRate })
    {
        SCOPED_TRACE (rate);
        auto options = optionsFor (writeWavAtRate ("edge-rate.wav", (juce::uint32) rate), "edge-rate-out.wav");
        juce::String error;
        ASSERT_TRUE (runRender (options, error).has_value()) << error;
        EXPECT_EQ (drumvex3::test::readWavFile (options.output).sampleRate, rate);
    }
}

// A state the plug-in loads renders, also one whose only difference from the
// state the plug-in holds is a threshold that is no number, which the plug-in
// drops (its state then stays as it was); a state it refuses, from a newer
// version, ends the render with that reason.
TEST_P (RenderRuns, AStateThePluginLoadsRendersAndOneItRefusesIsSaidSo)
{
    const auto input = writeTestInput ("in.wav", 1, 48000.0, 1000);
    auto fresh = optionsFor (input, "fresh.wav");
    fresh.dumpState = scratchFile ("fresh.xml");
    juce::String error;
    ASSERT_TRUE (runRender (fresh, error).has_value()) << error;
    // The dump of a plain render serves as the starting point for both altered states. They differ
    // from a state the plug-in accepts in one property each, so the outcome can be put down to
    // that property.
    const auto freshState = juce::ValueTree::fromXml (fresh.dumpState->loadFileAsString());
    ASSERT_TRUE (freshState.isValid());
    const auto thresholdOf = [] (const juce::ValueTree& state)
    { return state.getChildWithName ("trig").getChildWithName ("params")["thresholdmin"]; };

    // createCopy is needed because assigning a ValueTree shares its data: the edit would then
    // change freshState too, and the comparison below would lose its reference.
    auto withNan = freshState.createCopy();
    withNan.getChildWithName ("trig").getChildWithName ("params").setProperty ("thresholdmin", "nan", nullptr);
    auto loads = optionsFor (input, "nan-threshold.wav");
    loads.state = scratchFile ("nan-threshold.xml");
    ASSERT_TRUE (loads.state->replaceWithText (withNan.toXmlString()));
    loads.dumpState = scratchFile ("after-nan.xml");
    ASSERT_TRUE (runRender (loads, error).has_value()) << error;
    EXPECT_TRUE (loads.output.existsAsFile());
    // Both values were read from XML dumps, so this compares the threshold before and after as the
    // plug-in wrote it.
    EXPECT_EQ (thresholdOf (juce::ValueTree::fromXml (loads.dumpState->loadFileAsString())), thresholdOf (freshState))
        << "the plug-in keeps its threshold";

    auto newer = freshState.createCopy();
    newer.setProperty ("version", "99.0", nullptr);
    auto refused = optionsFor (input, "newer.wav");
    refused.state = scratchFile ("newer.xml");
    ASSERT_TRUE (refused.state->replaceWithText (newer.toXmlString()));
    refused.output.deleteFile();
    EXPECT_FALSE (runRender (refused, error).has_value());
    EXPECT_TRUE (error.contains ("was refused by the plug-in")) << error;
    EXPECT_FALSE (refused.output.exists());
}

// Each TEST_P above runs once per value. The lambda turns the value into the end of the test name,
// such as RenderRuns.BadInputGivesAReasonNotACrash/InProcess, which a test filter can select.
INSTANTIATE_TEST_SUITE_P (HostedAndInProcess, RenderRuns, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& param) { return param.param ? "InProcess" : "HostedVst3"; });
} // namespace

namespace
{
//==============================================================================
// The tool itself, as a user runs it, on a disk that fills up while it
// writes: a file size limit in the child process cuts each write where the
// disk would.
TEST (RenderToolOnAFullDisk, LeavesTheUsersFilesAsTheyWereAndExitsNonZero)
{
    drumvex3::test::TemporaryFolder scratch { "drumvex3-render-full" };
    const auto input = scratch.folder.getChildFile ("kick.wav");
    // At 3 bytes a sample this is 60,000 bytes of audio, and the sample file below has 36,000.
    // Both are written here, in the test's own process, where no limit applies.
    ASSERT_TRUE (drumvex3::test::writeWavFile (input, testSignal (1, 20'000), 48000.0, 24));
    // A layer's audio makes the state and its dump larger than a file stream's 16 KiB buffer.
    const auto sample = scratch.folder.getChildFile ("click.wav");
    ASSERT_TRUE (drumvex3::test::writeWavFile (sample, testSignal (1, 12'000), 48000.0, 24));
    const auto tool = drumvex3::test::renderToolPath().getFullPathName();

    // Gives the target known earlier contents, the same 7,932 bytes each time. That is more than
    // the limits of 0 and 4096 but less than 20,000, so a file overwritten in place would show up
    // as cut short or changed.
    const auto older = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes (7'932);
        juce::Random random (11);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    };

    struct Target { const char* what; juce::File file; const char* option; };
    // A null option means that the target is the tool's output argument itself. The row that
    // writes onto the input has to stay last: its final run succeeds and replaces kick.wav, which
    // the other rows read as their input.
    const Target targets[] {
        { "--save-state", scratch.folder.getChildFile ("used.state"), "--save-state" },
        { "--dump-state", scratch.folder.getChildFile ("used.xml"), "--dump-state" },
        { "the output", scratch.folder.getChildFile ("out.wav"), nullptr },
        { "the output onto the input", input, nullptr },
    };

    for (const auto& target : targets)
    {
        const auto argumentsFor = [&]
        {
            juce::StringArray arguments { tool, input.getFullPathName() };
            // When the target is a state file, the audio goes to a separate render.wav, so that
            // the two never share a path.
            arguments.add (target.option == nullptr ? target.file.getFullPathName() : scratch.folder.getChildFile ("render.wav").getFullPathName());
            arguments.addArray ({ "--sample", sample.getFullPathName() });
            if (target.option != nullptr)
                arguments.addArray ({ target.option, target.file.getFullPathName() });
            return arguments;
        };

        // The limits stop the writing at different stages: at the first byte, within the first
        // buffer, and after one full buffer of 16,384 bytes, since a second would pass 20,000.
        for (const juce::int64 limit : { 0, 4096, 20'000 })
        {
            SCOPED_TRACE (juce::String (target.what) + ", the disk full after " + juce::String (limit) + " bytes");
            // The input must remain readable audio, so it isn't filled with random bytes; its own
            // contents are what has to survive.
            if (target.file != input)
                older (target.file);
            juce::MemoryBlock before;
            ASSERT_TRUE (target.file.loadFileAsData (before));

            const auto exitCode = drumvex3::test::runProgramWithFileSizeLimit (limit, argumentsFor());
            EXPECT_EQ (exitCode, 1) << "a message and a non-zero exit";

            juce::MemoryBlock after;
            ASSERT_TRUE (target.file.loadFileAsData (after));
            EXPECT_EQ (after, before) << "the file is left as it was";
            // A failed save must not leave its partly written file beside the target either.
            for (const auto& file : scratch.folder.findChildFiles (juce::File::findFiles, false, "*"))
                EXPECT_FALSE (murl::isUnfinishedSave (file)) << file.getFileName();
        }

        // With room the same command line writes the file.
        juce::MemoryBlock before;
        ASSERT_TRUE (target.file.loadFileAsData (before));
        // A limit of 1 GiB is far above anything written here. This run shows that the failures in
        // the loop came from the limit and not from the command line.
        EXPECT_EQ (drumvex3::test::runProgramWithFileSizeLimit (1 << 30, argumentsFor()), 0) << target.what;
        juce::MemoryBlock after;
        ASSERT_TRUE (target.file.loadFileAsData (after));
        EXPECT_NE (after, before) << target.what;
        // The finished file is larger than the highest limit in the loop, which proves that each
        // of those limits really would have cut it.
        EXPECT_GT (after.getSize(), 20'000u) << target.what;
    }
}
} // namespace
