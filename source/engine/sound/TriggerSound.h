#pragma once

#include "engine/modulation/ModulationRoute.h"
#include "engine/modulation/ModulationRule.h"
#include "platform/SharedSnapshotSlot.h"
#include "state/MultiStageBezEnv.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace murl
{
/** The playable form of one layer of the sample list: everything a note of the
    layer needs, held so that the audio thread never touches the state tree.
    Kinds: TriggerSample (sample audio), TriggerSynth (oscillator or noise),
    InputSound (replay of the live input); consumers tell them apart with a
    dynamic downcast.

    Only the sample pool manager creates sounds and writes their fields, on the
    message thread; note start, the render kernels and the dispatcher read them
    on the audio thread at the same time. The hand-over:
    - scalar settings are atomics (relaxed: each is a value of its own; a note
      that starts during an edit may see some new and some old values);
    - the envelopes (and the routes and rules that go with them) form one
      immutable Shape, published whole through a SharedSnapshotSlot; the
      message thread edits its own draft and publishes a copy after each edit
      (or once at the end of a batch, see ScopedBatch).
    Sounds and their snapshots are reference-counted; a holder on the audio
    thread never drops the last reference itself (SamplePoolManager::retire).
*/
class TriggerSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TriggerSound>;

    /** The built-in modulation routes of every layer, by index. */
    enum FixedRoute : int
    {
        levelRoute = 0,          /**< "levelmod" */
        pitchRoute = 1,          /**< "pitchmodsource", "pitchmodmin", "pitchmodmax" */
        randomPitchRoute = 2,    /**< "pitchmodrand" */
        filterRoute = 3,         /**< "filtermodsource", "filtmodmin", "filtmodmax" */
        randomFilterRoute = 4,   /**< "filtermodrand" */
        filterEnvelopeRoute = 5, /**< the "envfilter" node's "target", "modfactn", "pol" */
        modEnvelopeRoute = 6,    /**< the "envmod" node's "target", "modfactn", "pol" */
        numFixedRoutes = 7
    };

    /** The envelopes, routes and rules of a sound as one immutable snapshot:
        what note start copies into a voice. */
    struct Shape : juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Shape>;

        /** The fixed routes at their defaults, one linear stage per envelope, no rules. */
        Shape();

        /** Of each route only source, target, min and max are set; note start
            copies those whose min or max is nonzero. */
        std::array<ModulationRoute, numFixedRoutes> fixedRoutes;
        MultiStageBezEnv volumeEnvelope; /**< the flattened "envvol" envelope */
        MultiStageBezEnv modEnvelope;    /**< the flattened "envmod" envelope */
        MultiStageBezEnv filterEnvelope; /**< the flattened "envfilter" envelope */
        std::vector<ModulationRule> rules; /**< one per "modrule" child of "modlist", in order */
    };

    /** Whoever plays the sounds: told of every shape before it is published,
        so that a note can never start on a shape its voices have no room for. */
    struct RoomKeeper
    {
        virtual ~RoomKeeper() = default;
        /** Message thread: makes room for notes of `shape`. */
        virtual void makeRoomFor (const Shape& shape) = 0;
        /** Message thread: makes room for notes through a filter of layer-filter `type`. */
        virtual void makeRoomForFilter (int type) = 0;
    };

    /** A fixed route: source, target, min and max set, the run-time fields as made. */
    static ModulationRoute makeFixedRoute (int source, int target, float min, float max) noexcept;

    /** Builds the sound of pool entry `id` with every field at its default. */
    explicit TriggerSound (int id);
    ~TriggerSound() override;

    //============================================================================== queries (any thread)
    /** Where playback begins, in samples. */
    virtual double getStartPosition() const noexcept { return 0.0; }
    /** True when the sound plays more than one channel. */
    virtual bool isStereo() const noexcept { return false; }
    /** The length in samples. */
    virtual int getLength() const noexcept { return 0; }
    /** False for a sample sound without audio: its pool entry counts as unused. */
    virtual bool isPlayable() const noexcept { return true; }

    //============================================================================== shape
    /** Message thread: the draft of the shape, to edit before publishShape(). */
    Shape& editShape() noexcept { return draft; }

    /** Message thread: publishes a copy of the draft (deferred to the end of a
        running ScopedBatch), after the room keeper made room for it. */
    void publishShape();

    /** Message thread: sets filterType, after the room keeper made room for
        notes through that kind of filter. */
    void setFilterType (int type);

    /** Message thread: the keeper told of each shape from now on (may be null;
        must outlive the sound or be replaced first). */
    void setRoomKeeper (RoomKeeper* keeper) noexcept { roomKeeper = keeper; }

    /** Message thread: the newest published shape. */
    const Shape& getShape() const noexcept { return *shapes.getLatest(); }

    /** Audio thread: the newest shape published; take a reference to keep it. */
    const Shape* acquireShape() noexcept { return shapes.acquire(); }

    /** Audio thread: the same as a reference for a holder such as a voice;
        release it through SamplePoolManager::retire. */
    Shape::Ptr acquireSharedShape() noexcept { return shapes.acquireShared(); }

    /** Message thread: releases the snapshots the audio thread stopped using. */
    virtual void collectGarbage();

    /** Message thread: while one exists, publishShape() only marks the shape
        as changed; the last one to end publishes it once. */
    class ScopedBatch
    {
    public:
        explicit ScopedBatch (TriggerSound& s) : sound (s) { ++sound.batchDepth; }
        ~ScopedBatch();

    private:
        TriggerSound& sound;
        JUCE_DECLARE_NON_COPYABLE (ScopedBatch)
    };

    //============================================================================== fields
    const int id;                                  /**< index of the sound's pool entry, its layer's "storage" */
    std::atomic<bool> removedFromPool { false };   /**< no layer refers to the sound any more */
    std::atomic<bool> stopVoicesOnRemoval { true }; /**< with removedFromPool: fade playing voices out at once */
    std::atomic<float> pitchRatio { 1.0f };        /**< playback-rate factor from "pitch" */
    std::atomic<float> gain { 1.0f };              /**< linear, from "gain" (dB) */
    std::atomic<float> pan { 0.0f };               /**< -1 ... +1, from "pan" */
    std::atomic<double> transientPosition { 0.0 }; /**< ms from the start to the transient ("transpos") */
    std::atomic<int> filterType { 0 };             /**< 0 no filter, 1 to 8 a layer-filter kind (setFilterType) */
    std::atomic<double> filterGain { 0.0 };        /**< dB */
    std::atomic<double> filterFrequency { 1000.0 }; /**< Hz */
    std::atomic<double> filterBandwidth { 1.0 };
    std::atomic<double> filterPoles { 4.0 };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free);

private:
    Shape draft;
    SharedSnapshotSlot<Shape> shapes;
    RoomKeeper* roomKeeper = nullptr;
    int batchDepth = 0;
    bool shapeChanged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerSound)
};
} // namespace murl
