#include "engine/sound/SamplePoolManager.h"

#include "engine/sound/AudioFormatsNoExt.h"
#include "engine/modulation/ModulationDataController.h"
#include "dsp/FastMath.h"
#include "platform/UntrustedFiles.h"
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/SampleLayerRef.h"
#include "state/SampleListOperations.h"
#include "state/TextAndNumberHelpers.h"
#include "state/TreeHelpers.h"
#include "state/ranges/ReferenceTuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ids = murl::ids;
using murl::TriggerSample;
using murl::TriggerSound;

namespace murl
{
void writeWavToMemory (const juce::AudioBuffer<float>& audio, int bitsPerSample, double sampleRate, juce::MemoryBlock& out)
{
    const int bits = (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24) ? bitsPerSample : 32;
    // Room for the whole image up front (a header is well below 128 bytes):
    // the stream then never copies what it has written to grow.
    out.reset();
    out.ensureSize (128 + (size_t) audio.getNumChannels() * (size_t) audio.getNumSamples() * (size_t) (bits / 8));

    auto* stream = new juce::MemoryOutputStream (out, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        out.reset();
        return;
    }

    if (bits == 32)
    {
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    else
    {
        // JUCE's writer scales floats by 2^31 - 1 and then drops the low bits,
        // which lowers every loud positive sample by one step; its reader
        // divides by 2^(bits - 1). Scaling by that same power of two here makes
        // decoding and re-encoding (every sample edit does both) lossless.
        const double scale = std::ldexp (1.0, bits - 1);
        const int shift = 32 - bits;
        const int channels = audio.getNumChannels();
        constexpr int chunk = 4096;
        juce::HeapBlock<int> scratch ((size_t) (channels * chunk));
        std::vector<const int*> channelPointers ((size_t) channels + 1, nullptr);
        for (int ch = 0; ch < channels; ++ch)
            channelPointers[(size_t) ch] = scratch + ch * chunk;

        for (int start = 0; start < audio.getNumSamples(); start += chunk)
        {
            const int n = std::min (chunk, audio.getNumSamples() - start);
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* source = audio.getReadPointer (ch, start);
                int* dest = scratch + ch * chunk;
                for (int i = 0; i < n; ++i)
                {
                    // A NaN (possible in a float file) is written as silence: it has no step.
                    const double value = std::isnan (source[i]) ? 0.0 : (double) source[i];
                    const double step = juce::jlimit (-scale, scale - 1.0, std::round (value * scale));
                    dest[i] = (int) step * (1 << shift);
                }
            }
            writer->write (channelPointers.data(), n);
        }
    }
    writer.reset(); // flushes, completes the header and deletes the stream
}
} // namespace murl

namespace
{
// A sample file's label: its name without the extension. Paths written on
// another platform are split at either separator.
juce::String labelFromPath (const juce::String& path)
{
    const int start = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1;
    const int dot = path.lastIndexOfChar ('.');
    return dot > start ? path.substring (start, dot) : path.substring (start);
}

bool isEnvelopeType (const juce::ValueTree& node)
{
    return node.hasType (ids::envvol) || node.hasType (ids::envmod) || node.hasType (ids::envfilter);
}

// The sound's envelope that an envelope node type feeds.
murl::MultiStageBezEnv& envelopeFor (TriggerSound::Shape& shape, const juce::ValueTree& envelope)
{
    if (envelope.hasType (ids::envmod))
        return shape.modEnvelope;
    if (envelope.hasType (ids::envfilter))
        return shape.filterEnvelope;
    return shape.volumeEnvelope;
}

// A new "min"/"max" child, its values set before it is added (without undo),
// appended through `undo`.
template <typename T>
juce::ValueTree appendRangeChild (juce::ValueTree& parent, const juce::Identifier& type, T lo, T hi, juce::UndoManager* undo)
{
    juce::ValueTree range (type);
    range.setProperty (ids::min, lo, nullptr);
    range.setProperty (ids::max, hi, nullptr);
    parent.appendChild (range, undo);
    return range;
}

// The "min"/"max" child of `type`: a new one spans 0 ... upper; an existing
// one is limited to 0 ... upper (the end not before the start) through `undo`.
// A range left empty where the audio has frames (a file now shorter than the
// range's start, or a state saved while the file was missing) spans the whole
// audio instead: the range editors never make an empty one, and an empty
// range would silence the layer for good.
template <typename T>
juce::ValueTree completeRangeChild (juce::ValueTree& parent, const juce::Identifier& type, T upper, juce::UndoManager* undo)
{
    auto range = murl::getChildWithType (parent, type);
    if (! range.isValid())
        return appendRangeChild (parent, type, T {}, upper, undo);

    auto lo = juce::jlimit (T {}, upper, (T) range[ids::min]);
    auto hi = juce::jlimit (lo, upper, (T) range[ids::max]);
    if (lo == hi)
        lo = T {}, hi = upper;
    range.setProperty (ids::min, lo, undo);
    range.setProperty (ids::max, hi, undo);
    return range;
}

float pitchToRatio (float semitones) noexcept
{
    return std::exp2 (semitones * 0.083333336f);
}

// WAV and AIFF store each sample in whole bytes, so a header can be checked
// against the bytes present; compressed formats are held to a generous ratio.
constexpr juce::int64 maxSamplesPerCompressedByte = 1024;

// More channels than any sample has; a header claiming more is refused (even
// without frames, each channel costs memory).
constexpr juce::int64 maxSampleChannels = 64;

// Faster than any converter runs, and slow enough that the WAV image written
// back (up to 64 channels of 32 bits) can state its byte rate in 32 bits.
constexpr double maxSampleRate = 4.0e6;

bool fitsImage (const juce::AudioFormat& format, const juce::AudioFormatReader& reader, juce::int64 imageSize)
{
    const auto frames = reader.lengthInSamples;
    const auto channels = (juce::int64) reader.numChannels;
    if (frames < 0 || channels < 1 || channels > maxSampleChannels || frames > std::numeric_limits<int>::max() - 64)
        return false;
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate <= 0.0 || reader.sampleRate > maxSampleRate)
        return false;

    if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
        || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
    {
        // Other depths are not read by these readers (below 8 bits they divide by zero).
        const auto bits = reader.bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
            return false;
        return frames <= imageSize / (channels * (juce::int64) (bits / 8));
    }

    return frames <= imageSize * maxSamplesPerCompressedByte / channels;
}

juce::uint32 readLittleEndian32 (const juce::MemoryBlock& block, size_t offset) noexcept
{
    return juce::ByteOrder::littleEndianInt (block.begin() + offset);
}

void writeLittleEndian32 (juce::MemoryBlock& block, size_t offset, juce::uint32 value) noexcept
{
    const auto bytes = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (block.begin() + offset, &bytes, sizeof (bytes));
}

// True when writeWavToMemory makes `image` again, byte for byte, from the
// audio `reader` decodes from it: then a saved state can hold the re-encoded
// image instead of a kept copy and nothing about it changes.
//
// Only the header needs comparing. The encoder writes PCM words of 8, 16 or
// 24 bits or 32-bit floats, nothing else, and a header it writes says which.
// The reader divides a PCM word by 2^(bits - 1), exactly, and the encoder
// multiplies by the same power of two and rounds, which gives the word back;
// floats pass both ways bit for bit. Every data section the header fits is
// therefore written again as it is (SampleStorage tests check both over every
// 8- and 16-bit word and the edge words of the others). The header of a given
// length is that of the empty image (`emptyImage`, of the reader's channels,
// depth and rate) with its two sizes grown by the data.
bool isReencodedExactly (const juce::AudioFormatReader& reader, const juce::MemoryBlock& image, const juce::MemoryBlock& emptyImage)
{
    auto header = emptyImage;
    constexpr size_t riffSizeOffset = 4, dataChunkHeaderSize = 8;
    const auto headerSize = header.getSize();
    if (headerSize < 12 + dataChunkHeaderSize || std::memcmp (header.getData(), "RIFF", 4) != 0
        || std::memcmp (header.begin() + headerSize - dataChunkHeaderSize, "data", 4) != 0)
        return false;

    const auto dataBytes = (juce::uint64) reader.lengthInSamples * reader.numChannels * (juce::uint64) (reader.bitsPerSample / 8);
    const auto padding = dataBytes & 1;
    if (dataBytes + padding + readLittleEndian32 (header, riffSizeOffset) > 0xffffffffull
        || image.getSize() != headerSize + dataBytes + padding)
        return false;

    writeLittleEndian32 (header, riffSizeOffset, (juce::uint32) (readLittleEndian32 (header, riffSizeOffset) + dataBytes + padding));
    writeLittleEndian32 (header, headerSize - 4, (juce::uint32) dataBytes);

    return std::memcmp (image.getData(), header.getData(), headerSize) == 0
        && (padding == 0 || image[image.getSize() - 1] == 0);
}

} // namespace

//==============================================================================
SamplePoolManager::SamplePoolManager() = default;

SamplePoolManager::~SamplePoolManager()
{
    sampleListTree.removeListener (this);
}

void SamplePoolManager::initialise (const juce::ValueTree& sampler, juce::UndoManager* undo, murl::ParameterRange&)
{
    undoManager = undo;
    murl::registerAudioFormatsNoExt (formatManager);
    sampleListTree.removeListener (this);
    sampleListTree = murl::getChildWithType (sampler, ids::slist);
    sampleListTree.addListener (this);
}

void SamplePoolManager::setRoomKeeper (murl::TriggerSound::RoomKeeper* keeper)
{
    roomKeeper = keeper;
    for (auto* sound : sounds)
        if (sound != nullptr)
            sound->setRoomKeeper (keeper);
}

//============================================================================== pool
bool SamplePoolManager::isEntryFree (int index) const
{
    // An unplayable sound (a sample without audio) still belongs to a layer
    // that holds its index; only an entry no layer holds may be handed out.
    const auto* sound = sounds[index].get();
    return sound == nullptr || (! sound->isPlayable() && ! findLayerByStorage (index).isValid());
}

template <typename Kind>
Kind* SamplePoolManager::takeEntry()
{
    for (int i = firstEntryMaybeFree; i < sounds.size(); ++i)
    {
        if (! isEntryFree (i))
            continue;
        firstEntryMaybeFree = i + 1;
        if (auto* existing = dynamic_cast<Kind*> (sounds[i].get()))
            return existing;
        auto* created = new Kind (i);
        created->setRoomKeeper (roomKeeper);
        sounds.set (i, created);
        publishPool();
        return created;
    }

    auto* created = new Kind (sounds.size());
    created->setRoomKeeper (roomKeeper);
    sounds.add (created);
    firstEntryMaybeFree = sounds.size();
    publishPool();
    return created;
}

TriggerSynth* SamplePoolManager::createSynth() { return takeEntry<TriggerSynth>(); }

murl::InputSound* SamplePoolManager::createInputSound() { return takeEntry<murl::InputSound>(); }

void SamplePoolManager::clearEntry (int index)
{
    if (juce::isPositiveAndBelow (index, sounds.size()) && sounds[index] != nullptr)
    {
        sounds.set (index, nullptr);
        firstEntryMaybeFree = std::min (firstEntryMaybeFree, index);
        publishPool();
    }
}

void SamplePoolManager::deferPublishing (bool shouldDefer)
{
    publishingDeferred = shouldDefer;
    if (! shouldDefer && poolChangedWhileDeferred)
        publishPool();
}

void SamplePoolManager::publishPool()
{
    poolChangedWhileDeferred = publishingDeferred;
    if (publishingDeferred)
        return; // deferPublishing (false) publishes it

    juce::ReferenceCountedObjectPtr<Pool> pool = new Pool();
    pool->sounds.reserve ((size_t) sounds.size());
    for (auto* sound : sounds)
        pool->sounds.emplace_back (sound);
    poolSlot.publish (pool);
}

murl::TriggerSound* SamplePoolManager::getSoundOfLayer (const juce::ValueTree& layer) const
{
    if (! murl::isLayer (layer))
        return nullptr;
    const auto storage = layer.getProperty (ids::storage);
    return storage.isVoid() ? nullptr : getSound ((int) storage);
}

juce::ValueTree SamplePoolManager::findLayerByStorage (int index) const
{
    for (const auto& child : sampleListTree)
    {
        if (murl::isLayer (child))
        {
            if (child.hasProperty (ids::storage) && (int) child[ids::storage] == index)
                return child;
        }
        else if (child.hasType (ids::sgroup))
        {
            for (const auto& layer : child)
                if (murl::isLayer (layer) && layer.hasProperty (ids::storage) && (int) layer[ids::storage] == index)
                    return layer;
        }
    }
    return {};
}

void SamplePoolManager::collectGarbage()
{
    retireQueue.collectGarbage();
    poolSlot.collectGarbage();
    for (auto* sound : sounds)
        if (sound != nullptr)
            sound->collectGarbage();
}

//============================================================================== storage
std::unique_ptr<juce::AudioFormatReader> murl::openSampleImage (juce::AudioFormatManager& formats, const juce::MemoryBlock& image)
{
    auto* stream = new juce::MemoryInputStream (image, false);
    const auto start = stream->getPosition();

    for (auto* format : formats)
    {
        if (std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream, false)); reader != nullptr)
        {
            // The reader owns the stream now; one whose header promises more
            // than the image holds is refused before anything is allocated.
            if (! fitsImage (*format, *reader, (juce::int64) image.getSize()))
                reader.reset();
            return reader;
        }
        stream->setPosition (start);
    }

    delete stream;
    return {};
}

void SamplePoolManager::setSilentFallback (juce::AudioBuffer<float>& out, int& bitsPerSample, double& sampleRate)
{
    out.setSize (1, 8);
    out.clear();
    bitsPerSample = 32;
    sampleRate = 44100.0;
}

bool SamplePoolManager::decodeAudio (const juce::MemoryBlock& image, juce::AudioBuffer<float>& out, int& bitsPerSample,
                                     double& sampleRate)
{
    const auto reader = murl::openSampleImage (formatManager, image);
    if (reader == nullptr)
    {
        setSilentFallback (out, bitsPerSample, sampleRate);
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    bitsPerSample = (int) reader->bitsPerSample;
    sampleRate = reader->sampleRate;
    out.setSize ((int) reader->numChannels, length);
    reader->read (out.getArrayOfWritePointers(), out.getNumChannels(), 0, length);
    return true;
}

const juce::MemoryBlock& SamplePoolManager::getEmptyWavImage (int channels, int bitsPerSample, double sampleRate)
{
    auto& made = emptyWavImage;
    if (made.image.isEmpty() || made.channels != channels || made.bitsPerSample != bitsPerSample || made.sampleRate != sampleRate)
    {
        murl::writeWavToMemory (juce::AudioBuffer<float> (channels, 0), bitsPerSample, sampleRate, made.image);
        made.channels = channels;
        made.bitsPerSample = bitsPerSample;
        made.sampleRate = sampleRate;
    }
    return made.image;
}

TriggerSample::SampleAudio* SamplePoolManager::getKeptAudio (const juce::var& data)
{
    return dynamic_cast<TriggerSample::SampleAudio*> (data.getObject());
}

void SamplePoolManager::encodeKeptAudio (juce::ValueTree& state)
{
    if (const auto* kept = getKeptAudio (state[ids::data]))
    {
        juce::MemoryBlock wav;
        murl::writeWavToMemory (kept->audio, kept->bitsPerSample, kept->fileSampleRate, wav);
        state.setProperty (ids::data, std::move (wav), nullptr);
    }
    for (auto child : state)
        encodeKeptAudio (child);
}

bool SamplePoolManager::readStoredAudio (const juce::var& data, juce::AudioBuffer<float>& out, int& bitsPerSample,
                                         double& sampleRate)
{
    if (const auto* kept = getKeptAudio (data))
    {
        out.makeCopyOf (kept->audio);
        bitsPerSample = kept->bitsPerSample;
        sampleRate = kept->fileSampleRate;
        return true;
    }
    if (const auto* image = data.getBinaryData())
        return decodeAudio (*image, out, bitsPerSample, sampleRate);

    setSilentFallback (out, bitsPerSample, sampleRate);
    return false;
}

void SamplePoolManager::loadSample (juce::ValueTree& node)
{
    const int s = node.hasProperty (ids::storage) ? (int) node[ids::storage] : -1;
    const bool hasData = node.hasProperty (ids::data);

    TriggerSample* sample = nullptr;
    if (juce::isPositiveAndBelow (s, sounds.size()))
        sample = dynamic_cast<TriggerSample*> (sounds[s].get());

    if (sample == nullptr)
    {
        sample = takeEntry<TriggerSample>();
        node.setProperty (ids::storage, sample->id, nullptr);
    }

    const TriggerSound::ScopedBatch batch (*sample);
    const auto filePath = node[ids::filepath].toString();
    const bool waitedForItsFile = (bool) node[ids::samplenotfound];
    bool fileUnreadable = false; // missing, or not audio any format here reads
    TriggerSample::SampleAudio::Ptr keepAudioInsteadOfImage;

    // Decoded straight into the sound's new padded audio, from the tree's own
    // copy of "data" (nothing changes the tree meanwhile) or the file's bytes;
    // kept audio is taken as it is.
    {
        juce::MemoryBlock fileImage;
        const juce::MemoryBlock* image = &fileImage;
        const juce::MemoryBlock* storedImage = nullptr;
        TriggerSample::SampleAudio::Ptr audio;

        if (hasData)
        {
            if (auto* kept = getKeptAudio (node[ids::data]))
                audio = kept; // immutable once made: shared with the sounds that play it
            else if ((storedImage = node[ids::data].getBinaryData()) != nullptr)
                image = storedImage;
        }
        else
        {
            fileUnreadable = ! murl::readUntrustedFile (murl::fileFromStoredPath (filePath), murl::maxSampleFileBytes, fileImage);
        }

        if (audio == nullptr)
        {
            if (const auto reader = murl::openSampleImage (formatManager, *image))
            {
                // An image laid out as the encoder writes it is read straight
                // from its data section, which follows the empty image's header.
                const auto& emptyImage = getEmptyWavImage ((int) reader->numChannels, (int) reader->bitsPerSample,
                                                           reader->sampleRate);
                const auto encodersOwn = isReencodedExactly (*reader, *image, emptyImage);
                audio = encodersOwn ? TriggerSample::readAudio (*reader, image->begin() + emptyImage.getSize())
                                    : TriggerSample::readAudio (*reader);
                if (storedImage != nullptr && encodersOwn)
                    keepAudioInsteadOfImage = audio;
            }
            else
            {
                fileUnreadable = ! hasData;
                juce::AudioBuffer<float> silence;
                int bits = 0;
                double rate = 0.0;
                setSilentFallback (silence, bits, rate);
                audio = TriggerSample::createAudio (1, silence.getNumSamples(), rate, bits);
                audio->audio.clear();
            }
        }
        sample->setAudio (audio);
    }

    if (keepAudioInsteadOfImage != nullptr)
    {
        // Not an edit: the saved state holds the same image as before.
        node.setProperty (ids::data, juce::var (keepAudioInsteadOfImage.get()), nullptr);
        sample->reloadNeeded.store (false, std::memory_order_relaxed);
    }

    // Run-time only (a saved state never holds it): the layer plays its silent
    // stand-in, and completeSampleRanges and activeRangeChanged leave what the
    // layer says about its file as it was saved, so that a state saved
    // meanwhile plays as before once the file can be read again.
    if (fileUnreadable)
        node.setProperty (ids::samplenotfound, true, nullptr);
    else
        node.removeProperty (ids::samplenotfound, nullptr);

    const auto& audio = sample->getAudio()->audio;
    if (! fileUnreadable || ! node.hasProperty (ids::len))
    {
        node.setProperty (ids::len, audio.getNumSamples(), undoManager);
        node.setProperty (ids::samplerate, sample->getFileSampleRate(), undoManager);
        node.setProperty (ids::numchannels, audio.getNumChannels(), undoManager);
    }

    if (node.hasProperty (ids::label))
        node.sendPropertyChangeMessage (ids::label);
    else
        node.setProperty (ids::label, labelFromPath (filePath), undoManager);

    updateSound (node);

    if (hasData)
    {
        node.setProperty (ids::storloc, 0, undoManager);
    }
    else if (s != -1 && ! waitedForItsFile)
    {
        // A reload from the file (a new file chosen): the layer reads its file
        // from now on. One that waited for its missing file gets the storage
        // it was saved with, below, as at a first load.
        node.setProperty (ids::storloc, 1, undoManager);
    }
    else if (node.hasProperty (ids::storloc))
    {
        // A missing file is never replaced by the silent stand-in: the layer
        // keeps pointing at its file, which is read again at the next load.
        if ((int) node[ids::storloc] == 0 && ! fileUnreadable)
        {
            juce::MemoryBlock wav;
            murl::writeWavToMemory (audio, sample->getBitsPerSample(), sample->getFileSampleRate(), wav);
            node.setProperty (ids::data, std::move (wav), undoManager);
        }
    }
    else
    {
        const auto root = murl::getAncestorWithType (sampleListTree, ids::plugindata);
        const auto mode = (int) murl::getChildWithType (root, ids::globalparams).getProperty (ids::defaultstorage, 0);

        if (fileUnreadable)
            node.setProperty (ids::storloc, mode, undoManager);
        else
            setStorageLocation (node, mode, undoManager);
    }
}

void SamplePoolManager::setStorageLocation (juce::ValueTree& node, int mode, juce::UndoManager* undo)
{
    if (mode == 0)
    {
        node.setProperty (ids::storloc, 0, undo);
        const int s = node.hasProperty (ids::storage) ? (int) node[ids::storage] : -1;
        if (auto* sample = dynamic_cast<TriggerSample*> (getSound (s)))
        {
            if (const auto* audio = sample->getAudio())
            {
                juce::MemoryBlock wav;
                murl::writeWavToMemory (audio->audio, audio->bitsPerSample, audio->fileSampleRate, wav);
                node.setProperty (ids::data, std::move (wav), undo);
            }
        }
    }
    else if (mode == 1)
    {
        node.setProperty (ids::storloc, 1, undo);
        node.removeProperty (ids::data, undo);
    }
}

//============================================================================== completing a layer
void SamplePoolManager::ensureProperty (juce::ValueTree& node, const juce::Identifier& name, const juce::var& defaultValue,
                                        juce::UndoManager* undo)
{
    if (node.hasProperty (name))
        node.sendPropertyChangeMessage (name);
    else
        node.setProperty (name, defaultValue, undo);
}

void SamplePoolManager::ensureEnvelopeVisibleRange (juce::ValueTree& envelope, double lengthMs, juce::UndoManager* undo)
{
    auto range = murl::getChildWithType (envelope, ids::visrange);
    if (! range.isValid())
        appendRangeChild (envelope, ids::visrange, 0.0, lengthMs, undo);
    else
        range.sendPropertyChangeMessage (ids::min);
}

void SamplePoolManager::updateSound (juce::ValueTree& layer)
{
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    const TriggerSound::ScopedBatch batch (*sound);
    auto* undo = undoManager;

    ensureProperty (layer, ids::gain, 0.0, undo);
    ensureProperty (layer, ids::pan, 0.0, undo);

    if (layer.hasType (ids::synth1))
    {
        ensureProperty (layer, ids::oscpitch, 69.0, undo);
        ensureProperty (layer, ids::pitchfine, 0.0, undo);
        ensureProperty (layer, ids::osctype, 0, undo);
    }
    else if (layer.hasType (ids::sample))
    {
        ensureProperty (layer, ids::pitch, 0.0, undo);
        ensureProperty (layer, ids::phaseinv, 0, undo);
        completeSampleRanges (layer);
    }
    else if (layer.hasType (ids::input))
    {
        ensureProperty (layer, ids::pitch, 0.0, undo);
    }

    completeEnvelopes (layer);
    completeFilterAndModulation (layer);

    // An empty "modlist" leaves the rules as they are.
    if (auto modulation = murl::getChildWithType (layer, ids::modlist); modulation.getNumChildren() > 0)
        readRules (modulation);
}

void SamplePoolManager::completeSampleRanges (juce::ValueTree& layer)
{
    auto* undo = undoManager;
    const int n = (int) layer.getProperty (ids::len, 0);
    const double rate = murl::SampleLayerRef (layer).getSamplerate();
    const double lengthMs = n * 1000.0 / rate;

    // The ranges of a file that cannot be read stay as saved, and a layer
    // that has none gets them once its file is read: the stand-in's few
    // frames say nothing about the file.
    auto visible = murl::getChildWithType (layer, ids::visrange);
    auto active = murl::getChildWithType (layer, ids::actrange);
    if ((bool) layer[ids::samplenotfound])
    {
        if (! active.isValid())
            return;
    }
    else
    {
        visible = completeRangeChild (layer, ids::visrange, lengthMs, undo);
        active = completeRangeChild (layer, ids::actrange, n, undo);
    }

    if (visible.isValid())
    {
        visible.setProperty (ids::minwidth, n > 0 ? 128.0 / n : 128.0, nullptr);
        visible.sendPropertyChangeMessage (ids::min);
    }

    const bool cut = (int) active[ids::min] > 0 || (int) active[ids::max] < n;
    ensureProperty (layer, ids::fadeintime, cut ? 0.1 : 0.0, undo);
    ensureProperty (layer, ids::fadeouttime, cut ? 3.0 : 0.0, undo);

    active.sendPropertyChangeMessage (ids::min);
    layer.sendPropertyChangeMessage (ids::transpos);
}

void SamplePoolManager::completeEnvelopes (juce::ValueTree& layer)
{
    auto* undo = undoManager;
    const bool isSample = layer.hasType (ids::sample);
    const bool isInput = layer.hasType (ids::input);
    // A layer whose file was never read has no active range yet: its
    // envelopes are shown over a second, as a synth's are.
    const bool hasActiveRange = murl::getChildWithType (layer, ids::actrange).isValid();
    const auto envelopeViewMs = isSample && hasActiveRange ? murl::SampleLayerRef (layer).getActiveRangeMs().getLength() : 1000.0;

    for (const auto* type : { &ids::envvol, &ids::envmod, &ids::envfilter })
    {
        const bool isVolume = *type == ids::envvol;
        auto existing = murl::getChildWithType (layer, *type);
        murl::MultiStageBezEnvVT binding (existing);

        if (! existing.isValid() || ! murl::getChildWithType (existing, ids::stages).isValid())
        {
            if (isVolume && layer.hasType (ids::synth1))
                binding.resetToVolumeEnvelope();
            else if (isVolume && isInput)
                binding.resetToGateEnvelope();
            else
                binding.resetToConstant (*type, isVolume ? 1.0 : 0.0);

            if (! existing.isValid())
                layer.appendChild (binding.getTree(), undo);
        }

        auto envelope = binding.getTree();
        binding.resendStageChanges();

        ensureProperty (envelope, ids::startval, 0.0, undo);
        ensureProperty (envelope, ids::loopstart, isVolume && isInput ? 1 : -1, undo);
        ensureProperty (envelope, ids::loopend, isVolume && isInput ? 2 : -1, undo);
        if (isVolume || isSample)
            ensureProperty (envelope, ids::pitchtrack, false, undo);
        if (! isVolume)
        {
            const bool isMod = *type == ids::envmod;
            ensureProperty (envelope, ids::target, isMod ? 2 : 3, undo);
            ensureProperty (envelope, ids::modfactn, isMod ? 12.0 : 1.0, undo);
            ensureProperty (envelope, ids::pol, isMod && isInput ? 1 : 0, undo);
        }

        ensureEnvelopeVisibleRange (envelope, envelopeViewMs, undo);

        if (isVolume)
        {
            if (isSample || layer.hasProperty (ids::transpos))
                layer.sendPropertyChangeMessage (ids::transpos);
            else
                layer.setProperty (ids::transpos, binding.getPeak(), undo);
        }
    }
}

void SamplePoolManager::completeFilterAndModulation (juce::ValueTree& layer)
{
    using Defaults = std::initializer_list<std::pair<const juce::Identifier*, juce::var>>;

    // The child of `type`, added through the undo manager when missing, with
    // every property ensured in the order given.
    auto complete = [this, &layer] (const juce::Identifier& type, Defaults defaults)
    {
        auto child = murl::getChildWithType (layer, type);
        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            layer.appendChild (child, undoManager);
        }
        for (const auto& [name, value] : defaults)
            ensureProperty (child, *name, value, undoManager);
    };

    complete (ids::filter, { { &ids::type, 0 }, { &ids::freq, 1000.0 }, { &ids::gain, 0.0 }, { &ids::bw, 1.0 },
                             { &ids::poles, 4.0 } });
    complete (ids::modlist, { { &ids::levelmod, 100.0 }, { &ids::pitchmodsource, 4 }, { &ids::pitchmodmin, 0.0 },
                              { &ids::pitchmodmax, 0.0 }, { &ids::pitchmodrand, 0.0 }, { &ids::filtermodsource, 4 },
                              { &ids::filtermodmode, 1 }, { &ids::filtmodmin, 0.0 }, { &ids::filtmodmax, 0.0 },
                              { &ids::filtermodrand, 0.0 } });
}

//============================================================================== listener
void SamplePoolManager::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (murl::isLayer (node))
        layerPropertyChanged (node, property);
    else if (node.hasType (ids::actrange))
        activeRangeChanged (node, property);
    else if (node.hasType (ids::stage))
    {
        auto envelope = node.getParent().getParent();
        if (! node.getParent().hasType (ids::stages) || ! isEnvelopeType (envelope))
            return;
        auto* sound = getSoundOfLayer (envelope.getParent());
        if (sound == nullptr)
            return;
        const murl::MultiStageBezEnvVT binding (envelope);
        binding.loadStage (node.getParent().indexOf (node), envelopeFor (sound->editShape(), envelope));
        sound->publishShape();
    }
    else if (isEnvelopeType (node))
        envelopePropertyChanged (node, property);
    else if (node.hasType (ids::filter))
        filterPropertyChanged (node, property);
    else if (node.hasType (ids::modlist))
        modulationPropertyChanged (node, property);
    else if (node.hasType (ids::modrule) && node.getParent().hasType (ids::modlist))
        readRules (node.getParent());
}

void SamplePoolManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    childrenChanged (parent, child);
}

void SamplePoolManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The entry of a layer without audio is free once no layer holds it.
    if (parent == sampleListTree || parent.hasType (ids::sgroup))
        firstEntryMaybeFree = 0;
    childrenChanged (parent, child);
}

void SamplePoolManager::childrenChanged (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (ids::modrule) && parent.hasType (ids::modlist))
    {
        readRules (parent);
        return;
    }

    if (! child.hasType (ids::stage) || ! parent.hasType (ids::stages))
        return;
    auto envelope = parent.getParent();
    auto layer = envelope.getParent();
    auto* sound = isEnvelopeType (envelope) ? getSoundOfLayer (layer) : nullptr;
    if (sound == nullptr)
        return;
    const murl::MultiStageBezEnvVT binding (envelope);
    binding.loadInto (envelopeFor (sound->editShape(), envelope));
    sound->publishShape();
}

void SamplePoolManager::layerPropertyChanged (juce::ValueTree& layer, const juce::Identifier& property)
{
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    const auto value = layer[property];

    if (property == ids::gain)
        sound->gain.store (murl::fastDbToGain ((float) value), std::memory_order_relaxed);
    else if (property == ids::pan)
        sound->pan.store ((float) value * 0.01f, std::memory_order_relaxed);
    else if (property == ids::transpos && ! layer.hasType (ids::synth1))
        sound->transientPosition.store ((double) value, std::memory_order_relaxed);

    if (auto* sample = dynamic_cast<TriggerSample*> (sound); sample != nullptr && layer.hasType (ids::sample))
    {
        if (property == ids::pitch)
            sample->pitchRatio.store (pitchToRatio ((float) value), std::memory_order_relaxed);
        else if (property == ids::fadeintime)
            sample->setFadeIn ((float) value * 0.001f);
        else if (property == ids::fadeouttime)
            sample->setFadeOut ((float) value * 0.001f);
        else if (property == ids::phaseinv)
            sample->phaseInverted.store ((int) value, std::memory_order_relaxed);
        else if (property == ids::filepath || property == ids::data)
            sample->reloadNeeded.store (true, std::memory_order_relaxed);
    }
    else if (auto* synth = dynamic_cast<TriggerSynth*> (sound); synth != nullptr && layer.hasType (ids::synth1))
    {
        if (property == ids::osctype)
        {
            synth->oscType.store ((int) value, std::memory_order_relaxed);
        }
        else if (property == ids::oscpitch || property == ids::pitchfine)
        {
            const auto tuning = (float) murl::ReferenceTuning::getFrequency();
            const auto notes = (float) layer[ids::pitchfine] * 0.01f + (float) layer[ids::oscpitch] - 69.0f;
            synth->frequency.store ((double) (tuning * pitchToRatio (notes)), std::memory_order_relaxed);
        }
    }
    else if (dynamic_cast<murl::InputSound*> (sound) != nullptr && layer.hasType (ids::input))
    {
        if (property == ids::pitch)
            sound->pitchRatio.store (pitchToRatio ((float) value), std::memory_order_relaxed);
    }
}

void SamplePoolManager::activeRangeChanged (juce::ValueTree& range, const juce::Identifier& property)
{
    auto layer = range.getParent();
    auto* sample = layer.hasType (ids::sample) ? dynamic_cast<TriggerSample*> (getSoundOfLayer (layer)) : nullptr;
    if (sample == nullptr)
        return;

    if (property == ids::min || property == ids::max)
    {
        const int lo = (int) range[ids::min];
        sample->setActiveRange ({ lo, juce::jmax (lo, (int) range[ids::max]) });
    }

    // The stand-in of a file that cannot be read has neither peak nor
    // transient: the layer keeps those measured in its file.
    if ((bool) layer[ids::samplenotfound])
        return;

    layer.setProperty (ids::maxpeakgain, (double) murl::fastGainToDb (sample->getPeakLevel()), nullptr);

    if (! layer.hasProperty (ids::transpos))
        findTransient (layer, range, *sample);
}

void SamplePoolManager::findTransient (juce::ValueTree& layer, const juce::ValueTree& range, const TriggerSample& sample)
{
    const int origin = (int) range[ids::min];
    const double rate = murl::SampleLayerRef (layer).getSamplerate();
    const int at = sample.findLoudestFrame (origin, (int) std::trunc (rate * 0.05 + origin));
    layer.setProperty (ids::transpos, (at - origin) * (1000.0 / rate), nullptr);
}

void SamplePoolManager::envelopePropertyChanged (juce::ValueTree& envelope, const juce::Identifier& property)
{
    auto layer = envelope.getParent();
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    auto& env = envelopeFor (sound->editShape(), envelope);

    if (property == ids::loopstart || property == ids::loopend)
    {
        const int loopStart = (int) envelope[ids::loopstart];
        const int loopEnd = (int) envelope[ids::loopend];
        env.loopStart = loopStart < loopEnd ? loopStart : -1;
        env.loopEnd = loopStart < loopEnd ? loopEnd : -1;
    }
    else if (property == ids::pitchtrack)
    {
        env.followsPlaybackTime = (bool) envelope[ids::pitchtrack];
    }
    else if (envelope.hasType (ids::envvol))
    {
        return;
    }
    else
    {
        auto& route = sound->editShape().fixedRoutes[envelope.hasType (ids::envmod) ? TriggerSound::modEnvelopeRoute
                                                                                     : TriggerSound::filterEnvelopeRoute];
        if (property == ids::target)
        {
            route.target = (int) envelope[ids::target];
        }
        else if (property == ids::modfactn || property == ids::pol)
        {
            // "pol" 1 sweeps downwards, 2 both ways, anything else upwards.
            const auto depth = (float) envelope[ids::modfactn];
            const int polarity = (int) envelope[ids::pol];
            route.min = polarity == 2 ? -depth : 0.0f;
            route.max = polarity == 1 ? -depth : depth;
        }
        else
        {
            return;
        }
    }

    sound->publishShape();
}

void SamplePoolManager::modulationPropertyChanged (juce::ValueTree& modulation, const juce::Identifier& property)
{
    auto layer = modulation.getParent();
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    auto& routes = sound->editShape().fixedRoutes;
    const auto value = (float) modulation[property];

    if (property == ids::levelmod)
        routes[TriggerSound::levelRoute].min = value * -0.59999996f;
    else if (property == ids::pitchmodsource)
        routes[TriggerSound::pitchRoute].source = (int) modulation[property];
    else if (property == ids::pitchmodmin)
        routes[TriggerSound::pitchRoute].min = value;
    else if (property == ids::pitchmodmax)
        routes[TriggerSound::pitchRoute].max = value;
    else if (property == ids::pitchmodrand)
        routes[TriggerSound::randomPitchRoute].max = value;
    else if (property == ids::filtermodsource)
        routes[TriggerSound::filterRoute].source = (int) modulation[property];
    else if (property == ids::filtmodmin || property == ids::filtmodmax)
    {
        // Mode 1 gives octaves; otherwise a frequency in Hz, taken relative to
        // the layer filter's frequency at the time of the change.
        auto octaves = value;
        if ((int) modulation[ids::filtermodmode] != 1)
            octaves = murl::fastLog2 (value / (float) murl::getChildWithType (layer, ids::filter)[ids::freq]);
        (property == ids::filtmodmin ? routes[TriggerSound::filterRoute].min : routes[TriggerSound::filterRoute].max) = octaves;
    }
    else if (property == ids::filtermodrand)
        routes[TriggerSound::randomFilterRoute].max = value;
    else
        return;

    sound->publishShape();
}

void SamplePoolManager::readRules (const juce::ValueTree& modulation)
{
    const auto layer = modulation.getParent();
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    // A property change of one rule rereads them all: as cheap as the one
    // rule for the few rules a layer has, and one path for every change.
    murl::ModulationDataController controller (modulation);
    controller.rules = &sound->editShape().rules;
    controller.readAllRules();
    sound->publishShape();
}

void SamplePoolManager::filterPropertyChanged (juce::ValueTree& filter, const juce::Identifier& property)
{
    auto layer = filter.getParent();
    auto* sound = getSoundOfLayer (layer);
    if (sound == nullptr)
        return;

    const auto value = filter[property];
    if (property == ids::type)
        sound->setFilterType ((int) value);
    else if (property == ids::freq)
        sound->filterFrequency.store ((double) value, std::memory_order_relaxed);
    else if (property == ids::gain)
        sound->filterGain.store ((double) value, std::memory_order_relaxed);
    else if (property == ids::bw)
        sound->filterBandwidth.store ((double) value, std::memory_order_relaxed);
    else if (property == ids::poles)
        sound->filterPoles.store ((double) value, std::memory_order_relaxed);
}
