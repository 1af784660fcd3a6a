#pragma once

#include <memory>
#include <vector>

#include "game/journal/JournalTab.h"

namespace zvlib {
class ParticleSystem;
}

namespace velmora {

// The map tab: the world map, a marker for every location and every path,
// and an effect on the current location. The map comes from a Lua script
// of its own ("mapinfo", global table "journalmap"), run at every open; its
// pictures are let go again by Release once the journal has closed.
// Locations not yet reached are hidden but can still be pointed at.
// Main thread only.
class JournalMapTab : public JournalTab {
public:
    JournalMapTab(const VO50::TLuaTable* table, JournalCallback* disableButtons,
                  JournalCallback* enableButtons);
    ~JournalMapTab() override;

    void Update() override;
    void Draw(bool intoTarget) override;
    bool OnMouseDown(const VO50::TPoint&) override { return false; }
    void OnShown() override {}
    void Open(const JournalAreaList& entityList, const JournalMagicList& magicList, int reason,
              bool unchargedMagic, JournalCallback* done) override;
    void SaveState(std::vector<uint8_t>&) override {}
    void LoadState(const uint8_t*) override {}
    int GetStateSize() override { return 0; }

    // The sprites and the map picture's texture go.
    virtual void Release();
    // The location marker under the point: "locationheader0<n>" with n its
    // 1-based number, followed by "unknown" when not yet reached.
    bool GetLocationHeaderAt(const VO50::TPoint& point, str& label);

    int currentLocation = 0;
    str mapInfo;
    std::vector<std::shared_ptr<VO50::TSprite>> locationSprites;
    std::shared_ptr<VO50::TSprite> background;
    std::vector<std::shared_ptr<VO50::TSprite>> pathSprites;
    std::shared_ptr<zvlib::ParticleSystem> particles;

private:
    // False (reported, the game quits) when the script or its tables fail.
    bool BuildMap();
    void PlaceEffect();
};

}  // namespace velmora
