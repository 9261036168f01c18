#pragma once

namespace drumvex3::test
{
/** Makes a bare X server (Xvfb, no window manager) ready for JUCE windows.

    JUCE looks up some window-manager atoms ("WM_PROTOCOLS", ...) only if they
    already exist and then sets window properties with them; on a server no
    window manager ever touched, they do not, and the first desktop window ends
    the process with a BadAtom error. This creates them through a connection
    that stays open for the whole run (a server resets its atoms when its last
    client leaves). Call before JUCE opens the display; does nothing without
    DISPLAY or libX11.
*/
void prepareHeadlessDisplay();
} // namespace drumvex3::test
