/*
 * Fits one main editor into a window whose size comes either from the scale setting or from the
 * host. A setting change passes through onGuiScaleChanged() to applySettingSize(), which only sets
 * the wrapper's size; resized() then derives the drawing scale from the actual size, so a host
 * that imposes another size is handled by the same path. The focus listener and the mouse watcher
 * both end in keepKeyboardFocus() for text fields inside the editor. matchComponentScale() uses
 * the guiScale that resized() stores in the default look-and-feel.
 */
#include "ScalablePluginEditor.h"

#include "LookNFeel.h"
#include "PluginEditor.h"
#include "KeyboardFocusKeeper.h"
#include "platform/HostEnvironment.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
namespace
{
    constexpr int secondSizingDelayMs = 100;

    int scaled (int size, float scale) noexcept
    {
        // Adding 0.5 before the cast, which truncates, rounds a non-negative size to the nearest
        // pixel: 333 at 1.5 is 499.5 and becomes 500.
        return (int) ((float) size * scale + 0.5f);
    }

    /** Hosts that only accept a size change from a plug-in that says it is resizable. */
    bool needsResizableFlag (juce::PluginHostType::HostType host) noexcept
    {
        return host == juce::PluginHostType::MagixSamplitude || host == juce::PluginHostType::MagixSequoia
            || host == juce::PluginHostType::MergingPyramix;
    }

    /** The first text field inside `holder` (or `holder` itself) a user can type into now. */
    juce::TextEditor* findTypingField (juce::Component& holder)
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (&holder))
            if (field->isShowing() && ! field->isReadOnly() && field->getWantsKeyboardFocus())
                return field;

        // Searches depth first in child order, so a field nested in an earlier child wins over a
        // later sibling.
        for (auto* child : holder.getChildren())
            if (auto* field = findTypingField (*child))
                return field;
        return nullptr;
    }
} // namespace

ScalablePluginEditor::ScalablePluginEditor (PluginProcessor& processorToUse, std::unique_ptr<PluginEditor> mainEditor)
    : juce::AudioProcessorEditor (processorToUse),
      hostType (HostEnvironment::get().getHostType()),
      isVST3 (HostEnvironment::get().getWrapperType (processorToUse) == juce::AudioProcessor::wrapperType_VST3),
      editor (std::move (mainEditor))
{
    jassert (editor != nullptr);
    limitsConstrainer = getConstrainer();
    // At least 1, because resized() divides by both base sizes.
    baseWidth = juce::jmax (1, editor->getWidth());
    baseHeight = juce::jmax (1, editor->getHeight());

    guiSettings.setTree (processorToUse.getGlobalParamsTree(), nullptr);
    guiSettings.addPropertyCallback (ids::guiscale, [this] (const juce::var& value) { onGuiScaleChanged (value); });

    addAndMakeVisible (*editor);
    startTimer (secondSizingDelayMs);

    if (isResizableForHost())
        setResizable (true, false);

    // The desktop reports focus changes from the whole process and keeps a plain pointer to this
    // object, so the destructor has to unregister it.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The true also delivers clicks on nested children, not just on the wrapper itself.
    addMouseListener (&openedFieldWatcher, true);
}

ScalablePluginEditor::~ScalablePluginEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (&openedFieldWatcher);
    editor.reset();
    guiSettings.addPropertyCallback (ids::guiscale, {});
}

void ScalablePluginEditor::replaceEditor (std::unique_ptr<PluginEditor> newEditor)
{
    jassert (newEditor != nullptr);

    if (editor != nullptr)
        removeChildComponent (editor.get());

    editor = std::move (newEditor);
    addAndMakeVisible (*editor);
    // The wrapper keeps its size here, so no resize callback would arrive; the direct call gives
    // the new editor its scale.
    resized();
}

void ScalablePluginEditor::onGuiScaleChanged (const juce::var& value)
{
    auto percent = (float) static_cast<double> (value);

    // NaN has to be caught here: it compares false with both limits below and would pass the range
    // check.
    if (percent == 0.0f || std::isnan (percent))
        percent = 100.0f;

    auto scale = percent * 0.01f;

    if (scale == settingScale)
        return;

    // For example, 150 gives 1.5 and is kept, while 1000 gives 10 and falls back to 1.
    if (scale < 0.25f || scale > 8.0f)
        scale = 1.0f;

    settingScale = scale;
    applySettingSize();
}

int ScalablePluginEditor::getControlParameterIndex (juce::Component& component)
{
    return editor != nullptr ? editor->getControlParameterIndex (component) : -1;
}

void ScalablePluginEditor::resized()
{
    if (editor == nullptr)
        return;

    // With a base of 800 x 600 and a window of 1200 x 600 the ratios are 1.5 and 1; taking 1.5
    // leaves no uncovered strip, and the editor's lower part extends past the window.
    const auto scale = juce::jmax ((float) getWidth() / (float) baseWidth, (float) getHeight() / (float) baseHeight);
    editor->setTopLeftPosition (0, 0);
    editor->setScaleFactor (scale);

    if (auto* lnf = dynamic_cast<LookNFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()))
        lnf->guiScale = scale;

    if (isResizableForHost())
    {
        // These hosts must hear that the window is resizable; the limits then pin
        // it to the size of the current setting.
        auto* currentConstrainer = getConstrainer();
        // A constrainer installed by someone else is left alone.
        if (currentConstrainer == nullptr || currentConstrainer == limitsConstrainer)
        {
            const auto width = juce::jmax (0, scaled (baseWidth, settingScale));
            const auto height = juce::jmax (0, scaled (baseHeight, settingScale));
            setResizeLimits (width, height, width, height);
            // Read again because setResizeLimits() installs the base class's constrainer when
            // there was none.
            limitsConstrainer = getConstrainer();
        }

        setResizable (true, false);
    }
}

void ScalablePluginEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    if (dynamic_cast<juce::TextEditor*> (focusedComponent) != nullptr && isParentOf (focusedComponent))
        keepKeyboardFocus (*focusedComponent);
}

void ScalablePluginEditor::OpenedFieldWatcher::keepOpenedField()
{
    // Modal components outside this editor, such as those of another instance, are ignored by the
    // parent test.
    auto* holder = juce::Component::getCurrentlyModalComponent();
    if (holder != nullptr && watchedEditor.isParentOf (holder))
        if (auto* field = findTypingField (*holder))
            keepKeyboardFocus (*field);
}

void ScalablePluginEditor::timerCallback()
{
    // juce::Timer repeats until stopped, so this makes the sizing happen once.
    stopTimer();
    applySettingSize();
}

void ScalablePluginEditor::applySettingSize()
{
    setSize (scaled (baseWidth, settingScale), scaled (baseHeight, settingScale));
}

bool ScalablePluginEditor::isResizableForHost() const
{
    return isVST3 && needsResizableFlag (hostType);
}

//==============================================================================
void matchComponentScale (juce::Component& reference, juce::Component& target)
{
    auto* lookAndFeel = dynamic_cast<LookNFeel*> (&reference.getLookAndFeel());

    if (lookAndFeel == nullptr)
        return;

    // A display scale of 3 with a guiScale of 1.5 gives a factor of 2.
    const auto factor = juce::Component::getApproximateScaleFactorForComponent (&reference) / lookAndFeel->guiScale;

    if (factor == 1.0f)
        return;

    const auto bounds = target.getBounds().toFloat() * factor;
    target.setBounds (juce::roundToInt (bounds.getX()), juce::roundToInt (bounds.getY()),
                      juce::roundToInt (bounds.getWidth()), juce::roundToInt (bounds.getHeight()));
    target.setTransform (juce::AffineTransform::scale (factor));
}
} // namespace murl
