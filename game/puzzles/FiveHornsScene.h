#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "game/puzzles/CircleOfLights.h"
#include "game/puzzles/CrystalPattern.h"
#include "game/puzzles/HornStone.h"
#include "game/puzzles/PuzzleScene.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {
class ParticleSystem;
class SoundEffect;
}  // namespace zvlib

namespace velmora {

// The five horns (scene kind "fivehornsscene", description: the globals
// "timebetweenflashes" and "numberofrounds" and the table "fivehornspuzzle"
// of "scripts/minigames/fivehornspuzzle.lua"). Once the scene's area
// "fivehorns" is complete the stones light in a circle, then five rounds
// follow, each a pattern of the description that the player sounds back;
// a finished round gives a burst of particles, the fifth
// "fivehornspuzzlecomplete". Saves the round reached.
class FiveHornsScene : public PuzzleScene, private PatternLights {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("fivehornspuzzlecomplete"), str("the completion event of its fivehornsscene")});
    }
    static constexpr int kRounds = 5;

    FiveHornsScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                   const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                   const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~FiveHornsScene() override;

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
    int GetRound() const { return mRound; }
    const CircleOfLights& GetCircle() const { return mCircle; }
    const HornPattern& GetPattern(int round) const { return mPatterns[size_t(round)]; }
    // Stone n (1..5); null when the description had none.
    HornStone* GetStone(int n) const;
    zvlib::ParticleSystem* GetBurstSystem() const { return mBurstSystem.get(); }

protected:
    // A stone's click lights it and enters it; a click on a stone still
    // glowing from a click no frame has drawn is kept.
    Press TakePress(const TVec2& point) override;
    int TargetAt(const TVec2& point) override;
    size_t GetOwnStateSize() const override { return 1; }
    void SaveOwnState(std::vector<uint8_t>& blob) override;
    void LoadOwnState(const uint8_t* bytes) override;

private:
    bool IsLit(int number) const override;
    void LightForPlayback(int number, bool on) override;
    void AllOff() override;
    bool IsDark(int number) const override;
    bool IsShown(int number) const override;
    bool IsRisen(int number) const override;
    uint32_t RiseTime(int number) const override;
    bool IsFlashing(int number) const override;

    HornPattern* CurrentPattern();
    // Reads a round: its steps, each a stone 1..5 (others are left out,
    // logged), and the timings of info.
    void ReadPattern(int round, const VO50::TLuaTable& info, const VO50::TLuaTable& pattern);
    void StepCircle(uint32_t ms);
    void StartBurst();
    void FlashAtCircle();
    void Finish();
    static void OnBurstDone(void* self, zvlib::TM_Transform*, int);

    std::vector<std::unique_ptr<HornStone>> mStones;
    std::array<HornPattern, kRounds> mPatterns;
    int mRound = 0;
    bool mStartPlayback = true;
    std::shared_ptr<zvlib::SoundEffect> mHoverSound;
    bool mHoverSoundPlayed = false;
    bool mWaiting = true;
    std::shared_ptr<zvlib::ParticleSystem> mBurstSystem;
    VO50::TDrawSpec mBurstSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mBurstTimer;
    CircleOfLights mCircle;
};

}  // namespace velmora
