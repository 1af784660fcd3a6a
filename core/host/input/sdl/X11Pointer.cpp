/*
 * Asks the X server about the pointer over the connection and window id that SDL hands out. X11Of
 * gets these for the query and for the mark; putting the pointer back needs only what the mark
 * holds. Without SDL's x11 driver the same functions report that there is nothing to ask.
 */
#include "core/host/input/sdl/X11Pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace VO50::host {

#ifdef SDL_VIDEO_DRIVER_X11

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
    if (!window) return false;
    SDL_SysWMinfo info;
    // SDL reads the version the caller was built with from here and fails the call when it does
    // not fit.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

}  // namespace

bool X11QueryPointer(SDL_Window* window, int& x, int& y, int& desktopX, int& desktopY) {
    Display* display = nullptr;
    Window xwindow = 0, root = 0, child = 0;
    unsigned int buttons = 0;
    if (!X11Of(window, display, xwindow)) return false;
    // False: the pointer is on another screen, and the places say nothing.
    return XQueryPointer(display, xwindow, &root, &child, &desktopX, &desktopY, &x, &y, &buttons) != False;
}

X11PointerMark X11MarkPointer(SDL_Window* window) {
    X11PointerMark mark;
    Display* display = nullptr;
    Window xwindow = 0, root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int buttons = 0;
    // A failed query may already have written the mark's place, but display stays null, and that
    // is what X11PutPointerBack tests.
    if (!X11Of(window, display, xwindow) ||
        !XQueryPointer(display, xwindow, &root, &child, &mark.desktopX, &mark.desktopY, &x, &y, &buttons))
        return mark;
    mark.display = display;
    mark.root = root;
    return mark;
}

bool X11PutPointerBack(const X11PointerMark& mark) {
    auto* display = static_cast<Display*>(mark.display);
    if (!display) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    // Asked relative to the root window, so the query does not depend on the marked window.
    if (!XQueryPointer(display, Window(mark.root), &root, &child, &rx, &ry, &x, &y, &buttons)) return false;
    if (rx == mark.desktopX && ry == mark.desktopY) return false;
    // With None as the source the move is unconditional, and the target is a place on the root
    // window.
    XWarpPointer(display, None, Window(mark.root), 0, 0, 0, 0, mark.desktopX, mark.desktopY);
    // Xlib buffers requests; without the flush the warp could wait for some later call.
    XFlush(display);
    return true;
}

#else

// An SDL without its x11 driver: no X window to ask about.
bool X11QueryPointer(SDL_Window*, int&, int&, int&, int&) {
    return false;
}

X11PointerMark X11MarkPointer(SDL_Window*) {
    return X11PointerMark();
}

bool X11PutPointerBack(const X11PointerMark&) {
    return false;
}

#endif

}  // namespace VO50::host
