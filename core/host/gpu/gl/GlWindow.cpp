#include "core/host/gpu/gl/GlWindow.h"

#include "core/host/gpu/gl/GlDriverTuning.h"

#include <SDL.h>
#include <epoxy/egl.h>

#ifdef ZV_SANITIZE
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace VO50::gpu {

#ifdef ZV_SANITIZE
namespace {
// The driver is unloaded at exit before the leak checker runs, which leaves its
// leftovers without a module name and out of reach of the suppression file.
// Sanitizer builds keep the loaded driver modules resident instead.
int PinDriverModule(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name &&
        (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") || std::strstr(name, "libgallium")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
}  // namespace
#endif

GlWindow::~GlWindow() {
    if (mContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
    if (mWindow) SDL_DestroyWindow(mWindow);
    if (mSdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlWindow::Create(uint32_t width, uint32_t height, bool visible, const std::string& title,
                      std::string& error) {
    // Before the driver loads, which happens with the first GL window.
    TuneProcessForGl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video start failed: ") + SDL_GetError();
        return false;
    }
    mSdlStarted = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device draws straight into the window when their sizes match.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    mWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(width), static_cast<int>(height), flags);
    if (!mWindow) {
        error = std::string("window creation failed: ") + SDL_GetError();
        return false;
    }
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) {
        error = std::string("OpenGL 3.3 core context creation failed: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(mWindow, static_cast<SDL_GLContext>(mContext));
    SDL_GL_SetSwapInterval(0);
#ifdef ZV_SANITIZE
    dl_iterate_phdr(PinDriverModule, nullptr);
#endif
    return true;
}

void GlWindow::GetDrawableSize(int& width, int& height) const {
    width = height = 0;
    if (!mWindow) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(mWindow, &ww, &wh);
    const int display = SDL_GetWindowDisplayIndex(mWindow);
    const bool sameWindow =
        ww == mDrawable.windowWidth && wh == mDrawable.windowHeight && display == mDrawable.display;
    if (sameWindow && mDrawable.valid) {
        width = mDrawable.width;
        height = mDrawable.height;
        return;
    }
    SDL_GL_GetDrawableSize(mWindow, &width, &height);
    // An EGL surface may keep its first size when the window is resized (the
    // off-screen driver's does): its own size is the one that counts.
    if (epoxy_has_egl()) {
        const EGLDisplay display = eglGetCurrentDisplay();
        const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        EGLint w = 0, h = 0;
        if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
            eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
            eglQuerySurface(display, surface, EGL_HEIGHT, &h)) {
            width = w;
            height = h;
        }
    }
    const bool same = sameWindow && width == mDrawable.width && height == mDrawable.height;
    mDrawable = DrawableSize{ww, wh, display, width, height, true, same ? mDrawable.settled + 1 : 0};
}

void GlWindow::Swap() {
    if (mWindow) SDL_GL_SwapWindow(mWindow);
    // A window system may size the surface anew at a swap, after the window
    // itself changed: asked again until the answer has settled.
    if (mDrawable.settled < 2) mDrawable.valid = false;
}

}  // namespace VO50::gpu
