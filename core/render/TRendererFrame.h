#pragma once

#include "core/foundation/TMat.h"

namespace VO50 {

// The frame state of the renderer facade, as the back end's screen fill uses
// it: the fill opens a frame and a 2D block when none is open, leaves a 3D
// block for its draw and puts everything back afterwards. The facade
// implements it and hands itself to TRendererImpl::SetFrame. Main thread.
class TRendererFrame {
public:
    virtual ~TRendererFrame() = default;

    // Drawing a frame or inside a render-target pass.
    virtual bool IsDrawing() const = 0;
    virtual bool BeginDraw() = 0;
    virtual void EndDraw() = 0;
    virtual bool IsIn2d() const = 0;
    virtual bool Begin2d() = 0;
    virtual void End2d() = 0;
    virtual bool IsIn3d() const = 0;
    virtual bool Begin3d() = 0;
    virtual void End3d() = 0;

    virtual TMat4 GetViewMatrix() const = 0;
    virtual TMat4 GetWorldMatrix() const = 0;
    virtual TMat4 GetProjectionMatrix() const = 0;
    virtual void SetViewMatrix(const TMat4& m) = 0;
    virtual void SetWorldMatrix(const TMat4& m) = 0;
    virtual void SetProjectionMatrix(const TMat4& m) = 0;
};

}  // namespace VO50
