// Types into the shipped module's editor as a user in a Linux host does: the
// editor sits in a window of the host, clicks and keys come from the X server
// (through its test extension, as from a real mouse and keyboard), and a
// window manager focuses a window the editor opens once it is mapped.
#include "support/BuildPaths.h"
#include "HostedModule.h"

#include "processor/GlobalSettings.h"
#include "processor/StateStream.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>

namespace
{
void pumpHost (int ms)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A connection of our own to the X server, as a window manager or the keyboard has. */
class XServer
{
public:
    XServer() : display (XOpenDisplay (nullptr)) {}
    ~XServer()   { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen()
    {
        int ignored = 0;
        return display != nullptr && XTestQueryExtension (display, &ignored, &ignored, &ignored, &ignored);
    }

    void click (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 40);
        XFlush (display);
    }

    /** The top-level window of that title; 0 when none is mapped. */
    ::Window findWindow (const char* title)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                // JUCE writes WM_NAME as UTF-8, which XFetchName does not return.
                XTextProperty name {};
                XWindowAttributes attributes {};
                if (XGetTextProperty (display, children[i], &name, XA_WM_NAME) != 0 && name.value != nullptr)
                {
                    if (juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title
                        && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                        found = children[i];
                    XFree (name.value);
                }
            }

            if (children != nullptr)
                XFree (children);
        }

        return found;
    }

    /** A top-level window's place on the screen. */
    juce::Point<int> origin (::Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return { attributes.x, attributes.y };
    }

    /** What a window manager does with a window that appears: it focuses it. */
    void focus (::Window window)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XFlush (display);
    }

    /** What a window manager does on a click into a window inside another:
        it focuses the outer, top-level window. */
    void focusTopLevelOf (juce::Component& hostWindow)
    {
        focus ((::Window) (uintptr_t) hostWindow.getWindowHandle());
    }

    /** Gives every window inside `hostWindow` a last user time of 1 (or
        none again): the server then drops the focus requests those windows
        make with that time, as it drops a request a window manager's later
        focus change has overtaken. */
    void setUserTimeInside (juce::Component& hostWindow, bool holdRequests)
    {
        const auto userTime = XInternAtom (display, "_NET_WM_USER_TIME", False);
        forEachWindowInside ((::Window) (uintptr_t) hostWindow.getWindowHandle(), [&] (::Window window)
        {
            if (holdRequests)
            {
                const long oldest = 1;
                XChangeProperty (display, window, userTime, XA_CARDINAL, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (&oldest), 1);
            }
            else
            {
                XDeleteProperty (display, window, userTime);
            }
        });
        XSync (display, False);
    }

    void type (std::initializer_list<KeySym> keys)
    {
        for (const auto key : keys)
        {
            const auto code = XKeysymToKeycode (display, key);
            XTestFakeKeyEvent (display, code, True, 30);
            XTestFakeKeyEvent (display, code, False, 30);
        }
        XFlush (display);
    }

private:
    template <typename Visit>
    void forEachWindowInside (::Window window, Visit&& visit)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
        {
            visit (children[i]);
            forEachWindowInside (children[i], visit);
        }
        if (children != nullptr)
            XFree (children);
    }

    Display* display;
};

/** The first node of the tree, depth first, that holds `property`. */
juce::ValueTree findNodeWith (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasProperty (property))
        return tree;
    for (const auto& child : tree)
        if (auto found = findNodeWith (child, property); found.isValid())
            return found;
    return {};
}
} // namespace

/** The shipped module's editor in a window of the host, at the default GUI scale. */
class HostedEditor
{
public:
    HostedEditor() : plugin (drumvex3::test::hosting::loadPlugin())
    {
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 512);
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpHost (500);
    }

    ~HostedEditor()
    {
        editor.reset();
        pumpHost (50);
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    /** The host's window on the screen, where a point of the editor's base
        layout lies at the editor's current scale. */
    juce::Point<int> onScreen (juce::Point<float> basePoint) const
    {
        return editor->getScreenPosition() + (basePoint * currentScale()).roundToInt();
    }

    float currentScale() const   { return (float) editor->getWidth() / 640.0f; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST (EditorKeyboardHosting, APresetNameTypedIntoTheDialogTheWindowManagerFocusedBecomesThePresetsName)
{
    XServer server;
    ASSERT_TRUE (server.isOpen()) << "needs an X server with the XTEST extension";

    HostedEditor host;
    ASSERT_NE (host.plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    ASSERT_NE (host.editor, nullptr);
    ASSERT_EQ (host.editor->getWidth(), 800) << "the default GUI scale of 125 %";

    // The preset name opens the preset menu; its "save current preset.." item the dialog.
    const auto origin = host.editor->getScreenPosition();
    server.click (origin + juce::Point<int> (400, 17));
    pumpHost (300);
    server.click (origin + juce::Point<int> (357, 79));
    pumpHost (300);

    ::Window dialog = 0;
    for (int i = 0; i < 40 && dialog == 0; ++i)
    {
        pumpHost (50);
        dialog = server.findWindow ("Add preset to menu.");
    }
    ASSERT_NE (dialog, 0u) << "the preset name dialog did not open";
    server.focus (dialog);
    pumpHost (300);

    server.type ({ XK_t, XK_y, XK_p, XK_e, XK_d, XK_space, XK_k, XK_i, XK_t });
    pumpHost (300);
    server.click (server.origin (dialog) + juce::Point<int> (182, 218));   // OK, at 125 %
    pumpHost (300);

    // The confirmed name becomes the preset's name at once (the file follows on the processor's timer).
    const auto chunk = drumvex3::test::hosting::readComponentState (*host.plugin);
    const auto params = findNodeWith (murl::readStateTree (chunk.getData(), chunk.getSize()), "progname");
    ASSERT_TRUE (params.isValid());
    EXPECT_EQ (params["progname"].toString(), "typed kit");
}

TEST (EditorKeyboardHosting, AScaleAndARateTypedIntoTheSettingsBoxesBothTake)
{
    XServer server;
    ASSERT_TRUE (server.isOpen()) << "needs an X server with the XTEST extension";

    {
        HostedEditor host;
        ASSERT_NE (host.plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        ASSERT_NE (host.editor, nullptr);
        ASSERT_EQ (host.editor->getWidth(), 800) << "the default GUI scale of 125 %";

        // The gear opens the settings pane (430 x 230, centred on the 640 x 270 editor).
        server.click (host.onScreen ({ 14.0f, 14.0f }));
        pumpHost (300);

        // A click on a box's text opens its text field. The window manager
        // answers the same click by focusing the host's window, and for a
        // moment the focus request the field makes as it opens is dropped.
        const auto typeInto = [&] (juce::Point<float> boxText, std::initializer_list<KeySym> keys)
        {
            server.setUserTimeInside (*host.editor, true);
            server.click (host.onScreen (boxText));
            server.focusTopLevelOf (*host.editor);
            pumpHost (150);
            server.setUserTimeInside (*host.editor, false);
            pumpHost (300);
            server.type (keys);
            pumpHost (300);
        };

        typeInto ({ 470.0f, 189.0f }, { XK_1, XK_4, XK_0, XK_Return });

        // The new scale resizes the editor in the host's window.
        for (int i = 0; i < 40 && host.editor->getWidth() == 800; ++i)
            pumpHost (50);
        EXPECT_EQ (host.editor->getWidth(), 896) << "the typed scale of 140 %";

        typeInto ({ 470.0f, 211.0f }, { XK_4, XK_5, XK_Return });
    }
    pumpHost (50);

    // The last instance gone, the shared settings file holds what was typed.
    juce::PropertiesFile settings (murl::GlobalSettings::getFileLocation(), murl::GlobalSettings::getFileOptions());
    EXPECT_EQ (settings.getDoubleValue ("guiscale"), 140.0);
    EXPECT_EQ (settings.getDoubleValue ("guirate"), 45.0);
}
