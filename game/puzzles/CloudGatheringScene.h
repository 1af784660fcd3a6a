#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "game/puzzles/CloudRules.h"
#include "game/puzzles/CloudStone.h"
#include "game/puzzles/PuzzleCloud.h"
#include "game/puzzles/PuzzleScene.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class ParticleSystem;
class SoundEffect;
}  // namespace zvlib

namespace velmora {

// The air stone of the cloud gathering: its pictures load with the scene's;
// the puzzle neither draws nor uses it.
struct AirStone {
    str imageName;
    str glowName;
    std::shared_ptr<VO50::TSprite> image;
    std::shared_ptr<VO50::TSprite> glow;
};

// The cloud gathering (scene kind "cloudgatheringscene", description table
// "cloudpuzzle" of "scripts/minigames/cloudpuzzle.lua"): a row of stones
// below a pillar, turned a quarter turn per click, must show the active
// cloud's symbols; then a wind flies to the cloud, the stones flash and the
// cloud is gathered, and the next one becomes active. Fires
// "oncompleteevent" (with the cloud's number from 1) per cloud and
// "puzzlecomplete" after the last. Saves the current cloud's index.
class CloudGatheringScene : public PuzzleScene {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("puzzlecomplete"), str("the completion event of its cloudgatheringscene")});
    }
    CloudGatheringScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                        const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                        const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~CloudGatheringScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    void Pause(bool withSounds) override;
    void Resume(bool withSounds) override;
    void LoadEntities() override;
    void UnloadEntities() override;
    const str& GetCursorName() const override;

    const CloudRules& GetRules() const { return mRules; }
    const std::vector<std::unique_ptr<CloudStone>>& GetStones() const { return mStones; }
    const std::vector<std::unique_ptr<PuzzleCloud>>& GetClouds() const { return mClouds; }
    bool IsFlying() const { return mFlying; }
    TVec2 GetFlyerPosition() const;
    zvlib::ParticleSystem* GetCompletionSystem() const { return mCompleteSystem.get(); }

protected:
    // A stone's click turns it; a click on a stone still turning is kept
    // when no frame has drawn that turn yet, and the turn it begins once
    // the stone rests holds the match back until it ends.
    Press TakePress(const TVec2& point) override;
    int TargetAt(const TVec2& point) override;
    size_t GetOwnStateSize() const override { return 1; }
    void SaveOwnState(std::vector<uint8_t>& blob) override;
    void LoadOwnState(const uint8_t* bytes) override;
    // The stones' rotations (a turning stone's the one it turns to), one
    // byte each.
    void SaveProgress(std::vector<uint8_t>& out) const override;
    void LoadProgress(const uint8_t* bytes, size_t size) override;

private:
    void OnSolved();
    void StartFlight();
    void CompletePuzzle(bool fireEvent);
    static void OnFlightDone(void* self, zvlib::TM_Transform*, int);
    static void OnCloudDone(void* self, zvlib::TM_Transform*, int);
    void SetTrails(double active);

    str mOnCompleteEvent;
    bool mCurrent = false;
    bool mFlying = false;
    str mPillarName;
    std::shared_ptr<VO50::TSprite> mPillar;
    std::vector<std::unique_ptr<CloudStone>> mStones;
    std::vector<std::unique_ptr<PuzzleCloud>> mClouds;
    AirStone mAirStone;
    CloudRules mRules;
    std::shared_ptr<zvlib::SoundEffect> mSoundClick;
    std::shared_ptr<zvlib::SoundEffect> mSoundWind;
    std::shared_ptr<zvlib::ParticleSystem> mTrailSystem;
    std::shared_ptr<zvlib::ParticleSystem> mTrailGenericSystem;
    std::shared_ptr<zvlib::ParticleSystem> mCompleteSystem;
    VO50::TDrawSpec mFlyerSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mFlyer;
    int32_t mFlyTime = 0;
    float mArcAmount = 0.0f;
    TVec2 mStart{0.0f, 0.0f};
    // The frame's update is handing on the presses kept for the stones.
    bool mTakingKeptPresses = false;
    // The stones whose turn under way a kept press began.
    std::vector<size_t> mKeptTurns;
};

}  // namespace velmora
