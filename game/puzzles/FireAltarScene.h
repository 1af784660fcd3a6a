#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TVec.h"
#include "game/puzzles/PuzzleScene.h"

namespace zvlib {
class GameplayLayer;
class ModelInfo;
class ParticleSystem;
class SoundEffect;
class TM_Transform;
class TM_Transform3D;
}  // namespace zvlib

namespace velmora {

using VO50::TVec3;

// The fire altar (scene kind "firealtar", description: the globals of
// "scripts/minigames/firealtar.lua"). A row of wands (layers of the scene
// whose animation frame is the wand's position), a shadow layer under each
// and a 3D piece floating above each. Once the three gem holes are filled
// ("obsidianhole", "topazhole", "fireopalhole" complete) a click turns a
// wand to its next rest position while its piece rises, turns and sinks;
// with every wand on its required position a glow pulses over the altar,
// the pieces fly off fading, and "eventoncomplete" fires. Every turn and
// the finale are waited for by the play screen ("GameplayStartAnimation();"
// and "GameplayEndAnimation();", always in pairs). Saves no bytes of its
// own: a finished altar marks its wands complete in the scene's own record,
// and is rebuilt finished from it, the wands on their signs and the pieces
// gone. The wands' rest positions are its progress: a place taken up again
// shows them as they were turned.
class FireAltarScene : public PuzzleScene {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({mEventOnComplete, str("eventoncomplete of scripts/minigames/firealtar.lua")});
    }
    enum Stage { kWaiting = 0, kReady = 1, kTurning = 2, kFinale = 3 };
    // More pulses than a finale could want; a larger count is a broken
    // description.
    static constexpr int32_t kMaxPulses = 100;

    FireAltarScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                   const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                   const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~FireAltarScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    bool OnKeyDown(int key, int modifiers) override;
    void Pause(bool withSounds) override;
    void Resume(bool withSounds) override;
    const str& GetCursorName() const override;
    bool LoadState(const uint8_t* bytes, size_t size, size_t& used) override;

    // A wand kept on no goal in the saved progress: left as the scene was
    // built.
    static constexpr uint8_t kNoGoal = 0xFF;

    Stage GetStage() const { return mStage; }
    bool IsOverWand() const { return mOverWand; }
    int GetCurrentWand() const { return mCurrentWand; }
    int GetGoalFrame() const { return mGoalFrame; }
    // The wands played (the shortest of the wands, shadows, pieces and
    // required positions).
    size_t GetWandCount() const { return mWands.size(); }
    zvlib::GameplayLayer* GetWand(size_t i) const { return i < mWands.size() ? mWands[i] : nullptr; }
    zvlib::GameplayLayer* GetShadow(size_t i) const { return i < mShadows.size() ? mShadows[i] : nullptr; }
    // The wand's animation frame; -1 without a layer.
    int GetWandFrame(size_t i) const;
    zvlib::ModelInfo* GetPiece(size_t i) const;
    zvlib::TM_Transform3D* GetPieceTransform(size_t i) const;
    size_t GetPieceCount() const { return mPieces.size(); }
    zvlib::ModelInfo& GetGlow() const { return *mGlow.model; }
    zvlib::TM_Transform3D& GetGlowTransform() const { return *mGlow.transform; }
    zvlib::ParticleSystem* GetFinaleSystem() const { return mFinaleSystem.get(); }
    const std::vector<int>& GetFrameGoals() const { return mFrameGoals; }
    const std::vector<int>& GetCompleteState() const { return mCompleteState; }
    const std::vector<TVec3>& GetFinalMoves() const { return mFinalMoves; }
    const str& GetEventOnComplete() const { return mEventOnComplete; }
    int32_t GetPulseCount() const { return mPulseCount; }

    // The first wand, in order, whose picture's rectangle holds the point;
    // -1 when none does.
    int FindWandAt(const TVec2& point) const;
    // A press kept for later is made on the wand under it.
    int TargetAt(const TVec2& point) override { return FindWandAt(point); }
    bool AreHolesFilled() const;

protected:
    // A click turns the wand under it, never reported as taken.
    Press TakePress(const TVec2& point) override;

private:
    struct Piece {
        std::shared_ptr<zvlib::ModelInfo> model;
        std::unique_ptr<zvlib::TM_Transform3D> transform;  // over model; destroyed before it
    };

    static Piece MakePiece(const VO50::TLuaTable* table);
    static void OnPulsesDone(void* owner, zvlib::TM_Transform* target, int sequenceId);
    void UpdateTurn();
    // The turn's end: the wand rests on its goal, its shadow with it, and
    // the play screen's wait for the turn ends.
    void EndTurn();
    void CheckSolved();
    void StartFinale();
    void FinishFinale();
    // Rebuilt from a record saved once the altar was finished: as the
    // finale left it, with nothing more to play, report or fire.
    void RestoreFinished();
    // The wands' rest positions (a turning wand's the one it turns to), as
    // indices into the frame goals, one byte each.
    void SaveProgress(std::vector<uint8_t>& out) const override;
    void LoadProgress(const uint8_t* bytes, size_t size) override;

    int32_t mWandAnimationSpeed = 0;
    int32_t mPieceMoveTime = 0;
    int32_t mPieceRotateTime = 0;
    int32_t mFinalePieceMoveTime = 0;
    int32_t mFinaleGlowPulseTime = 0;
    int32_t mPulseCount = 0;
    str mEventOnComplete;
    std::shared_ptr<zvlib::ParticleSystem> mFinaleSystem;
    std::shared_ptr<zvlib::SoundEffect> mClickSound;
    std::vector<zvlib::GameplayLayer*> mWands;
    std::vector<zvlib::GameplayLayer*> mShadows;
    std::vector<Piece> mPieces;
    Piece mGlow;
    TVec3 mPieceMove{0.0f, 0.0f, 0.0f};
    TVec3 mPieceRotate{0.0f, 0.0f, 0.0f};
    std::vector<TVec3> mFinalMoves;
    std::vector<int> mFrameGoals;
    std::vector<int> mCompleteState;

    Stage mStage = kWaiting;
    bool mOverWand = false;
    int mCurrentWand = -1;
    int mGoalFrame = 0;
};

}  // namespace velmora
