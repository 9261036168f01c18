#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/pages/sound/ModulationCodes.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"

#include <array>
#include <memory>
#include <vector>

class LayerFilterPane;
class LayerSortTab;
class LevelsTab;
class ModEnvPane;
class ModulationTab;
class OscVolEnvelopeTab;
class RecordingTab;
class SamplePane;

namespace murl
{
class IconButtonVT;
class PluginEditor;
class drumvexTabButton;
} // namespace murl

/**
    The sound editor: eight pages that edit the selected layers, under a tab
    bar that offers the pages fitting the selection (its count and kinds).

    The page asked for is params "soundedittab" (0 Waveform, 1 Oscillator, 2
    Filter, 3 Custom Env, 4 Mod, 5 Levels & Output, 6 Sort/Mix, 7 Record
    Samples); a request for a page not offered falls back by the selection.
    With nothing selected Levels & Output fills the editor without a tab bar.
    Leaving Record Samples stops input recording ("recinput" false, a run-time
    value written without undo). Message thread only.
*/
class SoundEditor : public juce::Component,
                    public murl::PluginComponent,
                    public juce::Button::Listener,
                    public CustomEnvelopeNaming
{
public:
    enum Tab
    {
        waveformTab = 0,
        oscillatorTab,
        filterTab,
        customEnvTab,
        modTab,
        levelsTab,
        sortMixTab,
        recordTab,
        numTabs
    };

    explicit SoundEditor (murl::PluginEditor& editor);
    ~SoundEditor() override;

    /** Follows a new layer list (the "slist" node): rebuilds the tab bar for
        its selected layers, binds the Filter and Custom Env pages and shows
        the requested page. */
    void setSelection (const juce::ValueTree& layerList);

    /** Shows page `tab`, or the fallback when that page is not offered. */
    void setTab (int tab);

    /** The custom envelope's name for the tab and the modulation targets:
        its target followed by " env" ("pitch env"), or "cust env" for no
        target or differing targets. */
    juce::String getCustomEnvelopeName() override;

    /** The page shown last. */
    int getCurrentTab() const noexcept                     { return currentTab; }
    murl::drumvexTabButton& getTabButton (int tab)         { return *tabButtons[(size_t) tab]; }
    juce::Component& getPage (int tab)                     { return *pages[(size_t) tab]; }
    murl::IconButtonVT& getCloseButton() noexcept          { return *closeButton; }
    SamplePane& getSamplePane() noexcept                   { return *samplePane; }
    OscVolEnvelopeTab& getOscillatorPage() noexcept        { return *oscillatorPage; }
    LayerFilterPane& getFilterPage() noexcept              { return *filterPage; }
    ModEnvPane& getCustomEnvPage() noexcept                { return *customEnvPage; }
    ModulationTab& getModulationPage() noexcept            { return *modulationPage; }
    LayerSortTab& getSortMixPage() noexcept                { return *sortMixPage; }

    /** The width of a tab text in the font the bar measures with. */
    static int measureTabText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

private:
    struct TabEntry
    {
        murl::drumvexTabButton* button;
        int width;   ///< 0: the button's text is measured
    };

    void layOutTabBar (const std::vector<TabEntry>& entries);
    void setTabText (int tab, const juce::String& text);
    /** The tab the request falls back to when its button is not offered. */
    int fallbackTab (const murl::MultiValueTree& selected) const;

    int currentTab = 0;
    juce::ValueTree sampleList, params;

    std::unique_ptr<SamplePane> samplePane;
    std::unique_ptr<OscVolEnvelopeTab> oscillatorPage;
    std::unique_ptr<LayerFilterPane> filterPage;
    std::unique_ptr<ModulationTab> modulationPage;
    std::unique_ptr<LevelsTab> levelsPage;
    std::unique_ptr<ModEnvPane> customEnvPage;
    std::unique_ptr<LayerSortTab> sortMixPage;
    std::unique_ptr<RecordingTab> recordingPage;
    std::array<juce::Component*, numTabs> pages {};
    std::array<std::unique_ptr<murl::drumvexTabButton>, numTabs> tabButtons;
    std::unique_ptr<murl::IconButtonVT> closeButton;
    std::unique_ptr<murl::MultiValueTreeWidgetAdapter<murl::ComboBoxVT>> filterTypeChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundEditor)
};
