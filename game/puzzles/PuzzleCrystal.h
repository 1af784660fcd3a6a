#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
}  // namespace VO50

namespace zvlib {
class SoundEffect;
}

namespace velmora {

using VO50::str;
using VO50::TVec2;

// One crystal of the crystal puzzle: a two-frame animated image whose first
// frame is the lit crystal (drawn over the scene with the glow's alpha, or
// the flash's while it flashes) and whose second frame is its shape for hit
// tests; its chime plays when it lights. Main thread only.
class PuzzleCrystal {
public:
    // Entry keys: "x", "y" (centre), "image" (the two-frame animation),
    // "sound" (a sound effect); info keys: "timeonfade", "timeofffade",
    // "timeflash" (ms).
    PuzzleCrystal(const VO50::TLuaTable& entry, const VO50::TLuaTable& info);
    virtual ~PuzzleCrystal();
    PuzzleCrystal(const PuzzleCrystal&) = delete;
    PuzzleCrystal& operator=(const PuzzleCrystal&) = delete;

    // Lights or darkens the glow; nothing when the crystal is so already.
    // Lit with flash it glows up, dims and swells once and fades out (a
    // click), and is no longer lit at the end; its glow has come up by the
    // next frame drawn, and each turn of it is drawn however long the frames.
    void SetLit(bool on, bool flash);
    // One flash of the lit image (the circle of lights, the waiting
    // blinks), with the chime when withSound.
    virtual void Flash(bool withSound);
    // The flash's time and the chime's countdown. A flash's time counts from
    // the frame that first draws it: the first update after Flash adds
    // nothing; and it goes out only once a frame has drawn it at least half
    // up (or nothing brings it further), however long the frames.
    void Update(uint32_t ms);
    // The second frame's rectangle holds the point.
    virtual bool HitTest(const TVec2& point);
    // The first frame with the flash's alpha while it flashes, else the
    // glow's.
    virtual void Draw(const VO50::TDrawSpec& spec);
    virtual void LoadTextures();
    virtual void UnloadTextures();
    void Pause();
    void Resume();

    bool IsLit() const { return mLit; }
    bool IsFlashing() const { return mFlashing; }
    // Flashing, or its flash went out in this update: the frame before drew
    // it flashing.
    bool IsFlashOnScreen() const { return mFlashing || mFlashEnded; }
    // Unlit, not flashing, and its glow faded right out (or left where it
    // is, with nothing to fade it further).
    bool IsDark() const;
    // Lit, and its glow up in full (or left where it is, with nothing to
    // bring it further).
    bool IsGlowUp() const;
    // Lit, and its glow at least half up (or left where it is).
    bool IsGlowRisen() const;
    // The time its glow takes to come up, in ms.
    uint32_t GetRiseTime() const;
    float GetGlowAlpha() const { return mGlowSpec.alpha; }
    float GetFlashAlpha() const { return mFlashSpec.alpha; }
    const str& GetImageName() const { return mImageName; }
    TVec2 GetPosition() const { return TVec2(float(mX), float(mY)); }

protected:
    // How long a flash lasts, in flash times.
    virtual uint32_t FlashLength() const { return 2; }
    static void OnClickFlashDone(void* self, zvlib::TM_Transform*, int);

    bool mLit = false;
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mTimeOnFade = 0;
    int32_t mTimeOffFade = 0;
    int32_t mTimeFlash = 0;
    uint32_t mFlashTimer = 0;
    bool mFlashing = false;
    bool mFlashStarting = false;
    // A frame has drawn the flash up; the flash went out in this update.
    bool mFlashDrawn = false;
    bool mFlashEnded = false;
    str mImageName;
    std::shared_ptr<VO50::TAnimatedSprite> mSprite;
    VO50::TDrawSpec mGlowSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mGlow;
    VO50::TDrawSpec mFlashSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mFlash;
    std::shared_ptr<zvlib::SoundEffect> mSound;
};

}  // namespace velmora
