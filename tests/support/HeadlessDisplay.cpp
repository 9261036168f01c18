/*
 * Creates a fixed list of atoms over its own X connection, calling Xlib through pointers looked up
 * at run time. Without a display variable, library, symbol or connection it returns silently and
 * creates none.
 */
#include "HeadlessDisplay.h"

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace drumvex3::test
{
void prepareHeadlessDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // libX11 is loaded the way JUCE loads it, so no test links it.
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    const auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));

    if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
        return;

    // Kept open on purpose until the process ends.
    static void* const display = openDisplay (nullptr);
    // The static is initialised once: later calls reuse the connection, and a failed open is not
    // retried.
    if (display == nullptr)
        return;

    // Passing 0 for only_if_exists makes the server create a missing atom; an existing one is just
    // looked up.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);

    sync (display, 0);
}
} // namespace drumvex3::test
