#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"
#include "lib/frame/TM_Transform.h"

namespace velmora {

// The game's screen is 1024 x 768 pixels.
inline constexpr float kScreenWidth = 1024.0f;
inline constexpr float kScreenHeight = 768.0f;

// A darkening veil over the whole screen: one untextured quad from (0, 0)
// to (1024, 768), two indexed triangles, whose vertex alpha follows the
// alpha of its own tween target (tweened by the owner through the
// TransformManager). The target starts at alpha 0; destroying the scrim
// ends its tweens without callbacks. Main thread only.
class FullScreenScrim {
public:
    // colour's alpha is ignored: the tweened alpha replaces it.
    explicit FullScreenScrim(VO50::TColor32 colour = VO50::TColor32(0xFF000000u));
    ~FullScreenScrim();
    FullScreenScrim(const FullScreenScrim&) = delete;
    FullScreenScrim& operator=(const FullScreenScrim&) = delete;

    zvlib::TM_Transform2D* GetTransform() const { return mTransform.get(); }
    float GetAlpha() const { return mTransform->GetAlpha(); }
    void SetColor(VO50::TColor32 colour);
    // Covers (0, 0) to (width, height) instead of the whole screen.
    void SetSize(float width, float height);

    // The quad's vertices with the current alpha (0..255, the tweened alpha
    // clamped to 0..1 and truncated) in their colours.
    void UpdateVertices();
    const VO50::T2dVertex* GetVertices() const { return mQuad; }
    static const uint16_t* GetIndices() { return kIndices; }

    // Draws the quad inside a 2D pass (entered and left here when the
    // caller is not in one); nothing at alpha 0 or without a renderer.
    void Draw();

private:
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

    VO50::TDrawSpec mSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mTransform;
    VO50::T2dVertex mQuad[4];
};

}  // namespace velmora
