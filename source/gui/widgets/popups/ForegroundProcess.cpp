/*
 * Tells whether the window in front belongs to another process, with one implementation chosen per
 * platform at compile time. On Linux a single ActiveWindowQuery loads Xlib and looks up two
 * property names on the first call; each call then reads the active window from the root window
 * and the process id from that window. A value that cannot be read becomes 0 there, which the
 * final comparison takes as not foreign. Windows asks the system directly, and other platforms ask
 * JUCE.
 */
#include "ForegroundProcess.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <unistd.h>
#endif

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace murl
{
#if JUCE_LINUX
namespace
{
// libX11 is loaded at run time, as JUCE does, so the plug-in needs no link
// dependency on it; the connection stays open for the life of the process.
class ActiveWindowQuery
{
public:
    // An early return leaves `display` null, which is how activeWindowProcess recognises a failed
    // load; a refused connection looks the same.
    ActiveWindowQuery()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        getWindowProperty = reinterpret_cast<GetWindowProperty> (dlsym (library, "XGetWindowProperty"));
        freeData = reinterpret_cast<Free> (dlsym (library, "XFree"));
        defaultRoot = reinterpret_cast<DefaultRoot> (dlsym (library, "XDefaultRootWindow"));

        if (openDisplay == nullptr || internAtom == nullptr || getWindowProperty == nullptr
            || freeData == nullptr || defaultRoot == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display != nullptr)
        {
            // The 1 asks for the atom only if it already exists. Otherwise the result is 0, and
            // activeWindowProcess answers unknown.
            activeWindowAtom = internAtom (display, "_NET_ACTIVE_WINDOW", 1);
            pidAtom = internAtom (display, "_NET_WM_PID", 1);
        }
    }

    /** The pid owning the active window; 0 when unknown. */
    long activeWindowProcess() const
    {
        if (display == nullptr || activeWindowAtom == 0 || pidAtom == 0)
            return 0;

        const auto window = readCardinal (defaultRoot (display), activeWindowAtom, windowType);
        return window != 0 ? readCardinal ((unsigned long) window, pidAtom, cardinalType) : 0;
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using GetWindowProperty = int (*) (void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                       unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*) (void*);
    using DefaultRoot = unsigned long (*) (void*);

    static constexpr unsigned long windowType = 33;   // XA_WINDOW
    static constexpr unsigned long cardinalType = 6;  // XA_CARDINAL

    long readCardinal (unsigned long window, unsigned long property, unsigned long type) const
    {
        unsigned long actualType = 0, items = 0, remaining = 0;
        int format = 0;
        unsigned char* data = nullptr;

        // Offset 0 and length 1 ask for one 32-bit item, and the 0 after them leaves the property
        // in place. A return value of 0 means success.
        if (getWindowProperty (display, window, property, 0, 1, 0, type, &actualType, &format,
                               &items, &remaining, &data) != 0)
            return 0;

        long result = 0;

        // Format 32 properties are delivered as longs.
        if (data != nullptr && actualType == type && format == 32 && items == 1)
            result = *reinterpret_cast<long*> (data);

        // Xlib allocates this buffer, so it is released even when the checks above rejected its
        // contents.
        if (data != nullptr)
            freeData (data);

        return result;
    }

    // Never closed, as the function pointers below lead into it.
    void* library = nullptr;
    void* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    InternAtom internAtom = nullptr;
    GetWindowProperty getWindowProperty = nullptr;
    Free freeData = nullptr;
    DefaultRoot defaultRoot = nullptr;
    unsigned long activeWindowAtom = 0, pidAtom = 0;
};
} // namespace

bool isForeignProcessInForeground()
{
    // Built on the first call and kept, so later calls cost only the property reads.
    static const ActiveWindowQuery query;
    const auto pid = query.activeWindowProcess();
    // With our own id 4100, an answer of 0 or 4100 gives false and 5200 gives true.
    return pid != 0 && pid != (long) getpid();
}
#elif JUCE_WINDOWS
bool isForeignProcessInForeground()
{
    auto* window = GetForegroundWindow();

    // Windows can have no foreground window for a moment, such as while activation changes; that
    // counts as not foreign.
    if (window == nullptr)
        return false;

    DWORD process = 0;
    GetWindowThreadProcessId (window, &process);
    return process != GetCurrentProcessId();
}
#else
bool isForeignProcessInForeground()
{
    return ! juce::Process::isForegroundProcess();
}
#endif
} // namespace murl
