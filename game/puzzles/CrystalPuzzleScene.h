#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "game/puzzles/CircleOfLights.h"
#include "game/puzzles/CrystalPattern.h"
#include "game/puzzles/PuzzleCrystal.h"
#include "game/puzzles/PuzzleScene.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {
class ParticleSystem;
class SoundEffect;
}  // namespace zvlib

namespace velmora {

// The crystal puzzle (scene kind "crystalpuzzlescene", description: the
// globals "timebetweenflashes", "numberofrounds", "minblinktime" and the
// table "crystalpuzzle" of "scripts/minigames/<scene name>.lua"). Five
// crystals at the points of a star wait until their daises (the areas
// "crystaldais<colour>") are complete; then the game shows a pattern that
// grows by one crystal along the star each round and the player clicks it
// back. Each round but the first fires the event of its newest line
// ("puzzlered" ...); after six rounds a trail of light runs round the star
// and "puzzlefinale" fires, on every update while the scene is shown. Saves
// no bytes of its own; its progress (the first crystal, whose star the rounds
// follow, and the round reached) comes back with a place taken up again,
// its lines standing as saved.
class CrystalPuzzleScene : public PuzzleScene, private PatternLights {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("puzzlefinale"), str("the completion event of its crystalpuzzlescene")});
    }
    static constexpr int kRounds = 6;

    CrystalPuzzleScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                       const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                       const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~CrystalPuzzleScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    void Pause(bool withSounds) override;
    void Resume(bool withSounds) override;
    void LoadEntities() override;
    void UnloadEntities() override;
    const str& GetCursorName() const override;

    bool IsWaiting() const { return mWaiting; }
    bool IsFinale() const { return mFinale; }
    int GetRound() const { return mRound; }
    uint8_t GetPresentMask() const { return mPresentMask; }
    const CircleOfLights& GetCircle() const { return mCircle; }
    const CrystalPattern& GetPattern(int round) const { return mPatterns[size_t(round)]; }
    // Crystal n (1..5); null when the description had none.
    PuzzleCrystal* GetCrystal(int n) const;
    zvlib::ParticleSystem* GetFinaleSystem() const { return mFinaleSystem.get(); }
    TVec2 GetTrailPosition() const;

protected:
    // A crystal's click lights it and enters it; a click on a crystal still
    // glowing from a click no frame has drawn is kept.
    Press TakePress(const TVec2& point) override;
    int TargetAt(const TVec2& point) override;

private:
    // PatternLights: the crystals by number.
    bool IsLit(int number) const override;
    void LightForPlayback(int number, bool on) override;
    void AllOff() override;
    bool IsDark(int number) const override;
    bool IsShown(int number) const override;
    bool IsRisen(int number) const override;
    uint32_t RiseTime(int number) const override;
    bool IsFlashing(int number) const override;

    CrystalPattern* CurrentPattern();
    void UpdatePresentMask();
    bool BlinkIfPresent(int index);
    void StartCircle();
    void StartFinale();
    // The rounds along the star from crystal first (1..5), each with the
    // timings it has.
    void FollowStarFrom(int first);
    void SaveProgress(std::vector<uint8_t>& out) const override;
    void LoadProgress(const uint8_t* bytes, size_t size) override;

    CircleOfLights mCircle;
    bool mFinale = false;
    std::vector<std::unique_ptr<PuzzleCrystal>> mCrystals;
    std::array<CrystalPattern, kRounds> mPatterns;
    // The round points of "particletable" by crystal number (1..5).
    std::array<TVec2, CrystalPattern::kCrystals + 1> mPoints{};
    int32_t mMinBlinkTime = 0;
    std::array<int32_t, 5> mBlinkTimers{};
    uint8_t mPresentMask = 0;
    int mRound = 0;
    bool mStartPlayback = true;
    std::shared_ptr<zvlib::SoundEffect> mHoverSound;
    bool mHoverSoundPlayed = false;
    bool mWaiting = true;
    VO50::TDrawSpec mTrailSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mTrail;
    std::shared_ptr<zvlib::ParticleSystem> mFinaleSystem;
};

}  // namespace velmora
