#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace drumvex3::render
{
/** One property change asked for on the command line: "NODE/PROPERTY=VALUE". */
struct PropertyEdit
{
    juce::String path;  ///< node types from the root, then the property
    juce::String value; ///< as typed; number-like texts become numbers
};

/** What one run of the render tool does. */
struct RenderOptions
{
    juce::File input, output;
    bool inProcess = false;
    juce::File pluginBundle;          ///< the VST3 bundle to host when not in-process
    std::optional<juce::File> state;  ///< a state or preset to load first
    std::vector<PropertyEdit> edits;  ///< applied after the state, in order
    std::optional<juce::File> dumpState;
    std::optional<juce::File> saveState; ///< where to write the plug-in's own state chunk as used
    std::optional<juce::File> sample; ///< an audio file to become the only layer
    int blockSize = 512;
};

/** Reads the command line (without the program name). On failure returns
    nothing and puts a message for the user into `error`. */
std::optional<RenderOptions> parseArguments (const juce::StringArray& args, const juce::File& defaultBundle, juce::String& error);

/** The usage text printed for bad arguments. */
juce::String usageText();

//==============================================================================
/** Applies `edits` to a state tree. A path names child nodes by type from the
    root ("trig/threshold"; "sampler/layer[2]/gain" for the third "layer"
    child); the property must already exist on that node, so that a typo never
    silently adds an unused property, and a number must be finite ("1e999"
    is refused). Returns an empty string on success, else
    the reason the first failing edit was refused; the tree may then be partly
    edited and must not be used. */
juce::String applyEdits (juce::ValueTree& state, const std::vector<PropertyEdit>& edits);

/** The latency the plug-in reports now, in samples. A hosted VST3 module
    tells JUCE's host wrapper of a change through the message loop, so right
    after prepareToPlay the wrapper's copy may still hold the value of an
    earlier sample rate; the module's own audio processor interface has the
    current one. Message thread. */
int reportedLatency (juce::AudioProcessor& plugin);

/** Makes `wavImage` (a complete WAV file image) the only layer of a state
    tree: every layer and group of the sample list is removed and one sample
    layer labelled `label` holding the image is added; the plug-in completes
    it with its defaults when it loads the state. Returns false when the tree
    has no sample list. */
bool setOnlySampleLayer (juce::ValueTree& state, const juce::MemoryBlock& wavImage, const juce::String& label);

/** Reads an audio file that a user names (bounded, refusing pipes, devices
    and huge files) and encodes it as a WAV image for a sample layer. Returns
    false with the reason in `error` for a missing, unreadable, non-audio or
    empty file, one with more than two channels, or one the plug-in would
    refuse as a layer's image (a header claiming more audio than the file
    holds, a rate above 4 MHz). */
bool readSampleFile (const juce::File& file, juce::MemoryBlock& wavImage, juce::String& error);

//==============================================================================
/** Result of a render. */
struct RenderReport
{
    juce::int64 inputSamples = 0;  ///< frames read from the input file
    juce::int64 outputSamples = 0; ///< frames written (input + reported latency)
    int outputChannels = 0;
    int latencySamples = 0;
    double sampleRate = 0;
    double processingSeconds = 0; ///< time spent in processBlock only
};

/** Runs one render: opens the input (refusing a rate outside
    PluginProcessor::lowestSampleRate to highestSampleRate), creates the plug-in (the hosted bundle
    or, in-process, the product's factory), loads the state, makes the sample
    file the only layer, applies the edits, optionally dumps the state and
    saves the plug-in's own state chunk (what its getStateInformation gives,
    which a host's preset can start from), processes the input in blocks as a host does and writes the output as
    32-bit float WAV with the reported latency in its metadata. The output
    holds the input followed by as many silent samples as the latency, so
    nothing the plug-in delays is cut off. Must run on the
    message thread. `progress`, when set, hears the fraction done (0..1) and
    the length of the whole render in seconds after each block. Returns
    nothing and the reason on failure. */
std::optional<RenderReport> runRender (const RenderOptions& options, juce::String& error,
                                       const std::function<void (double done, double totalSeconds)>& progress = {});

/** The metadata key of the output WAV that holds the plug-in's latency. */
inline constexpr const char* latencyMetadataKey = "ICMT";
} // namespace drumvex3::render
