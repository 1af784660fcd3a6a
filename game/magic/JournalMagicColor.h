#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TPoint.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "game/base/JournalCallback.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
class TTexture;
}  // namespace VO50

namespace zvlib {
class ParticleSystem;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

// One colour button beside the magic board (colour index 0..4). It starts
// locked under a padlock; Unlock plays the padlock's show (it cross-fades
// to its open frame, wiggles, swings and falls away while lock particles
// play), then the button fades in over its locked overlay. An unlocked,
// selected button runs its selection particles. The tab sets hover for one
// Update, selects and deselects, and hit-tests by distance from the
// button's centre.
//
// The "color" table: "x_<i>"/"y_<i>" (the button's place for index i),
// "hittestdistance", "alphalocked", "imagebutton" (normal, hover, selected
// and locked-overlay texture names, each formatted with i + 1),
// "imagelock" (the padlock: frame 0 locked, frame 1 open), "lockx"/"locky",
// "lockparticlex"/"lockparticley", the show's "lockcrossfadetime",
// "lockwiggletime", "lockwigglecount", "lockwiggleamount" (turns),
// "lockswingtime", "lockswingamount" (turns), "lockfalltime",
// "lockfallhorizontal", "lockfallvertical", "buttoncrossfadetime", and the
// particle scripts "selectedparticles" (reads "gActive", "dAlpha" and
// "dColor" = i + 1) and "lockparticles" (reads "gActive" and "dLocus").
//
// Held by a shared pointer. Main thread only.
class JournalMagicColor {
public:
    // More wiggles than this are taken as this many (a count is outside
    // data: each wiggle is a tween step).
    static constexpr int kMaxWiggles = 64;

    JournalMagicColor(const VO50::TLuaTable& table, int index);
    ~JournalMagicColor();
    JournalMagicColor(const JournalMagicColor&) = delete;
    JournalMagicColor& operator=(const JournalMagicColor&) = delete;

    // The journal opens: the textures by name (an empty name gives none).
    void LoadTextures();
    // The journal has closed.
    void ReleaseTextures();

    // The texture of the state (selected, else hover, else normal), the
    // particles moved and advanced by elapsedMs; hover is cleared.
    void Update(int elapsedMs, const VO50::TDrawSpec& parent);
    // Overlay, button, lock particles, the padlock while locked, then the
    // selection particles.
    void Draw(const VO50::TDrawSpec& parent);
    // Within hittestdistance of the button's centre (the edge included).
    bool HitTest(const VO50::TPoint& point, const VO50::TDrawSpec& parent) const;

    // Locked: the button hidden, its overlay at alphalocked, no selection
    // particles.
    void Lock();
    // Starts the show; the record is called with 0 once when it has ended.
    void Unlock(JournalCallback* callback);
    // The end of the show.
    void OnUnlocked();
    // Selection particles start now, or when the show ends while locked.
    void Select();
    void Deselect();

    // The button's centre under parent.
    VO50::TVec2 Centre(const VO50::TDrawSpec& parent) const;

    std::uint8_t index = 0;
    bool locked = true;
    bool selected = false;
    bool hover = false;
    float alphaLocked = 0.0f;
    VO50::TDrawSpec buttonSpec;
    std::unique_ptr<zvlib::TM_Transform2D> buttonTransform;
    float hitTestDistance = 0.0f;
    JournalCallback* callback = nullptr;
    std::shared_ptr<zvlib::ParticleSystem> selectedParticles;
    int lockCrossfadeTime = 0;
    int lockWiggleTime = 0;
    unsigned lockWiggleCount = 0;
    float lockWiggleAmount = 0.0f;
    int lockSwingTime = 0;
    float lockSwingAmount = 0.0f;
    int lockFallTime = 0;
    float lockFallHorizontal = 0.0f;
    float lockFallVertical = 0.0f;
    VO50::TVec2 lockParticleOffset;
    std::shared_ptr<VO50::TAnimatedSprite> lockSprite;
    std::unique_ptr<zvlib::TM_Transform2D> lockTransform;
    std::shared_ptr<zvlib::ParticleSystem> lockParticles;
    int buttonCrossfadeTime = 0;
    std::shared_ptr<VO50::TSprite> buttonSprite;
    std::shared_ptr<VO50::TTexture> normalTexture;
    std::shared_ptr<VO50::TTexture> hoverTexture;
    std::shared_ptr<VO50::TTexture> selectedTexture;
    std::unique_ptr<zvlib::TM_Transform2D> buttonSpriteTransform;
    std::shared_ptr<VO50::TSprite> lockedSprite;
    std::unique_ptr<zvlib::TM_Transform2D> lockedSpriteTransform;
    VO50::str buttonImageNames[4];
    VO50::str lockImageName;
};

}  // namespace velmora
