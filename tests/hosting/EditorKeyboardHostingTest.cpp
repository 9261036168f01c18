// Types into the shipped module's editor as a user in a Linux host does: the
// editor sits in a window of the host, clicks and keys come from the X server
// (through its test extension, as from a real mouse and keyboard), and a
// window manager focuses a window the editor opens once it is mapped. The
// last test checks the window focus (JUCE, patched) that typing there needs.
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "support/TwoFieldWindow.h"
#include "HostedModule.h"

#include "processor/GlobalSettings.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>
#include <vector>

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

    /** A click with Shift held, as a user extends a selection. */
    void shiftClick (juce::Point<int> screen)
    {
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);
        XTestFakeKeyEvent (display, shift, True, CurrentTime);
        click (screen);
        XTestFakeKeyEvent (display, shift, False, 40);
        XFlush (display);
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

    /** Gives a window a last user time of 1 (or none again): the server then
        drops the focus requests the window makes with that time, as it drops
        a request a window manager's later focus change has overtaken. */
    void setUserTime (::Window window, bool holdRequests)
    {
        const auto userTime = XInternAtom (display, "_NET_WM_USER_TIME", False);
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
        XSync (display, False);
    }

    /** The same for every window inside `hostWindow` (the plug-in's). */
    void setUserTimeInside (juce::Component& hostWindow, bool holdRequests)
    {
        forEachWindowInside ((::Window) (uintptr_t) hostWindow.getWindowHandle(),
                             [&] (::Window window) { setUserTime (window, holdRequests); });
    }

    /** What a host does that passes its window's focus on to the plug-in's window. */
    void focusPluginWindowIn (juce::Component& hostWindow)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, (::Window) (uintptr_t) hostWindow.getWindowHandle(), &root, &parent, &children, &count) == 0)
            return;
        if (count > 0)
            focus (children[0]);
        if (children != nullptr)
            XFree (children);
    }

    /** How many top-level windows are mapped: a menu or a list a key opens is one more. */
    int countMappedWindows()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int mapped = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    ++mapped;
            }
            if (children != nullptr)
                XFree (children);
        }

        return mapped;
    }

    /** What the screen shows in an area, pixel by pixel. */
    std::vector<unsigned long> pixels (juce::Rectangle<int> area)
    {
        std::vector<unsigned long> values;
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return values;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                values.push_back (XGetPixel (image, x, y));
        XDestroyImage (image);
        return values;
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

/** The generator page's Sort/Mix tab, as the "soundedittab" setting names it. */
constexpr int sortMixTabIndex = 6;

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
    HostedEditor() : HostedEditor (drumvex3::test::hosting::loadPlugin()) {}

    /** The editor of a module already loaded (and given its state). */
    explicit HostedEditor (std::unique_ptr<juce::AudioPluginInstance> loaded) : plugin (std::move (loaded))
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

    juce::Rectangle<int> areaOnScreen (juce::Rectangle<float> baseArea) const
    {
        return (baseArea * currentScale()).getSmallestIntegerContainer() + editor->getScreenPosition();
    }

    float currentScale() const   { return (float) editor->getWidth() / 640.0f; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

namespace
{
/** How the window manager, and the host, answer the click that opens a text field. */
struct FocusAnswer
{
    const char* what;
    /** It focuses the host's window at once, and the field's focus request is dropped ... */
    bool dropsTheFieldsRequest;
    /** ... or it does so this much later, after the field took the focus. */
    int delayMs;
    /** Then the host passes its window's focus on to the plug-in's. */
    bool hostPassesTheFocusOn;
};

const FocusAnswer focusAnswers[] {
    { "the field's request dropped", true, 0, false },
    { "the focus taken from the field", false, 100, false },
    { "the focus taken from the field, then passed on to the plug-in", false, 100, true },
};

/** Clicks where a text field opens and types into it, the click answered as `answer` says. */
void clickAndType (XServer& server, HostedEditor& host, const FocusAnswer& answer, juce::Point<float> basePoint,
                   std::initializer_list<KeySym> keys)
{
    server.setUserTimeInside (*host.editor, answer.dropsTheFieldsRequest);
    server.click (host.onScreen (basePoint));
    pumpHost (answer.delayMs);
    server.focusTopLevelOf (*host.editor);
    pumpHost (150);
    server.setUserTimeInside (*host.editor, false);
    if (answer.hostPassesTheFocusOn)
        server.focusPluginWindowIn (*host.editor);
    pumpHost (300);
    server.type (keys);
    pumpHost (300);
}
} // namespace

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

    for (const auto& answer : focusAnswers)
    {
        SCOPED_TRACE (answer.what);
        drumvex3::test::TemporaryHome home;   // settings of its own
        {
            HostedEditor host;
            ASSERT_NE (host.plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
            ASSERT_NE (host.editor, nullptr);
            ASSERT_EQ (host.editor->getWidth(), 800) << "the default GUI scale of 125 %";

            // The gear opens the settings pane (430 x 230, centred on the 640 x 270 editor).
            server.click (host.onScreen ({ 14.0f, 14.0f }));
            pumpHost (300);

            // A click on a box's text opens its text field.
            clickAndType (server, host, answer, { 470.0f, 189.0f }, { XK_1, XK_4, XK_0, XK_Return });

            // The new scale resizes the editor in the host's window.
            for (int i = 0; i < 40 && host.editor->getWidth() == 800; ++i)
                pumpHost (50);
            EXPECT_EQ (host.editor->getWidth(), 896) << "the typed scale of 140 %";

            clickAndType (server, host, answer, { 470.0f, 211.0f }, { XK_4, XK_5, XK_Return });
        }
        pumpHost (50);

        // The last instance gone, the shared settings file holds what was typed.
        juce::PropertiesFile settings (murl::GlobalSettings::getFileLocation(), murl::GlobalSettings::getFileOptions());
        EXPECT_EQ (settings.getDoubleValue ("guiscale"), 140.0);
        EXPECT_EQ (settings.getDoubleValue ("guirate"), 45.0);
    }
}

namespace
{
/** The module with two sample layers at 0 dB, its generator page showing the
    Sort/Mix tab (which shows the selected layers' rows). */
std::unique_ptr<juce::AudioPluginInstance> loadPluginWithTwoLayers()
{
    namespace ids = murl::ids;
    auto plugin = drumvex3::test::hosting::loadPlugin();
    if (plugin == nullptr)
        return {};

    const auto chunk = drumvex3::test::hosting::readComponentState (*plugin);
    auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
    juce::AudioBuffer<float> hit (1, 64);
    hit.clear();
    hit.setSample (0, 0, 0.5f);
    juce::MemoryBlock image;
    murl::writeWavToMemory (hit, 32, drumvex3::test::hosting::sampleRate, image);

    auto list = state.getChildWithName (ids::sampler).getChildWithName (ids::slist);
    list.removeAllChildren (nullptr);
    for (const auto* label : { "Kick", "Snare" })
        list.appendChild (murl::createSampleNode (label, {}).setProperty (ids::data, image, nullptr).setProperty (ids::gain, 0.0, nullptr), nullptr);
    state.getChildWithName (ids::eq).getChildWithName (ids::params).setProperty (ids::visible, false, nullptr);
    state.getChildWithName (ids::params).setProperty (ids::soundedittab, sortMixTabIndex, nullptr);

    juce::MemoryOutputStream changed;
    state.writeToStream (changed);
    drumvex3::test::hosting::writeComponentState (*plugin, changed.getMemoryBlock());
    return plugin;
}
} // namespace

TEST (EditorKeyboardHosting, AGainTypedIntoASortMixCellTakesAndNoKeyReachesAnotherControl)
{
    namespace ids = murl::ids;
    XServer server;
    ASSERT_TRUE (server.isOpen()) << "needs an X server with the XTEST extension";

    for (const auto& answer : focusAnswers)
    {
        SCOPED_TRACE (answer.what);
        // Settings of its own, at the default scale whatever an earlier test typed.
        drumvex3::test::TemporaryHome home;
        HostedEditor host (loadPluginWithTwoLayers());
        ASSERT_NE (host.plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
        ASSERT_NE (host.editor, nullptr);
        ASSERT_EQ (host.editor->getWidth(), 800) << "the default GUI scale of 125 %";

        // Both layers selected in the layer list as a user selects them, the
        // window manager answering each click.
        server.click (host.onScreen ({ 48.0f, 36.0f }));
        server.focusTopLevelOf (*host.editor);
        pumpHost (300);
        server.shiftClick (host.onScreen ({ 48.0f, 52.0f }));
        server.focusTopLevelOf (*host.editor);
        pumpHost (300);
        const auto layerListArea = juce::Rectangle<float> (0.0f, 24.0f, 205.0f, 240.0f);
        const auto layerListBefore = server.pixels (host.areaOnScreen (layerListArea));
        const auto windowsBefore = server.countMappedWindows();

        // A click on the first row's gain text opens the cell's text field.
        clickAndType (server, host, answer, { 608.0f, 81.0f }, { XK_minus, XK_5, XK_Return });

        const auto chunk = drumvex3::test::hosting::readComponentState (*host.plugin);
        const auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
        const auto list = state.getChildWithName (ids::sampler).getChildWithName (ids::slist);
        ASSERT_EQ (list.getNumChildren(), 2);
        EXPECT_EQ ((double) list.getChild (0)[ids::gain], -5.0) << "the typed gain";
        EXPECT_EQ ((double) list.getChild (1)[ids::gain], 0.0) << "the other row's gain";

        // No key reached the page: no menu or list opened, the selection the
        // layer list shows and the page are as they were.
        EXPECT_EQ (server.countMappedWindows(), windowsBefore) << "a key opened a menu or a list";
        EXPECT_TRUE (server.pixels (host.areaOnScreen (layerListArea)) == layerListBefore) << "the layer list changed";
        EXPECT_EQ ((int) state.getChildWithName (ids::params)[ids::soundedittab], sortMixTabIndex) << "the page changed";
    }
}

namespace
{
using drumvex3::test::TwoFieldWindow;

::Window windowOf (juce::Component& window)   { return (::Window) (uintptr_t) window.getWindowHandle(); }
} // namespace

// When a window gets the system's focus, its keyboard focus goes to the
// component that asked for it last, whether the request came while the
// window lacked the system's focus or just before its focus-in was read.
TEST (WindowKeyboardFocus, GoesToTheComponentThatAskedForItLast)
{
    XServer server;
    ASSERT_TRUE (server.isOpen()) << "needs an X server with the XTEST extension";

    struct Request
    {
        const char* what;
        bool droppedByTheServer;
    };
    for (const auto request : { Request { "made while the window lacked the focus", true },
                                Request { "granted before the window's focus-in was read", false } })
    {
        SCOPED_TRACE (request.what);
        TwoFieldWindow window { { 300, 200 } };
        auto& focusedBefore = window.upper;   // first in the order of focus
        auto& opened = window.lower;
        juce::Component elsewhere;
        elsewhere.setBounds (300, 400, 200, 90);
        elsewhere.addToDesktop (0);
        elsewhere.setVisible (true);
        pumpHost (300);

        // One field had the focus when the window lost it to another window.
        ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { focusedBefore.grabKeyboardFocus(); return focusedBefore.hasKeyboardFocus (false); }));
        pumpHost (200);   // its focus-in read
        server.focus (windowOf (elsewhere));
        ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { return ! focusedBefore.hasKeyboardFocus (false); }));

        server.setUserTime (windowOf (window), request.droppedByTheServer);
        opened.grabKeyboardFocus();
        server.setUserTime (windowOf (window), false);
        ASSERT_EQ (opened.hasKeyboardFocus (false), ! request.droppedByTheServer);
        if (request.droppedByTheServer)
            server.focus (windowOf (window));   // later, the window manager focuses the window

        pumpHost (300);
        EXPECT_TRUE (opened.hasKeyboardFocus (false));
        EXPECT_FALSE (focusedBefore.hasKeyboardFocus (false));
    }
}
