#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/GameplayTutorial.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {
class ParticleSystem;
class TM_Transform;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

// The game's tutorial pop-up: the library's dialog and arrow, unrolled like
// a scroll (a clip that follows the "dialogroll" image down while it rolls
// out, and up again while it rolls in), with a short particle burst round
// the dialog each time it restarts.
//
// Keys read besides the library's: "originaly" (the roll's start y),
// "ymove" (pixels the roll travels; a negative value counts as 0),
// "rolltime" (ms), "rollx", "rolly", "particles" (the burst's script, which
// reads "gActive", "dLocus" and "dAlpha") and "dialogroll" (the roll's
// texture; without it the roll is of zero size). Main thread only.
class QLNGameplayTutorial : public zvlib::GameplayTutorial {
public:
    // The burst emits this long after a restart, then dies out.
    static constexpr std::uint32_t kBurstMs = 2000;

    QLNGameplayTutorial(const VO50::str& key, const VO50::TLuaTable& table,
                        const std::shared_ptr<VO50::TSprite>& dialog, VO50::TDrawSpec* parentSpec);
    ~QLNGameplayTutorial() override;

    // The burst's particles follow the dialog's alpha.
    void UpdateHook() override;
    // The burst, under a neutral spec.
    void DrawHook() override;
    // The dialog, clipped to the roll while it rolls, then the roll image.
    void Draw() override;
    void Show(const VO50::TVec2& point) override;
    void Hide(const zvlib::GameplayCallback* callback, bool whole) override;
    void Pause() override;
    void Resume() override;
    // The dialog's place moved by the roll.
    VO50::TVec2 GetPosition() const override;

    // The burst again, the library's state cleared and its arrow faded in.
    void Restart();
    void StartParticles();
    void StopParticles();

    // The clip rectangle while rolling (screen pixels).
    VO50::TRect RollClip() const;
    bool IsRolling() const { return rolling; }
    float RollY() const;
    float DialogAlpha() const;
    std::uint32_t GetYMove() const { return yMove; }
    std::int32_t GetRollTime() const { return rollTime; }
    VO50::TVec2 GetDialogPlace() const { return mDialogPosition; }
    // The library's sliding time, which the controller's button takes.
    std::int32_t GetMoveTime() const { return mFadeTime; }

    VO50::TRect rollRect;
    std::shared_ptr<VO50::TSprite> rollSprite;
    VO50::TDrawSpec rollSpec;
    std::unique_ptr<zvlib::TM_Transform2D> rollTransform;
    float originY = 0.0f;
    std::uint32_t yMove = 0;
    std::int32_t rollTime = 0;
    VO50::TVec2 rolledOut;
    bool rolling = false;
    std::uint32_t particleTimer = 0;
    std::shared_ptr<zvlib::ParticleSystem> particles;

private:
    static void OnRolledOut(void* self, zvlib::TM_Transform*, int);
};

}  // namespace velmora
