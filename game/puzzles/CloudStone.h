#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace velmora {

using VO50::str;
using VO50::TVec2;

// One stone of the cloud gathering: a rune that a click turns by a quarter
// turn (clockwise on screen), so that it shows one of four rotations, and a
// glow behind it that lights while the stone matches the active cloud and
// flashes when a cloud is gathered. Main thread only.
class CloudStone {
public:
    static constexpr uint32_t kTurnTime = 500;
    static constexpr int kRotations = 4;

    // Entry keys: "image", "glow", "x", "y" (the image's centre),
    // "glowoffsetx", "glowoffsety" (the glow's centre).
    explicit CloudStone(const VO50::TLuaTable& entry);
    ~CloudStone();
    CloudStone(const CloudStone&) = delete;
    CloudStone& operator=(const CloudStone&) = delete;

    // A quarter turn; nothing while a turn runs. The rotation counts up when
    // the turn has ended.
    void Turn();
    // Set at once on rotation (0..3) from a stone at rest, as a saved place
    // brings it back: shown turned that many quarter turns.
    void RestoreRotation(int rotation);
    // Lights (matched) or darkens the glow over 500 ms; nothing when the
    // flag stands already.
    void SetMatched(bool matched);
    // Three flashes of the glow over 1500 ms; done (may be null, taken over)
    // runs at their end.
    void Flash(zvlib::TM_CallBack* done);

    // The image's rectangle holds the point.
    bool HitTest(const TVec2& point) const;
    void Draw();
    void LoadTextures();
    void UnloadTextures();
    void Pause();
    void Resume();

    int GetRotation() const { return mRotation; }
    bool IsBusy() const { return mBusy; }
    bool IsMatched() const { return mMatched; }
    float GetGlowAlpha() const;
    const str& GetImageName() const { return mImageName; }
    const str& GetGlowName() const { return mGlowName; }
    VO50::TSprite& GetImage() const { return *mImage; }

private:
    static void OnTurned(void* self, zvlib::TM_Transform*, int);

    str mImageName;
    str mGlowName;
    std::shared_ptr<VO50::TSprite> mImage;
    std::shared_ptr<VO50::TSprite> mGlow;
    bool mBusy = false;
    std::unique_ptr<zvlib::TM_Transform2D> mGlowTransform;
    std::unique_ptr<zvlib::TM_Transform2D> mImageTransform;
    int mRotation = 0;
    bool mMatched = false;
};

}  // namespace velmora
