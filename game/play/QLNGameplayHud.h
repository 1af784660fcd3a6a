#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TPoint.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindowRef.h"
#include "game/base/JournalCallback.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/frame/RepeatedLines.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class KTButton;
class ParticleSystem;
}  // namespace zvlib

namespace velmora {

class GameplayHint;

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

// The play screen's HUD ("GameplayHud"): the library HUD (inventory strip,
// its arrows, progress bar, conversation log) with the game's pieces: the
// five magic buttons ("magic_earth" .. "magic_aether", any depth below the
// HUD) laid out on a pentagram (the "star") that turns, a fifth of a turn
// a step, so that the magic about to be used stands at the top, where it
// bobs under a bracket highlight; a particle effect per charged magic that
// follows its button; the star pulse that says owned magic is not charged;
// the hint meter (the "hint" table) in place of the library's hint button;
// and the journal button ("book"). The buttons keep their places on the
// star as it turns: each button's own transform is moved so that its
// picture turns with the star about the star's centre.
//
// The play screen drives it through the operations below and reads and
// writes its flags. The player's owned magic is QLNPlayerData's
// magicsOwned, which a reveal extends. Its saved record is QLNHudRecord.
// A HUD whose description lacks "hint" or "star" is reported (quit flag)
// and does nothing more. A magic button or the journal button that a
// script destroys is logged once and done without. Main thread only.
class QLNGameplayHud : public zvlib::GameplayHud {
public:
    // Where each magic stands on the pentagram, by magic index (steps of a
    // fifth of a turn).
    static constexpr uint8_t kPentagramPosition[5] = {0, 4, 3, 1, 2};
    static constexpr int32_t kRevealTime = 500;
    static constexpr int32_t kFadeTime = 500;

    QLNGameplayHud();
    ~QLNGameplayHud() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNGameplayHud::Create; }
    const char* GetClassName() const override { return "QLNGameplayHud"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || GameplayHud::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    // The library HUD, then the bracket, the journal tab's overlay, the
    // glow and the star, and the owned buttons' alpha.
    void Draw() override;
    // The magic particles (only while the buttons are fully shown) and
    // the hint meter.
    void PostDraw() override;
    bool Update() override;
    void Pause() override;
    void Resume() override;
    void SetEnabled(bool on) override;
    // The game's part (QLNHudRecord), then the library's two bytes.
    void SaveState(std::vector<uint8_t>& blob) override;
    // False, nothing changed, for bytes that are no record.
    bool LoadState(const uint8_t* bytes, size_t size) override;
    bool CheckState(const uint8_t* bytes, size_t size, size_t& used) override;
    // The length of the record last loaded (10 before any load).
    uint32_t GetStateSize() override { return mLoadedQueueCount + 10; }
    // The hint meter: over it; when clicked, only while it is charged
    // (then hintClicked is set).
    bool HintButtonHitTest(const TVec2& point, bool clicked) override;
    // A used hint drains the meter.
    void HintEndNotice(bool used) override;
    TVec2 GetHintButtonPosition() override;
    // The HUD's foreground or background picture under the point (alpha 127
    // and up).
    bool SecondHitTest(const TVec2& point) override;

    // --- for the play screen ----------------------------------------------
    // The first button of that name whose magic is charged: enabled,
    // pulsing, its particles on (unless the star pulses), active.
    void ActivateMagicButton(const str& name);
    void DeactivateMagicButton(const str& name);
    // Appends a magic index to the queue; indices that are no magic, and
    // entries beyond 255 (the saved record's limit), are refused (said as
    // the HUD's repeated lines allow).
    void QueueMagic(uint8_t index);
    // The play window's bound on repeated lines, which the HUD says its
    // own through; the HUD's own without one (null).
    void SetRepeatedLines(zvlib::RepeatedLines* lines) { repeatedLines = lines ? lines : &ownLines; }
    // Takes a used magic out of the queue: a queued magic behind the front
    // is dropped; the front one arms the next advance of the queue.
    void UseMagic(const str& name);
    str GetHoveredMagicName() const;
    uint8_t GetHoveredMagicIndex() const;
    bool IsMagicButtonHovered() const;
    // Screen point on a fully shown magic button's picture.
    bool HitTestMagicButtons(const TVec2& point);
    // Screen position of the named button's picture; (0, 0) for no button.
    VO50::TPoint GetMagicButtonPosition(const str& name) const;
    bool IsAnyMagicButtonEnabled() const;
    bool IsMouseOverStar();
    // The star's picture (its opaque part) under the screen point.
    bool IsOverStar(const TVec2& point);
    bool IsOverPulsingStar(const TVec2& point);
    void HideMagicButtons();
    void ShowMagicButtons(bool fade);
    bool HasUnchargedMagic() const;
    void ChargeOwnedMagic();
    void DischargeAllMagic();
    // Fades the button of index in (it is then owned); the callback runs
    // once when it is shown. An index that is no magic does nothing.
    void RevealMagic(uint8_t index, const JournalCallback& done);
    void StartStarPulse();
    void StopStarPulse();
    // The hook draws with the HUD while keeper, the window that owns what
    // it calls, lives; it is dropped when the keeper goes.
    void SetOverlayHook(const JournalCallback& hook, VO50::TWindow* keeper) {
        mOverlayHook = hook;
        mOverlayKeeper.Reset(keeper);
    }
    // A reveal under way ends now: the button shown, the magic owned, its
    // callback called.
    void FinishReveal();
    std::shared_ptr<zvlib::TM_Transform2D> GetStarTransform() const { return mPentagram[0]; }
    GameplayHint* GetHintMeter() const { return mHintMeter.get(); }

    // The pentagram steps from one magic's place to another's: the shorter
    // way round, -2 .. 2 (0 for the same magic).
    static int RotationSteps(uint8_t from, uint8_t to);

    bool hintableInventory = false;
    bool journalLocked = false;
    bool hintClicked = false;

    // --- state, for the play screen and tests ------------------------------
    uint8_t GetChargedMask() const { return mChargedMask; }
    uint32_t GetActiveMask() const { return mActiveMask; }
    bool IsStarPulsing() const { return mStarPulsing; }
    bool IsEnabledFlag() const { return mEnabledFlag; }
    // Only the flag: a press on the pulsing star is then taken.
    void SetEnabledFlag(bool on) { mEnabledFlag = on; }
    bool IsFailed() const { return mFailed; }
    bool IsRotating() const { return mRotating; }
    bool IsRevealRunning() const { return mRevealRunning; }
    uint8_t GetRevealIndex() const { return mRevealIndex; }
    uint32_t GetPendingAdvance() const { return mPendingAdvance; }
    const std::vector<uint8_t>& GetMagicQueue() const { return mMagicQueue; }
    float GetMagicFade() const { return mFadeSpec.alpha; }
    const TVec2& GetHomePosition() const { return mHomePosition; }
    zvlib::KTButton* GetMagicButton(int i) const { return mMagicButtons[size_t(i)]; }
    zvlib::KTButton* GetJournalButton() const { return mJournalButton; }
    zvlib::KTButton* GetArrowButton(int i) const { return mArrowButtons[size_t(i)]; }
    zvlib::ParticleSystem* GetMagicParticles(int i) const { return mMagicParticles[size_t(i)].get(); }
    zvlib::TM_Transform2D& GetPentagramEntry(int i) const { return *mPentagram[size_t(i)]; }
    zvlib::TM_Transform2D& GetBracketTransform() const { return *mBracketTransform; }
    zvlib::TM_Transform2D& GetGlowTransform() const { return *mGlowTransform; }
    VO50::TSprite* GetStarSprite() const { return mStarSprite.get(); }
    const VO50::TColor& GetPulseColor() const { return mPulseColor; }
    int32_t GetRotationTime() const { return mRotationTime; }

    static void OnRotationDone(void* self, zvlib::TM_Transform*, int);
    static void OnRevealDone(void* self, zvlib::TM_Transform*, int);

private:
    zvlib::RepeatedLines ownLines{"QLNGameplayHud"};
    zvlib::RepeatedLines* repeatedLines = &ownLines;
    uint32_t Owned() const;
    void EnableMagicButtons(bool flag);
    void SetMagicButtonsVisible(bool flag);
    void ResetStar();
    void RotatePentagram(int steps, int32_t timeMs);
    void RotateToMagic(bool home, int32_t timeMs);
    void AdvanceMagicQueue();
    void StartBob(uint8_t index);
    void FadeBracket(float alpha);
    void StartMagicParticles(int index);
    void StopMagicParticles(int index);
    void SwitchMagicParticles(int index, bool on);
    // A magic's particles switched off, died out and with a script state of
    // their own: their update would change nothing.
    bool MagicParticlesIdle(int index) const;
    // Each button's transform from its turn about the star and its move.
    void PlaceMagicButtons();
    // The owned gems show as the star does (their alpha is also what their
    // hit test reads): kept on every update, not only when drawn, so that a
    // press after a restore finds them as they will be drawn.
    void MatchGemsToStar();
    // The centre of button i's picture, in the HUD's pixels.
    TVec2 ButtonImageCentre(int i) const;
    void SetParticleLocus(int i);
    VO50::TPoint HudOrigin() const;
    void Fail(const char* message, int line);
    void NoticeLostButtons();

    int32_t mStarPulseTime = 0;
    int32_t mRotationTime = 0;
    uint8_t mChargedMask = 0;
    TDrawSpec mRevealSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mRevealTransform;
    uint8_t mRevealIndex = 5;
    bool mRevealRunning = false;
    bool mEnabledFlag = false;
    VO50::TWindowHandle<zvlib::KTButton> mJournalButton;
    std::array<VO50::TWindowHandle<zvlib::KTButton>, 5> mMagicButtons;
    std::shared_ptr<VO50::TSprite> mStarSprite, mGlowSprite;
    std::unique_ptr<zvlib::TM_Transform2D> mGlowTransform;
    bool mStarPulsing = false;
    std::array<VO50::TWindowHandle<zvlib::KTButton>, 2> mArrowButtons;
    JournalCallback mRevealDone;
    TDrawSpec mFadeSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mFadeTransform;
    // Entry 0 turns the star; entry i + 1 turns magic button i about the
    // star's centre (its rotation) and moves it (its position: the bob).
    std::array<TDrawSpec, 5> mOrbitSpecs;
    std::array<std::shared_ptr<zvlib::TM_Transform2D>, 6> mPentagram;
    TVec2 mParticleOffset;
    uint32_t mActiveMask = 0;
    int mPulseSequence = 0;
    int mColorSequence = 0;
    std::vector<uint8_t> mMagicQueue{4};
    uint32_t mPendingAdvance = 0;
    bool mRotating = false;
    uint32_t mLoadedQueueCount = 0;
    int32_t mBobTime = 0;
    float mBobHeight = 0.0f;
    int mBobSequence = 0;
    TVec2 mHomePosition;
    std::shared_ptr<VO50::TSprite> mBracketSprite;
    std::shared_ptr<zvlib::TM_Transform2D> mBracketTransform;
    int32_t mBracketFadeTime = 0;
    VO50::TColor mPulseColor{0.0f, 0.0f, 0.0f, 1.0f};
    JournalCallback mOverlayHook;
    VO50::TWindowRef mOverlayKeeper;
    std::shared_ptr<GameplayHint> mHintMeter;
    std::array<std::shared_ptr<zvlib::ParticleSystem>, 5> mMagicParticles;
    // What the HUD last set each magic's "gActive" to (a bit each), and
    // whether it has set it at all.
    uint32_t mParticlesOn = 0;
    uint32_t mParticlesSet = 0;
    // Where each button's picture rests and where the star's centre is (HUD
    // pixels), taken at set-up: the buttons turn about the centre.
    std::array<TVec2, 5> mButtonRest;
    TVec2 mStarCentre;
    bool mFailed = false;
};

}  // namespace velmora
