#pragma once

#include <memory>

namespace VO50 {

class TDebugPanelText;

// Centring offset of the game screen in a larger back buffer, in pixels.
struct TDisplayOffset {
    int x = 0;
    int y = 0;
};

// What the renderer needs from the layers above it: the screen mode and
// display scaling that the services facade records, and the report of a
// device out of video memory. The foundation's services (time, tasks) come
// through TFoundationServices. The facade (TPlatform) implements this and
// installs itself while it lives; without it the renderer draws unscaled and
// uncentred, with no multisampling and no debug panel text. Main thread.
class TRenderServices {
public:
    virtual ~TRenderServices() = default;

    // The game's screen mode; each out pointer may be null.
    virtual void GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                               int* multisample) const = 0;
    // Half the back buffer's extra size; (0, 0) when either half is negative.
    virtual TDisplayOffset GetDisplayOffset() const = 0;
    // The scale factor into *scale (may be null); answers whether scaling is on.
    virtual bool GetDisplayScale(float* scale) const = 0;
    virtual bool IsViewportScaling() const = 0;
    virtual float GetViewportScale() const = 0;
    // Changes the factor for a while (a pass into a texture is not scaled).
    virtual void SetViewportScale(float scale) = 0;
    // Back to the factor the settings chose.
    virtual void RestoreViewportScale() = 0;
    // A device call ran out of video memory.
    virtual void ReportOutOfVideoMemory() = 0;
    // The debug panel's text, laid out with the script layer's fonts; null
    // leaves the panel an empty box.
    virtual std::unique_ptr<TDebugPanelText> MakeDebugPanelText() = 0;
};

// Not owned; null removes the services. Main thread.
void SetRenderServices(TRenderServices* services);
// The installed services, or null.
TRenderServices* RenderServices();

}  // namespace VO50
