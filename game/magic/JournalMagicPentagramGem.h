#pragma once

#include <memory>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
}  // namespace VO50

namespace zvlib {
class TM_Transform2D;
}

namespace velmora {

// One of the five gems set in the pentagram under the board, one per
// colour: frame <index> of the gem sheet ("image"), placed at ("x", "y")
// like the others (each frame puts its gem at its point of the star). An
// active gem draws with a glow pulsing additively up to "alphamin" and
// back over "timepulse" ms; Deactivate fades it out over "timeactivate" ms.
// Held by a shared pointer. Main thread only.
class JournalMagicPentagramGem {
public:
    JournalMagicPentagramGem(const VO50::TLuaTable& table, int index);
    ~JournalMagicPentagramGem();
    JournalMagicPentagramGem(const JournalMagicPentagramGem&) = delete;
    JournalMagicPentagramGem& operator=(const JournalMagicPentagramGem&) = delete;

    void LoadTextures();
    void ReleaseTextures();
    // The glow pulses (looping) and the gem shows.
    void Activate();
    // The gem and its glow fade out; active keeps its value.
    void Deactivate();
    void Draw(const VO50::TDrawSpec& parent);
    // The centre of the frame's rectangle (integer halves) plus the gem's
    // place: where the finale's rays end.
    VO50::TVec2 GetCentre() const;

    bool active = false;
    int timePulse = 0;
    int timeActivate = 0;
    int index = 0;
    float alphaMin = 0.0f;
    std::shared_ptr<VO50::TAnimatedSprite> sprite;
    VO50::TDrawSpec glowSpec;
    std::unique_ptr<zvlib::TM_Transform2D> spriteTransform;
    std::unique_ptr<zvlib::TM_Transform2D> glowTransform;
    VO50::str imageName;
};

}  // namespace velmora
