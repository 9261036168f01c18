/*
 * Runs an audio file through the plug-in offline and writes the result as a WAV file.
 * parseArguments turns the command line into RenderOptions, and runRender carries them out: check
 * the input, create the plug-in in this process or as a hosted VST3, choose its channels, settle
 * its state, then process block by block. The state travels as a byte chunk: it is read out of the
 * plug-in, changed as a ValueTree and loaded back, and helpers hide the XML wrapping a hosted
 * instance puts around it. A state file, a sample layer and property edits are applied in that
 * order, each on top of what the plug-in then holds. Failures come back as a text plus false,
 * nullptr or nullopt, and the first one ends the render.
 */
#include "RenderSession.h"

#include "engine/sound/AudioFormatsNoExt.h"
#include "engine/sound/SamplePoolManager.h"
#include "platform/UntrustedFiles.h"
#include "platform/UserFileWriter.h"
#include "processor/PluginProcessor.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstring>
#include <limits>


namespace drumvex3::render
{
namespace
{
/** A JUCE audio writer deletes the stream it writes to; this one it may
    delete, while the stream behind it stays the file writer's. */
class StreamLentToWriter final : public juce::OutputStream
{
public:
    explicit StreamLentToWriter (juce::OutputStream& streamToUse) : stream (streamToUse) {}

    bool write (const void* data, size_t numBytes) override   { return stream.write (data, numBytes); }
    juce::int64 getPosition() override                        { return stream.getPosition(); }
    // The WAV writer seeks back to its header to fill in the lengths, so a seek has to reach the
    // real stream and its success has to be passed on.
    bool setPosition (juce::int64 position) override          { return stream.setPosition (position); }
    void flush() override                                     { stream.flush(); }

private:
    // Not owned: the stream has to outlive this wrapper, and so the writer that deletes the
    // wrapper.
    juce::OutputStream& stream;
};

bool parseBlockSize (const juce::String& text, int& blockSize)
{
    // containsOnly accepts an empty text, hence the separate test. Signs and spaces are refused,
    // and the limit of six digits keeps the value at 999999 or less, so the conversion below
    // cannot overflow an int.
    if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6)
        return false;
    blockSize = text.getIntValue();
    // blockSize is already overwritten when the range test fails: "0" stores 0 and returns false,
    // so a caller must drop the value on false.
    return blockSize >= 1 && blockSize <= 65536;
}

std::optional<PropertyEdit> parseEdit (const juce::String& text)
{
    // The first "=" splits the text, so a value may contain more of them: "a/b=c=d" gives the path
    // "a/b" and the value "c=d".
    const auto equals = text.indexOfChar ('=');
    // -1 means there is no "=", 0 that nothing stands before it. A path of blanks gets through
    // here and is trimmed to nothing, which applyEdits then reports.
    if (equals <= 0)
        return std::nullopt;
    // The value keeps its spaces, since it may be meant as text; valueFromText trims it for the
    // number tests.
    return PropertyEdit { text.substring (0, equals).trim(), text.substring (equals + 1) };
}

/** Number-like texts become numbers, as the state loader converts them. */
juce::var valueFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // A whole number that survives the cast to int stays an int, a larger one becomes a double:
    // "-30" gives the int -30, "3000000000" the double 3000000000.
    if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-"))
        return trimmed.getLargeIntValue() == (int) trimmed.getLargeIntValue() ? juce::var (trimmed.getIntValue())
                                                                            : juce::var (trimmed.getDoubleValue());
    // The last test asks for at least one digit, so that texts such as "e" or "." are not taken
    // for numbers.
    if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE") && trimmed.containsAnyOf ("0123456789"))
        return trimmed.getDoubleValue();
    // Text is returned untrimmed, exactly as it was given.
    return text;
}

/** The child `segment` names: "type" or "type[k]" (k-th child of that type). */
juce::ValueTree findChild (const juce::ValueTree& parent, const juce::String& segment)
{
    auto type = segment;
    int ordinal = 0;
    if (segment.endsWithChar (']') && segment.containsChar ('['))
    {
        // "layer[1]" gives the index text "1" here and the type "layer" below. Without brackets
        // the ordinal stays 0, which picks the first child of the type.
        const auto index = segment.fromLastOccurrenceOf ("[", false, false).dropLastCharacters (1);
        // "layer[]" and "layer[x]" name no child. The empty index needs its own test because
        // containsOnly accepts it.
        if (index.isEmpty() || ! index.containsOnly ("0123456789"))
            return {};
        ordinal = index.getIntValue();
        type = segment.upToLastOccurrenceOf ("[", false, false);
    }

    // The ordinal counts down only on children of the right type, because && skips the decrement
    // for the others. With "layer[1]" the first layer sees 1 and leaves 0, and the second layer is
    // returned.
    for (const auto& child : parent)
        if (child.getType().toString() == type && ordinal-- == 0)
            return child;
    // An invalid tree stands for "not found"; applyEdits turns it into its unknown-node message.
    return {};
}

juce::AudioChannelSet channelSet (int channels)
{
    return juce::AudioChannelSet::canonicalChannelSet (channels);
}

/** Gives the plug-in the input's channel count and keeps its output, falling
    back to as many outputs as inputs. */
bool chooseLayout (juce::AudioProcessor& plugin, int inputChannels)
{
    // A mono input to a plug-in with stereo output tries 1 in and 2 out first, then 1 in and 1
    // out. The maximum keeps a stereo input from being offered fewer outputs than inputs.
    const auto outputs = std::max (inputChannels, plugin.getMainBusNumOutputChannels());
    for (const auto out : { outputs, inputChannels })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (inputChannels));
        layout.outputBuses.add (channelSet (out));
        if (plugin.setBusesLayout (layout))
            return true;
    }
    return false;
}

std::unique_ptr<juce::AudioProcessor> createPlugin (const RenderOptions& options, double sampleRate, juce::String& error)
{
    // The caller owns what createPluginFilter returns, so it goes straight into a unique_ptr. The
    // bundle, the sample rate and the block size play no part on this path.
    if (options.inProcess)
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());

    if (! options.pluginBundle.exists())
    {
        error = "plug-in not found: " + options.pluginBundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, options.pluginBundle.getFullPathName());
    if (descriptions.isEmpty())
    {
        error = "no VST3 plug-in in " + options.pluginBundle.getFullPathName();
        return nullptr;
    }

    juce::String loadError;
    // A bundle may describe several plug-ins; the first is taken. The list was checked for being
    // empty above, so index 0 exists.
    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, options.blockSize, loadError);
    if (instance == nullptr)
        error = "the plug-in could not be created: " + loadError;
    return instance;
}

// A hosted VST3 instance wraps the plug-in's own state chunk in JUCE's host
// XML ("VST3PluginState" with the component state in base64 under
// "IComponent"), and JUCE's plug-in wrapper appends a private trailer to that
// chunk: zero, its private data, the data's size and "JUCEPrivateData".
constexpr const char* hostStateRoot = "VST3PluginState";
constexpr const char* componentState = "IComponent";
constexpr const char* privateTrailerMagic = "JUCEPrivateData";

// Returns the chunk unchanged unless a complete trailer is found at its end. The magic has 15
// characters and the zero and the size take 8 bytes each, so a trailer is 31 bytes plus the
// private data: a chunk of 100 bytes with 9 private ones keeps its first 60.
juce::MemoryBlock withoutPrivateTrailer (juce::MemoryBlock chunk)
{
    const auto magicLength = std::strlen (privateTrailerMagic);
    const auto size = chunk.getSize();
    // The size is tested first, since the comparison would otherwise start before the beginning of
    // a short chunk.
    if (size < magicLength + 2 * sizeof (juce::uint64)
        || std::memcmp (static_cast<const char*> (chunk.getData()) + size - magicLength, privateTrailerMagic, magicLength) != 0)
        return chunk;

    juce::uint64 privateSize = 0;
    // Copied bytewise because the size field can lie at any alignment within the chunk; it is
    // stored little-endian, hence the swap below.
    std::memcpy (&privateSize, static_cast<const char*> (chunk.getData()) + size - magicLength - sizeof (privateSize), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto trailer = privateSize + magicLength + 2 * sizeof (juce::uint64);
    // Both tests are needed: a privateSize close to the 64-bit maximum makes the sum in trailer
    // wrap round to a small number, which the second test alone would let through.
    if (privateSize > size || trailer > size)
        return chunk;
    chunk.setSize (size - (size_t) trailer);
    return chunk;
}

/** The plug-in's own state chunk, whether hosted or in-process. */
juce::MemoryBlock productStateChunk (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock data;
    plugin.getStateInformation (data);
    // getXmlFromBinary returns null for data that is not JUCE's binary XML. Data without the
    // host's root element is taken to be the plug-in's own chunk and is returned as it is.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        xml != nullptr && xml->hasTagName (hostStateRoot))
    {
        juce::MemoryBlock chunk;
        // Without a component element the chunk stays empty, and withoutPrivateTrailer hands an
        // empty chunk back unchanged.
        if (auto* component = xml->getChildByName (componentState))
            chunk.fromBase64Encoding (component->getAllSubText());
        return withoutPrivateTrailer (chunk);
    }
    return data;
}

/** Gives the plug-in a state chunk of its own, whether hosted or in-process. */
void setProductStateChunk (juce::AudioProcessor& plugin, const juce::MemoryBlock& chunk)
{
    // The current host XML serves as the envelope: its component state is replaced and its other
    // elements go back as they came.
    juce::MemoryBlock data;
    plugin.getStateInformation (data);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        xml != nullptr && xml->hasTagName (hostStateRoot))
    {
        xml->deleteAllChildElementsWithTagName (componentState);
        // MemoryBlock's own base64 form, which differs from the standard one and is what
        // fromBase64Encoding reads in productStateChunk; the two must stay a pair.
        xml->createNewChildElement (componentState)->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
        plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        return;
    }
    plugin.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

juce::ValueTree currentState (juce::AudioProcessor& plugin)
{
    // The tree is built from a serialised chunk and is detached from the plug-in, so changes to it
    // take effect only once they are loaded back, as setState does.
    const auto chunk = productStateChunk (plugin);
    return murl::readStateTree (chunk.getData(), chunk.getSize());
}

juce::MemoryBlock chunkOf (const juce::ValueTree& state)
{
    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    return stream.getMemoryBlock();
}

/** The description ("params" "presetdesc") of a state. */
juce::String descriptionOf (const juce::ValueTree& state)
{
    // A missing "params" child or property reads as an empty string here.
    return state.getChildWithName (murl::ids::params)[murl::ids::presetdesc].toString();
}

/** Gives the plug-in a state chunk; false when the plug-in refused it.

    Comparing the states before and after cannot tell: a chunk the plug-in
    takes may leave its state as it was (a chunk of that same state whose
    "nan" the plug-in drops). So the plug-in's state is marked first, in its
    description: a load it takes lays the chunk over the plug-in's fresh
    state, which replaces the mark with the chunk's description or the fresh
    one; a load it refuses leaves the mark. */
bool takeStateChunk (juce::AudioProcessor& plugin, const juce::MemoryBlock& chunk)
{
    // The random id keeps a chunk's own description from equalling the mark by chance, which would
    // make a successful load look refused.
    const auto mark = "drumvex3-render: not loaded " + juce::Uuid().toString();
    auto marked = currentState (plugin);
    marked.getChildWithName (murl::ids::params).setProperty (murl::ids::presetdesc, mark, nullptr);
    setProductStateChunk (plugin, chunkOf (marked));

    // The mark has to be in place before this load, and the description is read only after it.
    // When the load is refused the mark stays in the plug-in's state, so the state is not fit for
    // rendering after false; runRender gives up in that case.
    setProductStateChunk (plugin, chunk);
    return descriptionOf (currentState (plugin)) != mark;
}

bool setState (juce::AudioProcessor& plugin, const juce::ValueTree& state)
{
    return takeStateChunk (plugin, chunkOf (state));
}

/** Loads the state file into the plug-in, saying why when it cannot. */
bool loadStateFile (juce::AudioProcessor& plugin, const juce::File& file, juce::String& error)
{
    // The size limit is passed to the read itself, so a file over it ends here and is not parsed.
    juce::MemoryBlock data;
    if (! murl::readUntrustedFile (file, murl::maxPresetFileBytes, data))
    {
        error = "not a readable state file (a regular file of at most 512 MiB): " + file.getFullPathName();
        return false;
    }

    juce::String refusal;
    const auto tree = murl::readStateTree (data.getData(), data.getSize(), &refusal);
    // The expected root comes from the plug-in's own state, so the check follows whichever plug-in
    // is loaded.
    const auto expectedRoot = currentState (plugin).getType();
    // The tests go from general to specific: a reason given by the reader comes first, then
    // whether there is a tree at all, then its root, then the product name in "magic". Each later
    // message relies on the earlier tests having passed.
    if (refusal.isNotEmpty())
        error = "the state in " + file.getFullPathName() + " does not load: " + refusal;
    else if (! tree.isValid())
        error = "the state in " + file.getFullPathName() + " does not load: it is neither a state chunk nor well-formed XML";
    else if (tree.getType() != expectedRoot)
        error = "the state in " + file.getFullPathName() + " does not load: its root is \"" + tree.getType().toString()
              + "\", expected \"" + expectedRoot.toString() + "\"";
    else if (tree["magic"].toString() != plugin.getName())
        error = "the state in " + file.getFullPathName() + " does not load: it is not a " + plugin.getName() + " state (\"magic\" is \""
              + tree["magic"].toString() + "\")";
    // The error text doubles as the result of the chain above, so it has to be empty when this
    // function is called.
    if (error.isNotEmpty())
        return false;

    // The file's original bytes are loaded, not the tree parsed above, which served for the checks
    // alone.
    if (! takeStateChunk (plugin, data))
    {
        error = "the state in " + file.getFullPathName() + " was refused by the plug-in (for example a newer \"version\")";
        return false;
    }
    return true;
}
} // namespace

//==============================================================================
juce::String usageText()
{
    return "usage: drumvex3-render INPUT OUTPUT [options]\n"
           "  --in-process          run the processor in this process instead of hosting the VST3 bundle\n"
           "  --plugin BUNDLE       the VST3 bundle to host (default: the one built with this tool)\n"
           "  --state FILE          load a state or preset file first\n"
           "  --set NODE/PROP=VALUE change one property of the state tree (repeatable),\n"
           "                        e.g. --set trig/threshold=-30; \"layer[1]\" picks the second \"layer\"\n"
           "  --sample FILE         make this audio file the only layer\n"
           "  --dump-state FILE     write the complete state used for the render as XML\n"
           "  --save-state FILE     write the plug-in's own state used for the render, as the plug-in saves it\n"
           "  --block N             block size (default 512)\n";
}

std::optional<RenderOptions> parseArguments (const juce::StringArray& args, const juce::File& defaultBundle, juce::String& error)
{
    RenderOptions options;
    options.pluginBundle = defaultBundle;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Every option whose branch below reads args[++i] must be listed here: the test that
        // follows is what keeps that index within the array.
        const auto needsValue = arg == "--plugin" || arg == "--state" || arg == "--set" || arg == "--dump-state"
                              || arg == "--save-state" || arg == "--sample" || arg == "--block";
        if (needsValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }

        if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--plugin")
            options.pluginBundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--state")
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--dump-state")
            options.dumpState = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--save-state")
            options.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--sample")
            options.sample = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--set")
        {
            // The increment moves i to the value, so the message below quotes the value and the
            // loop goes on after it.
            const auto edit = parseEdit (args[++i]);
            if (! edit)
            {
                error = "--set takes NODE/PROPERTY=VALUE, not \"" + args[i] + "\"";
                return std::nullopt;
            }
            // Edits add up in command-line order, so a later edit of the same property wins.
            options.edits.push_back (*edit);
        }
        else if (arg == "--block")
        {
            if (! parseBlockSize (args[++i], options.blockSize))
            {
                error = "--block takes a whole number from 1 to 65536, not \"" + args[i] + "\"";
                return std::nullopt;
            }
        }
        else if (arg.startsWith ("--"))
        {
            // Option values are consumed by their branches and do not arrive here, so a value may
            // begin with "--". A single leading dash makes no option: "-x" counts as a file name.
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    if (positional.size() != 2)
    {
        error = "give one INPUT and one OUTPUT file";
        return std::nullopt;
    }
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

// Returns an empty string on success. The edits before a failing one stay in `state`, so the
// caller has to discard the tree on an error, as runRender does.
juce::String applyEdits (juce::ValueTree& state, const std::vector<PropertyEdit>& edits)
{
    for (const auto& edit : edits)
    {
        auto segments = juce::StringArray::fromTokens (edit.path, "/", "");
        // Doubled or outer slashes do no harm: "/trig//threshold" reads as "trig/threshold". It
        // also ensures that the last segment is a usable property name.
        segments.removeEmptyStrings();
        if (segments.isEmpty())
            return "empty property path in --set";

        // A ValueTree is a handle on shared data, so setting a property through `node` changes
        // `state` itself.
        auto node = state;
        // The last segment is the property, so the walk stops before it: "trig/threshold" steps
        // into "trig" only. A path of one segment names a property of the root.
        for (int i = 0; i < segments.size() - 1 && node.isValid(); ++i)
            node = findChild (node, segments[i]);

        const juce::Identifier property (segments[segments.size() - 1]);
        if (! node.isValid())
            return "unknown node in property path \"" + edit.path + "\" (see --dump-state for the tree)";
        // Only properties that exist can be set, so a misspelt name is reported instead of being
        // added to the tree without effect.
        if (! node.hasProperty (property))
            return "unknown property in property path \"" + edit.path + "\" (see --dump-state for the tree)";

        // A number beyond a double's range reads as infinite, which no state holds.
        const auto value = valueFromText (edit.value);
        if (value.isDouble() && ! std::isfinite ((double) value))
            return "--set " + edit.path + "=" + edit.value + ": the value is not a finite number";

        node.setProperty (property, value, nullptr);
    }
    return {};
}

int reportedLatency (juce::AudioProcessor& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            // queryInterface hands out a counted reference, which the release below gives back
            // once the latency is read.
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (auto* component = client.getIComponentPtr();
                component != nullptr
                && component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                processor->release();
            }
        }
        // -1 means that no VST3 component answered.
        int latency = -1;
    } visitor;

    // A processor that is not a hosted instance skips the visitor, leaves -1 and has its own
    // getLatencySamples used instead.
    if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&plugin))
        instance->getExtensions (visitor);
    return visitor.latency >= 0 ? visitor.latency : plugin.getLatencySamples();
}

bool setOnlySampleLayer (juce::ValueTree& state, const juce::MemoryBlock& wavImage, const juce::String& label)
{
    namespace ids = murl::ids;
    // Looking up a child of an invalid tree gives another invalid tree, so the one test below
    // covers a missing "sampler" as well as a missing list.
    auto list = state.getChildWithName (ids::sampler).getChildWithName (ids::slist);
    if (! list.isValid())
        return false;

    // The old layers go first, which is what makes the new one the only one. The tree passed in is
    // changed, not the plug-in; the caller still has to load it.
    list.removeAllChildren (nullptr);
    auto layer = murl::createSampleNode (label, {});
    layer.setProperty (ids::data, wavImage, nullptr);
    list.appendChild (layer, nullptr);
    return true;
}

bool readSampleFile (const juce::File& file, juce::MemoryBlock& wavImage, juce::String& error)
{
    juce::MemoryBlock data;
    if (! murl::readUntrustedFile (file, murl::maxSampleFileBytes, data))
    {
        error = "sample not found or not readable (a regular file of at most 1 GiB): " + file.getFullPathName();
        return false;
    }

    // Opened as the plug-in opens a layer's image: a header claiming more audio
    // than the file holds, or a rate the plug-in refuses, is refused here too.
    juce::AudioFormatManager formats;
    murl::registerAudioFormatsNoExt (formats);
    const auto reader = murl::openSampleImage (formats, data);
    if (reader == nullptr)
    {
        error = "the sample is not an audio file the plug-in reads (WAV, AIFF, FLAC, Ogg Vorbis), or its header claims "
                "more audio than the file holds or a rate above 4 MHz: " + file.getFullPathName();
        return false;
    }
    // The upper limit on the length is what makes the casts to int below valid, since an
    // AudioBuffer counts its samples in int.
    if (reader->numChannels < 1 || reader->numChannels > 2 || reader->sampleRate <= 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "the sample must be a non-empty mono or stereo file: " + file.getFullPathName();
        return false;
    }

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
    {
        error = "the sample could not be decoded: " + file.getFullPathName();
        return false;
    }
    // Decoded floating-point data is kept as float; integer data at its depth.
    murl::writeWavToMemory (audio, reader->usesFloatingPointData ? 32 : (int) reader->bitsPerSample, reader->sampleRate, wavImage);
    // An empty image is the only sign of a failed conversion used here, so it is tested before the
    // layer is built.
    if (wavImage.isEmpty())
    {
        error = "the sample's rate cannot be stored as a layer: " + file.getFullPathName();
        return false;
    }
    return true;
}

//==============================================================================
std::optional<RenderReport> runRender (const RenderOptions& options, juce::String& error,
                                       const std::function<void (double, double)>& progress)
{
    if (! murl::isRegularFile (options.input))
    {
        error = "input not found or not a file: " + options.input.getFullPathName();
        return std::nullopt;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
    {
        error = "not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis): " + options.input.getFullPathName();
        return std::nullopt;
    }
    const auto inputChannels = (int) reader->numChannels;
    // No upper limit on the length is needed here, unlike for a sample: the input is read one
    // block at a time with 64-bit positions.
    if (inputChannels < 1 || inputChannels > 2 || reader->lengthInSamples <= 0)
    {
        error = "the input must be a non-empty mono or stereo file: " + options.input.getFullPathName();
        return std::nullopt;
    }

    // The plug-in passes silence at a rate it cannot run, and JUCE's WAV writer
    // overflows on rates far beyond them: such an input is refused first.
    using murl::PluginProcessor;
    if (! PluginProcessor::runsAtSampleRate (reader->sampleRate))
    {
        // Whole hertz, without an exponent however large.
        const auto hertz = [] (double rate) { return juce::String::formatted ("%.0f", rate); };
        error = "the input's sample rate, " + hertz (reader->sampleRate) + " Hz, is not one the plug-in runs at ("
              + hertz (PluginProcessor::lowestSampleRate) + " to " + hertz (PluginProcessor::highestSampleRate)
              + " Hz): " + options.input.getFullPathName();
        return std::nullopt;
    }

    RenderReport report;
    report.sampleRate = reader->sampleRate;
    report.inputSamples = reader->lengthInSamples;

    auto plugin = createPlugin (options, report.sampleRate, error);
    if (plugin == nullptr)
        return std::nullopt;

    // The channels are settled before any state is loaded and before prepareToPlay, so the plug-in
    // is prepared for the layout it will run with.
    if (! chooseLayout (*plugin, inputChannels))
    {
        error = "the plug-in accepts no layout with " + juce::String (inputChannels) + " input channel(s)";
        return std::nullopt;
    }

    if (options.state && ! loadStateFile (*plugin, *options.state, error))
        return std::nullopt;

    if (options.sample)
    {
        juce::MemoryBlock image;
        if (! readSampleFile (*options.sample, image, error))
            return std::nullopt;
        // Read back from the plug-in after the state file was loaded, so the sample replaces the
        // layers of that state and leaves its other settings.
        auto state = currentState (*plugin);
        if (! setOnlySampleLayer (state, image, options.sample->getFileNameWithoutExtension()))
        {
            error = "the plug-in's state has no sample list";
            return std::nullopt;
        }
        if (! setState (*plugin, state))
        {
            error = "the plug-in refused the state with the sample " + options.sample->getFullPathName() + " as its layer";
            return std::nullopt;
        }
    }

    if (! options.edits.empty())
    {
        // Read again after the sample was loaded, so an edit can also address the layer made from
        // it.
        auto state = currentState (*plugin);
        // applyEdits assigns an empty text on success, so `error` is left clear for the steps that
        // follow.
        if (error = applyEdits (state, options.edits); error.isNotEmpty())
            return std::nullopt;
        if (! setState (*plugin, state))
        {
            error = "the plug-in refused the state the --set edits made";
            return std::nullopt;
        }
    }

    // Turns the outcome of a file write into a bool and, on failure, into the error text. It is
    // shared by the two state files and the audio output.
    const auto wrote = [&error] (const juce::File& file, const murl::UserFileWrite& written)
    {
        if (! written)
            error = "could not write " + file.getFullPathName() + ": " + written.reason;
        return written.written;
    };

    // The state is read back from the plug-in, so the dump shows what it made of the loaded
    // values. The && keeps the file from being written when the option is absent.
    if (options.dumpState && ! wrote (*options.dumpState, murl::writeUserFile (*options.dumpState, currentState (*plugin).toXmlString())))
        return std::nullopt;

    if (options.saveState && ! wrote (*options.saveState, murl::writeUserFile (*options.saveState, productStateChunk (*plugin))))
        return std::nullopt;

    // Set before prepareToPlay, so that the plug-in already knows it renders offline when it
    // prepares.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (report.sampleRate, options.blockSize);
    // Asked after prepareToPlay, because a latency can depend on the sample rate and the block
    // size.
    report.latencySamples = reportedLatency (*plugin);
    report.outputChannels = plugin->getMainBusNumOutputChannels();
    // The output is lengthened by the latency so that the delayed end of the input still comes
    // out: 48000 input samples and a latency of 441 give 48441. The delay at the start is not cut
    // off.
    report.outputSamples = report.inputSamples + report.latencySamples;

    // Written through a temporary file, so that an output naming the input
    // (or any file of the user's) is replaced only by a whole render; the
    // input stays readable until then.
    const auto renderInto = [&] (juce::OutputStream& out)
    {
        juce::StringPairArray metadata;
        // The latency is noted in the file, so that whoever reads it can line the output up with
        // the input.
        metadata.set (latencyMetadataKey, "latency " + juce::String (report.latencySamples) + " samples");
        // At 32 bits JUCE's WAV writer stores floating-point samples, so levels above full scale
        // are kept.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new StreamLentToWriter (out), report.sampleRate, (unsigned int) report.outputChannels, 32, metadata, 0));
        if (writer == nullptr)
            return juce::Result::fail ("the output cannot be encoded as WAV");

        // processBlock works in place, so the buffer needs room for whichever side has more
        // channels: a mono input with stereo output takes 2.
        const auto bufferChannels = std::max (inputChannels, report.outputChannels);
        juce::AudioBuffer<float> block (bufferChannels, options.blockSize);
        juce::MidiBuffer midi;
        double seconds = 0;

        for (juce::int64 start = 0; start < report.outputSamples; start += options.blockSize)
        {
            const auto n = (int) std::min<juce::int64> (options.blockSize, report.outputSamples - start);
            // The last block may be shorter: 1000 output samples in blocks of 512 give 512 and
            // 488. The final argument lets the buffer shrink within the memory it has.
            block.setSize (bufferChannels, n, false, false, true);
            // Channels and samples the read below does not fill have to be silent, not left over
            // from the block before.
            block.clear();
            // With 1000 input samples, a latency of 100 and blocks of 512, the second block reads
            // 488 samples and keeps 24 silent ones, and the third, of 76, is silence that pushes
            // out the delayed rest.
            if (start < report.inputSamples)
                reader->read (&block, 0, (int) std::min<juce::int64> (n, report.inputSamples - start), start, true, inputChannels > 1);

            // The plug-in may leave MIDI of its own in the buffer, which must not be fed back to
            // it as input.
            midi.clear();
            // The clock runs around processBlock alone, so the reported time leaves out reading
            // and writing the files.
            const auto begin = juce::Time::getHighResolutionTicks();
            plugin->processBlock (block, midi);
            seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - begin);

            if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                return juce::Result::fail ("writing the audio failed");
            // The callback gets the finished share, which reaches 1 with the last block, and the
            // length of the whole output in seconds.
            if (progress)
                progress ((double) (start + n) / (double) report.outputSamples, (double) report.outputSamples / report.sampleRate);
        }
        report.processingSeconds = seconds;
        return juce::Result::ok(); // the writer completes its header as it goes
    };

    if (! wrote (options.output, murl::writeUserFile (options.output, renderInto)))
        return std::nullopt;

    plugin->releaseResources();
    return report;
}
} // namespace drumvex3::render
