#include "support/ProductEditorFixture.h"

#include "gui/pages/DetectorPane.h"
#include "gui/pages/GeneratorPane.h"
#include "gui/pages/SamplePane.h"
#include "gui/pages/SoundEditor.h"
#include "gui/pages/TriggerPane.h"
#include "gui/widgets/IconButtonVT.h"
#include "gui/widgets/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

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

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load (std::memory_order_acquire))
        {
            buffer.clear();
            midi.clear();
            if (blocks.load (std::memory_order_relaxed) % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        nonFinite.fetch_add (1, std::memory_order_relaxed);
            blocks.fetch_add (1, std::memory_order_release);
        }
    });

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

    // Let the audio thread run at least a few blocks after the last change.
    const auto seen = blocks.load (std::memory_order_acquire);
    while (blocks.load (std::memory_order_acquire) < seen + 4)
        std::this_thread::yield();
    stop.store (true, std::memory_order_release);
    audio.join();

    EXPECT_GT (blocks.load(), 4);
    EXPECT_EQ (nonFinite.load(), 0);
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

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load (std::memory_order_acquire))
        {
            buffer.clear();
            midi.clear();
            if (blocks.load (std::memory_order_relaxed) % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_release);
        }
    });

    auto& start = pane.getStartLabel();
    for (int round = 0; round < 30; ++round)
    {
        snapshot (pane);
        start.setValue (processor->getGeneratorRange().convertTo0to1 ((float) (round % 5) * 8.0f), juce::sendNotificationSync);
        layers[0].setProperty (ids::gain, -(double) (round % 7), &undoManager());
        pump (2);
    }

    const auto seen = blocks.load (std::memory_order_acquire);
    while (blocks.load (std::memory_order_acquire) < seen + 4)
        std::this_thread::yield();
    stop.store (true, std::memory_order_release);
    audio.join();

    EXPECT_GT (blocks.load(), 4);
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

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load (std::memory_order_acquire))
        {
            // A click every 40 blocks, well above the threshold.
            buffer.clear();
            if (n++ % 40 == 0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, 0, 0.8f);
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_release);
        }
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

    const auto seen = blocks.load (std::memory_order_acquire);
    while (blocks.load (std::memory_order_acquire) < seen + 4)
        std::this_thread::yield();
    stop.store (true, std::memory_order_release);
    audio.join();

    EXPECT_GT (blocks.load(), 4);
    EXPECT_TRUE (processor->getTrigTree().getChildWithName (ids::pretrigsignal)[ids::vd].isBinaryData())
        << "the timer published the signal";
    EXPECT_FALSE (editor->getDetectorPage().getTriggerPane().getDisplay().getSignalPoints().empty())
        << "the detector page took a copy";
}
