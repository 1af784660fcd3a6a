#pragma once

struct SDL_Window;

namespace VO50::host {

// The X server's own word on the pointer, for the windows of SDL's x11
// driver. SDL knows the pointer from the motion it has seen, and its desktop
// place of the pointer is a cache that a warp made by another program (a
// test driver, a program putting its pointer back) leaves behind; the
// server answers for the moment of the question, relative to the window's
// true place, whatever frame a window manager put around it. Main thread,
// while SDL's video is started. Xlib's header stays in the source file,
// which compiles alone: its macros (None, Bool, Status) would reach the
// files compiled beside it.

// True with (x, y) the pointer relative to the window's top-left corner and
// (desktopX, desktopY) on its screen; false when the window is not an X
// window or the pointer is on another screen.
bool X11QueryPointer(SDL_Window* window, int& x, int& y, int& desktopX, int& desktopY);

// Where the pointer stood on the desktop, kept to be put back.
struct X11PointerMark {
    void* display = nullptr;  // the window's X connection; null: nothing was kept
    unsigned long root = 0;
    int desktopX = 0, desktopY = 0;
};

// The pointer's desktop place (display null when the window is not an X
// window).
X11PointerMark X11MarkPointer(SDL_Window* window);

// Puts the pointer back at the kept place when it has moved since; true
// when it did. The connection must still be open (SDL's video started); the
// window may be gone.
bool X11PutPointerBack(const X11PointerMark& mark);

}  // namespace VO50::host
