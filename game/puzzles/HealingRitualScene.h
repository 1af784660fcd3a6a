#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/puzzles/HealingRitualPattern.h"
#include "game/puzzles/PuzzleScene.h"

namespace zvlib {
class GameplayArea;
class GameplayLayer;
class GameplayParticle;
class SoundEffect;
}  // namespace zvlib

namespace velmora {

// The healing ritual (scene kind "healingritualscene", description: the
// table "healingritualpuzzle" of "scripts/minigames/<scene name>.lua"). Once
// fire, water, air and earth have been used on the ashwood stick, the geode,
// the old blade and the round stone, the beams start, every glow layer
// flashes, and the ritual plays its patterns one after another; the player
// repeats each by clicking the objects. A wrong object flashes the layers
// and plays the same pattern again. After the last pattern all sparks show,
// the layers flash, and "healingritual_complete" fires on every update while
// the scene is shown in play (its event must move the player on). Saves
// no bytes of its own; the pattern reached is its progress, taken up again
// with the place.
class HealingRitualScene : public PuzzleScene, private RitualLayers {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("healingritual_complete"), str("the completion event of its healingritualscene")});
    }
    static constexpr int32_t kPatternDelay = 1500;
    static constexpr uint32_t kGlowTime = 399;

    HealingRitualScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                       const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                       const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~HealingRitualScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    void Pause(bool withSounds) override;
    void Resume(bool withSounds) override;
    const str& GetCursorName() const override;

    bool IsWaiting() const { return mWaiting; }
    bool IsFlashing() const { return mFlashing; }
    int GetFlashCount() const { return mFlashCount; }
    size_t GetPatternIndex() const { return mPatternIndex; }
    size_t GetPatternCount() const { return mPatterns.size(); }
    const HealingRitualPattern* GetPattern(size_t i) const {
        return i < mPatterns.size() ? mPatterns[i].get() : nullptr;
    }
    int32_t GetDelay() const { return mDelay; }
    int GetGlowingLayer() const { return mGlowing; }
    const std::vector<str>& GetShownSparks() const { return mShownSparks; }
    zvlib::GameplayLayer* GetLayer(size_t i) const { return i < mLayers.size() ? mLayers[i] : nullptr; }
    size_t GetLayerCount() const { return mLayers.size(); }
    zvlib::GameplayParticle* GetSpark(size_t i) const;
    const std::vector<std::shared_ptr<zvlib::SoundEffect>>& GetSounds() const { return mSounds; }
    int32_t GetMaxFlashTime() const { return mMaxFlashTime; }
    int32_t GetMaxFlashes() const { return mMaxFlashes; }

    bool AreMagicsPlaced() const;

protected:
    // A click on the thing expected lights it; a click on the thing still
    // glowing from a click no frame has drawn is kept.
    Press TakePress(const TVec2& point) override;
    int TargetAt(const TVec2& point) override;

private:
    // RitualLayers: the glow layers by index.
    void ShowLayer(int index) override;
    void HideLayer(int index) override;
    void TriggerLayerSound(int index) override;
    bool HitsLayer(int index, const TVec2& point) override;

    HealingRitualPattern* CurrentPattern() const;
    void ShowAll();
    void HideAll();
    void Begin();
    void ResetPuzzle(bool announce);
    void GlowLayer(int index);
    void StopFlashing();
    void ClearShownSparks();
    void Complete();
    bool PointerOverArea() const;
    bool HitsThing(const TVec2& point);
    void TriggerFlashSound();
    // The pattern reached (the count of patterns once complete), one byte.
    void SaveProgress(std::vector<uint8_t>& out) const override;
    void LoadProgress(const uint8_t* bytes, size_t size) override;

    std::vector<zvlib::GameplayLayer*> mLayers;
    std::vector<zvlib::GameplayArea*> mAreas;
    std::vector<std::shared_ptr<HealingRitualPattern>> mPatterns;
    std::vector<zvlib::GameplayParticle*> mBeams;
    std::vector<str> mSparkNames;
    std::vector<std::shared_ptr<zvlib::SoundEffect>> mSounds;
    int32_t mMaxFlashTime = 0;
    int32_t mMaxFlashes = 0;

    bool mWaiting = true;
    bool mFlashing = false;
    size_t mPatternIndex = 0;
    int32_t mDelay = 0;
    uint32_t mFlashTimer = 0;
    int mFlashCount = 0;
    int mGlowing = -1;
    uint32_t mGlowTimer = 0;
    // The glow was lit since the last update: that update's time is not its.
    bool mGlowStarting = false;
    std::vector<str> mShownSparks;
};

}  // namespace velmora
