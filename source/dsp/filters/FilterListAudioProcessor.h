#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/Filter.h"
#include "dsp/filters/FilterFactory.h"
#include "platform/SnapshotPublisher.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

namespace murl
{
/** Runs the detector's side-chain equaliser: the bands under "eq" > "filters",
    one per child of that node, applied in series and in place to the detector
    signal on the audio thread.

    A band's frequency, gain and bandwidth reach its filter in the same block
    (clamped to 10..30000 Hz, -40..+40 dB and 0.01..8 octaves). A change of its
    kind ("type", a position in the factory), pole count or enabled state
    builds a new filter and cross-fades from the old one over 0.25 s, at most
    once per 0.3 s of processed audio per band; a band that is switched off
    fades to the dry signal. A new band passes audio unchanged until its first
    rebuild, which comes at the first block after 0.3 s of audio.

    Hand-over: the message thread listens to the band list and, on every change
    that matters, publishes an immutable snapshot of it (the values of every
    band plus the band objects in list order) through a SnapshotPublisher; the
    audio thread takes the newest snapshot at the start of each block. Band
    objects are created on the message thread, each with a pool of two filters
    of every kind of the factory (a band never holds more than two filters at
    once), so a rebuild only re-initialises a pooled filter: neither steady
    processing nor rebuilds allocate or free on the audio thread. Bands that
    leave the list are freed with the last snapshot that holds them, on the
    message thread.

    Threads: construction, destruction, updateBandsFromTree() and
    collectGarbage() on the message thread (tree edits must happen there too);
    process(), getNumBands() and getBand() on the audio thread; prepare() while
    no audio runs, or on the audio thread between blocks.
*/
class FilterListAudioProcessor : private juce::ValueTree::Listener
{
public:
    /** Buffers have one or two channels. */
    static constexpr int maxChannels = 2;

    /** Bands run together in series at most; more are run in runs of this many. */
    static constexpr int maxBandsInSeries = 16;

    /** Samples the cross-fade works on at once; longer blocks are faded in pieces. */
    static constexpr int fadeBlockLength = 1024;

    /** The values of one band as read from its node; a missing property reads 0. */
    struct BandSettings
    {
        double freq = 0.0, gain = 0.0, bw = 0.0, poles = 0.0, type = 0.0, enabled = 0.0;

        /** Reads "freq", "gain", "bw", "poles", "type" and "enabled" of any node. */
        static BandSettings fromNode (const juce::ValueTree& node);
    };

    //==============================================================================
    /** One band: its current filter, the filter it replaces while that fades
        out, and the values it last took from the tree. Everything but the
        constructor and destructor runs on the audio thread. */
    class Band
    {
    public:
        /** Builds the filter pool from the factory's prototypes (allocates;
            message thread). */
        Band (const FilterFactory& factory, double sampleRate);

        /** Takes a band's values: a change of poles, type or enabled (a
            not-a-number value never counts) asks for a rebuild. */
        void applySettings (const BandSettings& settings) noexcept;

        /** Filters one or two channels in place. `time` is the processor's
            running audio time in seconds at the start of the block. The
            same as beginBlock followed by processBlock. */
        void process (juce::AudioBuffer<float>& buffer, double time) noexcept;

        /** Starts a block: a due rebuild happens here. */
        void beginBlock (double time) noexcept;

        /** After beginBlock: when the band's whole effect on this block is
            its current filter's cascade (the filter at full weight, a kind
            that runs a cascade), hands the filter the band's values and
            returns that cascade, which the caller then runs on the block in
            the band's place; otherwise null. */
        BiquadCascade* steadyCascade() noexcept;

        /** After beginBlock: filters the block in place. */
        void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

        /** Takes a new rate; a running fade completes at once (the current
            filter at full weight, the one fading out gone). */
        void prepare (double newSampleRate) noexcept;

        //==============================================================================
        const Filter* getCurrentFilter() const noexcept { return current.filter; }
        float getCurrentWeight() const noexcept { return current.weight.current; }
        const Filter* getFadingOutFilter() const noexcept { return fadingOut.filter; }
        float getFadingOutWeight() const noexcept { return fadingOut.weight.current; }

        //==============================================================================
        /** Values from the tree, unclamped. */
        double freq = 1000.0, gain = 0.0, bw = 1.0;
        double poles = 2.0, type = -1.0, enabled = 1.0;
        /** Hz. */
        double sampleRate = 48000.0;
        /** A rebuild is due. */
        bool rebuild = false;
        /** Audio time of the last rebuild, seconds. */
        double lastRebuildTime = 0.0;
        /** Samples of a whole cross-fade (0.25 s); a partial one moves at the same speed. */
        float fadeLength = 0.0f;

    private:
        /** A filter of the pool and its share of the output (0..1). */
        struct Slot
        {
            Filter* filter = nullptr;
            LinearRamp<float> weight;
        };

        void rebuildFilter (double time) noexcept;
        Filter* takeFromPool (int position) noexcept;
        void setUpFilter (Filter& filter) noexcept;
        void takeSampleRate (Filter& filter) const noexcept;
        void takeParameters (Filter& filter) const noexcept;
        void runParameterStep (Filter& filter, juce::AudioBuffer<float>& block) noexcept;
        void crossFade (juce::AudioBuffer<float>& block) noexcept;

        Slot current, fadingOut;
        std::vector<std::unique_ptr<Filter>> pool; // two per factory position
        juce::AudioBuffer<float> scratch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Band)
    };

    /** What the audio thread runs: one value set and one band object per
        child of the band list, in list order. */
    struct Snapshot
    {
        std::vector<BandSettings> settings;
        std::vector<std::shared_ptr<Band>> bands;
    };

    //==============================================================================
    /** Listens to `bandList` ("filters" under "eq") and publishes its bands.
        The factory is borrowed and must outlive this object. */
    FilterListAudioProcessor (juce::ValueTree bandList, const FilterFactory& factory);
    ~FilterListAudioProcessor() override;

    /** Message thread: publishes a new snapshot of the band list. The tree
        listener calls it on every relevant change. */
    void updateBandsFromTree();

    /** Message thread: frees a snapshot the audio thread no longer uses
        (also done by every publish); for the owner's timer. */
    void collectGarbage() { snapshots.collectGarbage(); }

    //==============================================================================
    /** Stores the rate for all bands; fades in progress complete at once. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: takes the newest band list and runs every band in order
        on the buffer (one or two channels). Never allocates, frees or waits. */
    void process (juce::AudioBuffer<float>& buffer, double time) noexcept;

    /** Audio thread: the bands of the list in use. */
    int getNumBands() const noexcept;
    const Band* getBand (int index) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ValueTree bandList;
    const FilterFactory& factory;

    // Message thread: the band objects of the newest snapshot.
    std::vector<std::shared_ptr<Band>> bands;
    // The rate new bands start with; written by prepare(), read when bands are made.
    std::atomic<double> rateForNewBands { 48000.0 };

    SnapshotPublisher<Snapshot> snapshots;
    double sampleRate = 48000.0; // audio side

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterListAudioProcessor)
};
} // namespace murl
