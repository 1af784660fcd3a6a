#pragma once

#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

class TMutex;
class TTexture;

// The part of the renderer facade that textures use to draw, fill and lock.
// The facade implements it and registers itself with Set once it exists (and
// Set(nullptr) before it goes). Without one, textures draw nothing, a render
// target is not cleared and no renderer lock is taken.
//
// Get: any thread. Set and the drawing calls: main thread.
class TTextureRenderer {
public:
    virtual ~TTextureRenderer() = default;

    static TTextureRenderer* Get();
    static void Set(TTextureRenderer* renderer);

    virtual bool IsIn2d() const = 0;
    // A frame or a render-target pass is open.
    virtual bool IsDrawing() const = 0;
    // The top of the clip stack; (0, 0, 0, 0) when it is empty.
    virtual TRect GetClipRect() const = 0;
    virtual TRect GetViewport() const = 0;
    // The default 2D effect with this texture draws a fan of four kind-2
    // vertices; a blend mode of 0..6 holds for this draw only (-1: the
    // effect's own).
    virtual void DrawTexturedQuad(const std::shared_ptr<TTexture>& texture, int blendMode,
                                  const T2dVertex vertices[4]) = 0;
    virtual void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& texture) = 0;
    // The renderer lock (recursive); never null while registered.
    virtual TMutex* GetLock() = 0;
};

// The registered renderer's lock, or null.
TMutex* GetRendererLock();

// Holds the renderer lock (when there is one) for a scope.
class TRendererLockHold {
public:
    TRendererLockHold();
    ~TRendererLockHold();
    TRendererLockHold(const TRendererLockHold&) = delete;
    TRendererLockHold& operator=(const TRendererLockHold&) = delete;

private:
    TMutex* mLock;
};

}  // namespace VO50
