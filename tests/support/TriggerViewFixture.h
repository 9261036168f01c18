#pragma once

#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/detector/LevelsTab.h"
#include "gui/pages/detector/RecordingTab.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/pages/detector/TriggerPane.h"
#include "support/ProductEditorFixture.h"
#include "support/SyntheticMouse.h"

namespace drumvex3::test
{
/** The product editor with ways to its three trigger views: the detector
    page's (display mode 0), the Levels & Output page's (1) and the Record
    Samples page's (2). */
class TriggerViewTest : public ProductEditorTest
{
protected:
    DetectorPane& detectorPage()     { return editor->getDetectorPage(); }
    SoundEditor& soundEditor()       { return editor->getGeneratorPage().getSoundEditor(); }
    LevelsTab& levelsPage()          { return dynamic_cast<LevelsTab&> (soundEditor().getPage (SoundEditor::levelsTab)); }
    RecordingTab& recordingPage()    { return dynamic_cast<RecordingTab&> (soundEditor().getPage (SoundEditor::recordTab)); }

    /** The trigger pane showing display mode `mode`. */
    TriggerPane& paneInMode (int mode)
    {
        return mode == 0 ? detectorPage().getTriggerPane()
                         : (mode == 1 ? levelsPage().getTriggerPane() : recordingPage().getTriggerPane());
    }

    /** Shows the page of display mode `mode` (0 detector, 1 Levels & Output, 2 Record). */
    void showPageOfMode (int mode)
    {
        eqParams().setProperty (murl::ids::visible, mode == 0, nullptr);
        if (mode != 0)
            params().setProperty (murl::ids::soundedittab, mode == 1 ? (int) SoundEditor::levelsTab : (int) SoundEditor::recordTab, nullptr);
    }

    juce::ValueTree trigParams()     { return processor->getTrigParams(); }

    /** Sets both thresholds (and the hysteresis) without undo and starts a new history. */
    void setThresholds (double lo, double hi, double hysteresis = 3.0)
    {
        trigParams().setProperty (murl::ids::thresholdmin, lo, nullptr);
        trigParams().setProperty (murl::ids::thresholdmax, hi, nullptr);
        trigParams().setProperty (murl::ids::hysteresis, hysteresis, nullptr);
        undoManager().clearUndoHistory();
    }

    double stored (const juce::Identifier& property)   { return (double) trigParams()[property]; }

    /** An Alt-click, the controls' return-to-default gesture. */
    void resetClick (juce::Component& control)
    {
        gesture ([&] {
            control.mouseDown (makeMouseEvent (control, { 5.0f, 5.0f },
                                               juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)));
        });
    }
};
} // namespace drumvex3::test
