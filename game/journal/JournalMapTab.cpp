/*
 * Builds the journal's map page from a Lua script and shows how far the player has come. Open runs
 * the script through BuildMap, which makes the background, the marker and path sprites and the
 * particle effect; it then hides what is not yet reached and places the effect. Update and Draw
 * work from those sprites while the page is visible, and Release lets the pictures go until the
 * next Open. The value currentLocation ties it together: it decides which sprites show, where the
 * effect sits and which label a marker gets.
 */
#include "game/journal/JournalMapTab.h"

#include <cmath>

#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/visuals/ParticleSystem.h"
#include "core/particles/TLuaParticleSystem.h"

namespace velmora {

using VO50::TDrawSpec;
using VO50::TLuaTable;
using VO50::TSprite;
using VO50::TVec2;

namespace {

constexpr const char* kSource = "journalmaptab";

// A sprite with the entry's picture, centred at its "x", "y".
std::shared_ptr<TSprite> EntrySprite(const TLuaTable& entry) {
    const str image = entry.GetString("image", str());
    auto sprite = TSprite::Create(0, image.IsEmpty() ? nullptr : VO50::TTexture::Get(image));
    sprite->spec =
        TDrawSpec(TVec2(float(entry.GetNumber("x", 0)), float(entry.GetNumber("y", 0))), 1.0f, 1.0f, 0);
    return sprite;
}

// Entries "<prefix>00", "<prefix>01", ... until the first missing one.
std::vector<std::shared_ptr<TSprite>> Entries(const TLuaTable* table, const char* format) {
    std::vector<std::shared_ptr<TSprite>> sprites;
    if (!table) return sprites;
    // Numbering must have no gaps: with entries 00, 01 and 03 the list ends after two sprites. A
    // null table gives an empty list.
    for (int n = 0;; ++n) {
        std::unique_ptr<TLuaTable> entry(table->GetTable(str::Format(format, n)));
        if (!entry) break;
        sprites.push_back(EntrySprite(*entry));
    }
    return sprites;
}

}  // namespace

// Without a table the location stays 0 and the script name empty. The script itself is not run
// before Open.
JournalMapTab::JournalMapTab(const TLuaTable* table, JournalCallback* disableButtons,
                             JournalCallback* enableButtons)
    : JournalTab(table, disableButtons, enableButtons), background(TSprite::Create(0)) {
    if (table) {
        currentLocation = zvlib::TruncateToInt32(table->GetNumber("currentlocation", 0));
        mapInfo = table->GetString("mapinfo", str());
    }
}

JournalMapTab::~JournalMapTab() = default;

// The steps depend on each other, so the first one that fails ends the build. The tables read
// through Entries are the exception: a missing "locations" or "paths" just gives no sprites.
bool JournalMapTab::BuildMap() {
    VO50::TScript script;
    if (!script.RunScript(mapInfo)) {
        zvlib::ReportError("Failed running mapinfo in JournalMapTab!", kSource, 70, true);
        return false;
    }
    std::unique_ptr<TLuaTable> info(script.GetGlobalTable("journalmap"));
    if (!info) {
        zvlib::ReportError("Failed finding journalmap table in JournalMapTab!", kSource, 76, true);
        return false;
    }
    particles = std::make_shared<zvlib::ParticleSystem>(info->GetString("particles", str()), nullptr, false);
    // The effect's position is declared with two components here, which PlaceEffect fills in
    // later.
    particles->AddVector("dLocus", 2);
    std::unique_ptr<TLuaTable> map(info->GetTable("map"));
    if (!map) {
        zvlib::ReportError("Failed finding map table in JournalMapTab!", kSource, 84, true);
        return false;
    }
    const str image = map->GetString("image", str());
    background->SetTexture(image.IsEmpty() ? nullptr : VO50::TTexture::Get(image));
    background->spec =
        TDrawSpec(TVec2(float(map->GetNumber("x", 0)), float(map->GetNumber("y", 0))), 1.0f, 1.0f, 0);
    std::unique_ptr<TLuaTable> locations(info->GetTable("locations"));
    locationSprites = Entries(locations.get(), "location%02d");
    std::unique_ptr<TLuaTable> paths(info->GetTable("paths"));
    pathSprites = Entries(paths.get(), "path%02d");
    return true;
}

void JournalMapTab::Open(const JournalAreaList&, const JournalMagicList&, int, bool, JournalCallback* done) {
    const bool built = BuildMap();
    // The record is kept even when the build failed, so that ReportDone can still answer the
    // journal.
    doneCallback = done;
    if (!built) return;
    // The location counts from 1 and the sprites from 0. With currentLocation 3 and five markers,
    // 0 to 2 show and 3 and 4 are hidden; paths follow the same rule.
    for (size_t i = 0; i < locationSprites.size(); ++i)
        if (int(i) >= currentLocation) locationSprites[i]->spec.alpha = 0.0f;
    for (size_t i = 0; i < pathSprites.size(); ++i)
        if (int(i) >= currentLocation) pathSprites[i]->spec.alpha = 0.0f;
    PlaceEffect();
}

void JournalMapTab::PlaceEffect() {
    // No marker for the current location (none reached, or fewer markers
    // than locations): no effect, rather than one on a marker that is not.
    const int index = currentLocation - 1;
    if (!particles || index < 0 || index >= int(locationSprites.size())) return;
    const VO50::TMat3& at = locationSprites[size_t(index)]->spec.matrix;
    // Row 2 of the matrix is the marker's position, taken from its entry's "x" and "y".
    particles->SetVectorComponent("dLocus", 0, at.m[2][0]);
    particles->SetVectorComponent("dLocus", 1, at.m[2][1]);
    particles->Build(true);
    particles->SetScriptNumber("gActive", 1);
}

void JournalMapTab::Update() {
    if (!visible || !particles || !particles->GetSystem()) return;
    // A missing clock or a negative step counts as 0, so the effect stands still rather than
    // running backwards.
    const int32_t dt = zvlib::DeltaTime::Instance() ? zvlib::DeltaTime::Instance()->delta : 0;
    particles->GetSystem()->Update(dt > 0 ? dt : 0);
}

void JournalMapTab::Draw(bool) {
    if (!visible) return;
    // Drawn from back to front: map, paths, markers, then the effect on top.
    background->Draw(drawState, -1);
    for (const auto& sprite : pathSprites) sprite->Draw(drawState, -1);
    for (const auto& sprite : locationSprites) sprite->Draw(drawState, -1);
    if (particles && particles->GetSystem()) particles->GetSystem()->Draw(TDrawSpec());
}

// The background sprite itself stays, because BuildMap sets a texture on it again, while markers
// and paths are made anew. Until then GetLocationHeaderAt finds nothing.
void JournalMapTab::Release() {
    locationSprites.clear();
    pathSprites.clear();
    background->SetTexture(nullptr);
}

// Where markers overlap, the one with the lower number wins. With currentLocation 2, a hit on the
// sprite at index 3 gives "locationheader04unknown".
bool JournalMapTab::GetLocationHeaderAt(const VO50::TPoint& point, str& label) {
    for (size_t i = 0; i < locationSprites.size(); ++i) {
        TSprite& sprite = *locationSprites[i];
        bool hit;
        if (sprite.spec.alpha < 0.01f) {
            // A hidden marker can still be pointed at.
            const float alpha = sprite.spec.alpha;
            // The alpha is raised just for the test and put back at once, so the marker stays
            // hidden when drawn.
            sprite.spec.alpha = 0.01f;
            hit = sprite.HitTest(point.x, point.y, TDrawSpec(), 1, -1);
            sprite.spec.alpha = alpha;
        } else {
            hit = sprite.HitTest(point.x, point.y, TDrawSpec(), 127, -1);
        }
        if (!hit) continue;
        label = str::Format("locationheader0%i", int(i) + 1);
        if (int(i) >= currentLocation) label += "unknown";
        return true;
    }
    return false;
}

}  // namespace velmora
