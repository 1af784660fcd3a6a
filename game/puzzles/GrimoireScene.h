#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/puzzles/GrimoireSequence.h"
#include "game/puzzles/PuzzleScene.h"

namespace zvlib {
class GameplayArea;
class GameplayLayer;
class TextObject;
}  // namespace zvlib

namespace velmora {

// The grimoire (scene kind "grimoirescene", description: the table
// "grimoirepuzzle" of "scripts/minigames/<scene name>.lua"). Once the four
// keys sit in their keyholes ("skullkeyhole", "talonkeyhole",
// "gargoylekeyhole", "spiderkeyhole" complete) the player clicks the book's
// symbols in the order of "pattern"; each right one fires "<symbol>_turn",
// a wrong one queues the turn-backs of those entered, last first. The whole
// sequence fires "diamondpulse", "diamondflashdelay" ms later
// "grimoirepuzzle_complete", and "textdisplaydelay" ms after that the page
// texts show while the layer "grimoire_openbook" is shown. Saves nothing of
// its own: once its event has fired its signs are marked complete, and a
// place saved after that brings the book back open; a place saved during
// the verse takes it up from the symbols shown turned (their layers
// "<area>_lit").
class GrimoireScene : public PuzzleScene {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("grimoirepuzzle_complete"), str("the completion event of its grimoirescene")});
    }
    GrimoireScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                  const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                  const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~GrimoireScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    void Draw(const VO50::TDrawSpec& spec) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;
    bool LoadState(const uint8_t* bytes, size_t size, size_t& used) override;

    bool IsWaitingForKeys() const { return mWaitingForKeys; }
    bool IsSolved() const { return mSolved; }
    bool IsCompletionFired() const { return mCompletionFired; }
    int32_t GetTimer() const { return mTimer; }
    const GrimoireSequence& GetSequence() const { return mSequence; }
    const std::vector<zvlib::GameplayArea*>& GetSymbolAreas() const { return mAreas; }
    const std::vector<std::shared_ptr<zvlib::TextObject>>& GetTexts() const { return mTexts; }
    int32_t GetDiamondFlashDelay() const { return mDiamondFlashDelay; }
    int32_t GetTextDisplayDelay() const { return mTextDisplayDelay; }
    // Whether the page texts are drawn now.
    bool AreTextsShown() const;

    bool AreKeysInserted() const;
    // The first listed area, in order, that is active and opaque at the
    // point; null when none is.
    zvlib::GameplayArea* FindAreaAt(const TVec2& point) const;

protected:
    // A click on a symbol enters it, never reported as taken.
    Press TakePress(const TVec2& point) override;

private:
    void Solve();

    zvlib::GameplayLayer* mOpenBook = nullptr;
    std::vector<zvlib::GameplayArea*> mAreas;
    std::vector<std::shared_ptr<zvlib::TextObject>> mTexts;
    GrimoireSequence mSequence;
    int32_t mDiamondFlashDelay = 0;
    int32_t mTextDisplayDelay = 0;

    bool mWaitingForKeys = true;
    bool mSolved = false;
    bool mCompletionFired = false;
    int32_t mTimer = 0;
};

}  // namespace velmora
