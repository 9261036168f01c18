#pragma once

#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "state/ranges/ParameterRange.h"
#include "support/EditorGestures.h"
#include "support/SyntheticMouse.h"

#include <initializer_list>
#include <vector>

namespace drumvex3::test
{
inline const juce::Identifier testProperty { "testvalue" };

/** An open editor with 100 ms GUI ticks and a node edited through the
    processor's undo manager. Widgets are placed in the editor; a gesture is
    made with a mouse button held (so the editor's grouping timer waits), its
    asynchronous change messages are delivered, and idle ticks then close the
    undo step as the editor does between gestures. */
class WidgetTest : public EditorTest
{
protected:
    void SetUp() override
    {
        globalParams().setProperty (murl::ids::guirate, 10, nullptr);
        editor = openEditor();
        startNodeWith (testProperty, 0.0);
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
    }

    juce::UndoManager& undoManager()   { return processor.getUndoManager(); }
    double stored() const              { return static_cast<double> (node[testProperty]); }

    /** Gives `property` of the node its starting value, leaving no undo history. */
    void startNodeWith (const juce::Identifier& property, const juce::var& value)
    {
        node.setProperty (property, value, nullptr);
        undoManager().clearUndoHistory();
    }

    static void pump (int ms = 20)     { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Runs `action` as one user gesture, then lets the editor close the step. */
    template <typename Action>
    void gesture (Action&& action)
    {
        runGesture (environment, *editor, std::forward<Action> (action));
    }

    /** Puts the editor in a window: modal popups close at once when their parent is not showing. */
    void showEditorWindow()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    /** Adds enum buttons to the editor, white while off and black while on
        (a mixed selection's grey then lies halfway between). */
    void showEnumButtons (std::initializer_list<juce::TextButton*> buttons)
    {
        for (auto* b : buttons)
        {
            b->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
            b->setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
            editor->addAndMakeVisible (b);
        }
    }

    void idleTicks()   { drumvex3::test::idleTicks (*editor); }

    /** One undo restores `before` (the whole gesture was one step), one redo `after`.
        (The processor keeps only the newest step, so each gesture is checked on its own.) */
    void expectOneUndoStep (double before, double after, double tolerance = 1.0e-4)
    {
        ASSERT_TRUE (undoManager().undo());
        EXPECT_NEAR (stored(), before, tolerance) << "undo";
        ASSERT_TRUE (undoManager().redo());
        EXPECT_NEAR (stored(), after, tolerance) << "redo";
    }

    std::unique_ptr<PaintingEditor> editor;
    juce::ValueTree node { "testnode" };
};

/** Counts the property changes a node reports while it exists. */
struct ChangeCounter : juce::ValueTree::Listener
{
    explicit ChangeCounter (juce::ValueTree n) : node (n)   { node.addListener (this); }
    ~ChangeCounter() override                               { node.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { ++changes; }

    juce::ValueTree node;
    int changes = 0;
};

/** A press, moves along `path` and a release, with `modifiers` on every event. */
inline void dragAlong (juce::Component& component, const std::vector<juce::Point<float>>& path,
                       juce::ModifierKeys modifiers = {})
{
    const auto held = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (makeMouseEvent (component, path.front(), held));

    for (size_t i = 1; i < path.size(); ++i)
        component.mouseDrag (makeMouseEvent (component, path[i], held, 1, path.front()));

    component.mouseUp (makeMouseEvent (component, path.back(), modifiers, 1, path.front()));
}

/** A wheel event with a chosen time stamp and deltas. */
inline void wheelAt (juce::Component& component, float deltaX, float deltaY, juce::Time time,
                     juce::ModifierKeys modifiers = {})
{
    auto details = wheelDetails (deltaY);
    details.deltaX = deltaX;
    const auto position = component.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                              juce::MouseInputSource::defaultTiltY, &component, &component, time, position, time, 1, false);
    component.mouseWheelMove (e, details);
}
} // namespace drumvex3::test
