#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace VO50::gpu {

// The SDL window and OpenGL 3.3 core context a GlDevice draws with. Hidden
// windows work without a display under SDL_VIDEODRIVER=offscreen (EGL).
class GlWindow {
public:
    GlWindow() = default;
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // False with a reason in error when SDL, the window or the context fails.
    bool Create(uint32_t width, uint32_t height, bool visible, const std::string& title, std::string& error);
    void Swap();
    // The size of the surface drawn into, in pixels (0 without a window).
    // Asked again of the driver only when the window's size or display has
    // changed, and after each swap until two answers in a row agree: it is
    // read at every scene (each pixel read back is one), and the driver's
    // answer costs system calls.
    void GetDrawableSize(int& width, int& height) const;
    SDL_Window* Handle() const { return mWindow; }

private:
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    bool mSdlStarted = false;
    struct DrawableSize {
        int windowWidth = -1, windowHeight = -1, display = -1;
        int width = 0, height = 0;
        bool valid = false;
        int settled = 0;  // answers in a row after swaps that were the same
    };
    mutable DrawableSize mDrawable;
};

}  // namespace VO50::gpu
