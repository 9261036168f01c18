/*
 * Copies what the host reports about its transport into a plain record and moves the positions
 * from the start of the host's block to the start of the current chunk.
 */
#include "processor/HostPosition.h"

namespace murl
{
bool readHostPosition (juce::AudioPlayHead* playHead, int chunkOffset, double sampleRate, HostPosition& record)
{
    // Starting from defaults keeps a field the host leaves out from showing the previous block's
    // value.
    record = HostPosition();
    record.frameRate = juce::AudioPlayHead::FrameRate();

    if (playHead == nullptr)
        return false;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return false;

    if (const auto bpm = position->getBpm())
        record.bpm = *bpm;
    if (const auto signature = position->getTimeSignature())
    {
        record.timeSigNumerator = signature->numerator;
        record.timeSigDenominator = signature->denominator;
    }
    if (const auto origin = position->getEditOriginTime())
        record.editOriginTime = *origin;
    if (const auto barStart = position->getPpqPositionOfLastBarStart())
        record.ppqPositionOfLastBarStart = *barStart;
    if (const auto frameRate = position->getFrameRate())
        record.frameRate = *frameRate;
    if (const auto loop = position->getLoopPoints())
    {
        record.ppqLoopStart = loop->ppqStart;
        record.ppqLoopEnd = loop->ppqEnd;
    }
    record.isPlaying = position->getIsPlaying();
    record.isRecording = position->getIsRecording();
    record.isLooping = position->getIsLooping();

    // The host reports the start of its block; a chunk starts later.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    if (const auto samples = position->getTimeInSamples())
        record.timeInSamples = *samples + chunkOffset;
    if (const auto seconds = position->getTimeInSeconds())
        record.timeInSeconds = *seconds + chunkOffset / rate;
    // Uses the tempo read above, or the default if the host gave none. At 120 bpm and 48000 Hz an
    // offset of 480 samples adds 120 / 60 * 480 / 48000 = 0.02 quarter notes.
    if (const auto ppq = position->getPpqPosition())
        record.ppqPosition = *ppq + record.bpm / 60.0 * chunkOffset / rate;
    return true;
}
} // namespace murl
