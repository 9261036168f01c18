#include "support/ProductEditorFixture.h"

#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/layers/SampleListDisplay.h"
#include "gui/pages/sample/SamplePane.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/pages/detector/TriggerPane.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
// The host's audio thread: runs the processor's callback block after block
// until stopped; `fill` writes each block's input from the block's index.
class HostAudioThread
{
public:
    using Fill = std::function<void (int block, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    HostAudioThread (Drumvex3AudioProcessor& processor, int blockSize, Fill fill)
        : thread ([this, &processor, blockSize, fill = std::move (fill)]
          {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              while (! stopping.load (std::memory_order_acquire))
              {
                  buffer.clear();
                  midi.clear();
                  fill (blocks.load (std::memory_order_relaxed), buffer, midi);
                  processor.processBlock (buffer, midi);

                  for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                      for (int i = 0; i < blockSize; ++i)
                          if (! std::isfinite (buffer.getSample (ch, i)))
                              nonFinite.fetch_add (1, std::memory_order_relaxed);
                  blocks.fetch_add (1, std::memory_order_release);
              }
          })
    {
    }

    ~HostAudioThread() { stopAfterMoreBlocks (0); }

    /** Lets the thread run a few more blocks after the last change, then joins it. */
    void stopAfterMoreBlocks (int more = 4)
    {
        if (! thread.joinable())
            return;
        const auto seen = blocks.load (std::memory_order_acquire);
        while (blocks.load (std::memory_order_acquire) < seen + more)
            std::this_thread::yield();
        stopping.store (true, std::memory_order_release);
        thread.join();
    }

    int blocksRun() const noexcept            { return blocks.load (std::memory_order_acquire); }
    int nonFiniteSamples() const noexcept     { return nonFinite.load (std::memory_order_acquire); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread thread;
};

void noteEvery (int blocks, int block, juce::MidiBuffer& midi)
{
    if (block % blocks == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
}
} // namespace

// The editor works on the message thread while the host's audio thread runs
// the processor: switching pages, selecting layers and changing tabs must
// hand nothing to the audio thread but through its hand-overs (run under
// ThreadSanitizer to see the races a plain run cannot).
TEST_F (ProductEditorTest, PagesAndSelectionsChangeWhileTheAudioThreadRuns)
{
    constexpr int blockSize = 256;
    processor->getTrigParams().setProperty (ids::latencymode, 0, nullptr);
    processor->prepareToPlay (48000.0, blockSize);
    auto layers = setLayers ({ { ids::sample, false }, { ids::synth1, false }, { ids::sample, false } });

    HostAudioThread audio (*processor, blockSize, [] (int block, auto&, auto& midi) { noteEvery (8, block, midi); });

    auto& soundEditor = editor->getGeneratorPage().getSoundEditor();
    for (int round = 0; round < 40; ++round)
    {
        editor->getDetectorTab().triggerClick();
        pump (2);
        editor->getGeneratorTab().triggerClick();
        pump (2);
        layers[(size_t) round % layers.size()].setProperty (ids::selected, round % 2 == 0, &undoManager());
        soundEditor.getTabButton (round % 5).triggerClick();
        pump (2);
        if (round % 4 == 3)
        {
            editor->getUndoButton().triggerClick();
            editor->getRedoButton().triggerClick();
        }
        if (round % 10 == 9)
            editor->getGeneratorTab().triggerClick();   // deselects everything
        pump (2);
    }

    audio.stopAfterMoreBlocks();

    EXPECT_GT (audio.blocksRun(), 4);
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_EQ (editor->getGeneratorPage().isVisible(), ! (bool) eqParams()[ids::visible]);
    EXPECT_EQ (soundEditor.getPage (soundEditor.getCurrentTab()).isVisible(), true);
}

// The Waveform tab reads the sample it draws from the sample's published
// audio while the audio thread plays that sample; marker and label edits
// reach the sound only through the tree.
TEST_F (ProductEditorTest, TheWaveformTabDrawsWhileTheAudioThreadPlaysTheSample)
{
    constexpr int blockSize = 256;
    processor->getTrigParams().setProperty (ids::latencymode, 0, nullptr);
    processor->prepareToPlay (48000.0, blockSize);
    auto layers = setLayers ({ { ids::sample, true } });
    eqParams().setProperty (ids::visible, false, nullptr);
    params().setProperty (ids::soundedittab, 0, nullptr);
    auto& pane = editor->getGeneratorPage().getSoundEditor().getSamplePane();
    ASSERT_TRUE (pane.isVisible());

    HostAudioThread audio (*processor, blockSize, [] (int block, auto&, auto& midi) { noteEvery (4, block, midi); });

    auto& start = pane.getStartLabel();
    for (int round = 0; round < 30; ++round)
    {
        snapshot (pane);
        start.setValue (processor->getGeneratorRange().convertTo0to1 ((float) (round % 5) * 8.0f), juce::sendNotificationSync);
        layers[0].setProperty (ids::gain, -(double) (round % 7), &undoManager());
        pump (2);
    }

    audio.stopAfterMoreBlocks();

    EXPECT_GT (audio.blocksRun(), 4);
    EXPECT_EQ (processor->getGeneratorRange().getMaximum(), 64.0f) << "the drawn sample's frames";
}

// The trigger views draw copies of what the processor's timer publishes while
// the audio thread keeps detecting: the detector page and the Record page
// paint from their copies and nothing of the audio side is read directly.
TEST_F (ProductEditorTest, TriggerViewsDrawPublishedDataWhileTheAudioThreadRuns)
{
    constexpr int blockSize = 128;
    processor->getTrigParams().setProperty (ids::latencymode, 0, nullptr);
    processor->prepareToPlay (48000.0, blockSize);
    setLayers ({ { ids::sample, false }, { ids::sample, false } });

    // A click every 40 blocks, well above the threshold.
    HostAudioThread audio (*processor, blockSize, [] (int block, auto& buffer, auto&)
    {
        if (block % 40 == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, 0.8f);
    });

    auto& soundEditor = editor->getGeneratorPage().getSoundEditor();
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    for (int round = 0; round < 60; ++round)
    {
        const auto detector = round % 2 == 0;
        processor->getEqParams().setProperty (ids::visible, detector, nullptr);
        if (! detector)
            processor->getParamsTree().setProperty (ids::soundedittab, (int) SoundEditor::recordTab, nullptr);

        processor->timerCallback();   // publishes the display data
        juce::Component& page = detector ? static_cast<juce::Component&> (editor->getDetectorPage())
                                         : soundEditor.getPage (SoundEditor::recordTab);
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
        pump (2);
    }

    audio.stopAfterMoreBlocks();

    EXPECT_GT (audio.blocksRun(), 4);
    EXPECT_TRUE (processor->getTrigTree().getChildWithName (ids::pretrigsignal)[ids::vd].isBinaryData())
        << "the timer published the signal";
    EXPECT_FALSE (editor->getDetectorPage().getTriggerPane().getDisplay().getSignalPoints().empty())
        << "the detector page took a copy";
}

// The layer list flashes from the playback events the processor's timer
// publishes while the audio thread plays them, and its operations rebuild the
// sound pool while the audio thread keeps playing.
TEST_F (ProductEditorTest, TheLayerListFlashesAndEditsWhileTheAudioThreadPlays)
{
    constexpr int blockSize = 256;
    processor->getTrigParams().setProperty (ids::latencymode, 0, nullptr);
    processor->prepareToPlay (48000.0, blockSize);
    setLayers ({ { ids::sample, true }, { ids::synth1, false } });
    eqParams().setProperty (ids::visible, false, nullptr);
    auto& list = editor->getGeneratorPage().getLayerList();

    HostAudioThread audio (*processor, blockSize, [] (int block, auto&, auto& midi) { noteEvery (4, block, midi); });

    const auto strongestFlash = [&]
    {
        float strongest = 0.0f;
        for (int row = 0; row < list.getTreeView().getNumRowsInTree(); ++row)
            if (auto* item = dynamic_cast<murl::SelectableTreeItem*> (list.getTreeView().getItemOnRow (row)))
                strongest = std::max (strongest, item->getHighlightLevel());
        return strongest;
    };
    juce::Image image (juce::Image::ARGB, 180, 240, true);
    for (int round = 0; round < 40; ++round)
    {
        processor->timerCallback();   // publishes the playback events and the time stamp

        if (round % 8 == 2)
            list.duplicateSelection();
        else if (round % 8 == 5)
            list.removeSelection();
        else if (round % 8 == 7)
            list.addSynthLayer();
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
        pump (5);
    }

    audio.stopAfterMoreBlocks();

    // The thread runs far faster than real time, so only the last hits are
    // recent enough to flash. A tick sets the time stamp before it publishes
    // the events: the list flashes at the next tick with a newer time stamp,
    // here after one more block (the thread has stopped).
    processor->timerCallback();
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    processor->timerCallback();
    EXPECT_GT (audio.blocksRun(), 4);
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_FALSE (list.getPlaybackEvents().empty()) << "the list took the published events";
    EXPECT_GT (strongestFlash(), 0.0f) << "a row flashes";
}
