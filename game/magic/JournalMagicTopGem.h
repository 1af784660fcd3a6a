#pragma once

#include <memory>

#include "core/foundation/TPoint.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
}  // namespace VO50

namespace zvlib {
class ParticleSystem;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

// One of the five gems above the board's exit, one per colour: frame
// <index> of "image" at ("x_<index>", "y_<index>") within its place, which
// Show puts at ("homepositionx", "homepositiony"). It fades in over
// "timeactivate" ms and carries particles of its own (the script named by
// "particles" formatted with the index; it reads "gActive", "dLocus" and
// "dAlpha"). Its glow layer is drawn additively and only ever fades to 0.
// Held by a shared pointer. Main thread only.
class JournalMagicTopGem {
public:
    JournalMagicTopGem(const VO50::TLuaTable& table, int index);
    ~JournalMagicTopGem();
    JournalMagicTopGem(const JournalMagicTopGem&) = delete;
    JournalMagicTopGem& operator=(const JournalMagicTopGem&) = delete;

    void LoadTextures();
    void ReleaseTextures();
    // Reset, then shown at home: faded in with animate, else at once.
    void Show(bool animate);
    // The glow fades out over timepulse ms; the particles stop emitting.
    void Reset();
    // Feeds the particles the gem's place and alpha and advances them by
    // elapsedMs.
    void Update(int elapsedMs, const VO50::TDrawSpec& parent);
    void Draw(const VO50::TDrawSpec& parent);
    // Only an active gem that shows: its sprite's rectangle, any pixel.
    bool HitTest(const VO50::TPoint& point, const VO50::TDrawSpec& parent);

    bool active = false;
    int timePulse = 0;
    int timeActivate = 0;
    int index = 0;
    VO50::TVec2 homePosition;
    std::shared_ptr<VO50::TAnimatedSprite> sprite;
    std::unique_ptr<zvlib::TM_Transform2D> spriteTransform;
    VO50::TDrawSpec glowSpec;
    std::unique_ptr<zvlib::TM_Transform2D> glowTransform;
    VO50::TDrawSpec placeSpec;
    std::unique_ptr<zvlib::TM_Transform2D> placeTransform;
    std::shared_ptr<zvlib::ParticleSystem> particles;
    VO50::str imageName;
};

}  // namespace velmora
