#pragma once

#include <cstdint>

#include "game/puzzles/PuzzleScene.h"

namespace velmora {

// The way of magic (scene kind "wayofmagicscene"): a scene whose areas,
// layers and events all come from its scene table and the location's
// scripts; the class adds the skip button and the cheat key, both of which
// fire "wayofmagic_complete". Its script "scripts/minigames/<scene
// name>.lua" gives only the three cursor globals. Saves nothing of its own.
class WayofMagicScene : public PuzzleScene {
public:
    // The event it fires when solved, which the location must define.
    void GetOwnEvents(std::vector<OwnEvent>& out) const override {
        out.push_back({str("wayofmagic_complete"), str("the completion event of its wayofmagicscene")});
    }
    WayofMagicScene(const str& name, zvlib::GameplayFactory& factory, const VO50::TLuaTable& sceneTable,
                    const VO50::TLuaTable& entityInfo, const VO50::TLuaTable* playlistTable,
                    const VO50::TLuaTable* sceneInfo, VO50::TScript& script);
    ~WayofMagicScene() override;

    void Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) override;
    bool OnMouseUp(const TVec2& point) override;
    bool OnKeyDown(int key, int modifiers) override;

    bool IsStarted() const { return !mNotStarted; }

protected:
    // The clicks are the play screen's (the sockets are areas).
    Press TakePress(const TVec2& point) override;

private:
    bool mNotStarted = true;
};

}  // namespace velmora
