/*
 * Builds the map window from its style table and sets its look before the journey starts.
 * PostChildrenInit reads the description, which creates the sprites and a fade transform for each
 * location, path and magic picture, then sets their alphas, and only then starts the journey. The
 * fields journey and currentLocation steer all of this: they choose the particle path, the
 * finished location and what is lit. Missing tables and keys fall back to zeros and sprites
 * without a texture, so the fades exist even for an incomplete description.
 */
#include "game/screens/QLNMap.h"

#include "core/foundation/Log.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "game/base/QLNPlayerData.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/ToolTip.h"

namespace velmora {

using namespace VO50;

namespace {

constexpr const char* kSource = "qlnmap";
// The points of a particle path are looked for up to this number.
constexpr int kMaxPathPoints = 99;

// A null table reads as 0, so a missing entry places its sprite at the origin without a check by
// the caller.
float Float(const TLuaTable* table, const char* key) {
    return table ? float(table->GetNumber(key, 0.0)) : 0.0f;
}

// Takes ownership of the table that GetTable hands out. A null parent gives a null result, so
// nested lookups can be chained.
std::unique_ptr<TLuaTable> Table(const TLuaTable* table, const str& key) {
    return std::unique_ptr<TLuaTable>(table ? table->GetTable(key) : nullptr);
}

// A particle effect at a point, running.
std::shared_ptr<zvlib::ParticleSystem> Effect(const str& script, TVec2 at, bool withSin) {
    auto system = std::make_shared<zvlib::ParticleSystem>(script, nullptr, false);
    system->AddVector("dLocus", 2);
    system->SetVectorComponent("dLocus", 0, at.x);
    system->SetVectorComponent("dLocus", 1, at.y);
    // Registered before Build is called on the system, so that the creator is there when the
    // effect is built.
    if (withSin) system->Creators()["fSin"] = &zvlib::ParticleSin::Create;
    return system;
}

}  // namespace

// The transforms act on ballSpec and flySpec, members of the map itself, and exist before
// ReadDescription sets the ball's place through one of them.
QLNMap::QLNMap() {
    ballTransform = std::make_unique<zvlib::TM_Transform2D>(&ballSpec);
    flyTransform = std::make_unique<zvlib::TM_Transform2D>(&flySpec);
    RegisterMapFunctions(this);
}

// The Lua functions are cleared first, while the map is still whole. The fades go before the
// sprites, since each fade points into its sprite's spec.
QLNMap::~QLNMap() {
    ClearMapFunctions(this);
    // The transforms' own destructors take their tweens out of the manager.
    for (Location& l : locations) {
        l.filledFade.reset();
        l.pictureFade.reset();
        l.itemFade.reset();
        l.slotFade.reset();
    }
    for (Marker& m : paths) m.fade.reset();
    for (Marker& m : magics) m.fade.reset();
    ballTransform.reset();
    flyTransform.reset();
    tooltip.reset();
    zvlib::AudioRelease(soundFly);
    zvlib::AudioRelease(soundHighlight);
    trail.reset();
    highlight.reset();
}

TWindow* QLNMap::Create() {
    return new QLNMap();
}

// A gap ends the run: with bits 0, 1, 2 and 4 set the result is 3, and with bit 0 clear it is 0.
// The bound of five keeps higher bits out.
int QLNMap::OwnedRun(uint32_t magicsOwned) {
    int n = 0;
    while (n < kMagics && (magicsOwned & (1u << n))) ++n;
    return n;
}

TVec2 QLNMap::GetFlyPoint() const {
    return TVec2(flyTransform->GetX(), flyTransform->GetY());
}

TVec2 QLNMap::GetBallPosition() const {
    return TVec2(ballTransform->GetX(), ballTransform->GetY());
}

// An empty image name still yields a sprite, only without a texture, so callers can always attach
// a transform to its spec. Row 2 of the matrix holds the position.
std::shared_ptr<TSprite> QLNMap::MakeSprite(const str& image, float x, float y, bool topLeft) {
    std::shared_ptr<TSprite> sprite = TSprite::Create(0, image.IsNotEmpty() ? TTexture::Get(image) : nullptr);
    sprite->spec.matrix.m[2][0] = x;
    sprite->spec.matrix.m[2][1] = y;
    // With the origin set to (0, 0), x and y name the picture's top-left corner; otherwise the
    // sprite keeps its default origin.
    if (topLeft) {
        sprite->spec.flags |= kDrawOrigin;
        sprite->spec.origin = TVec2(0.0f, 0.0f);
    }
    return sprite;
}

// Without a style, or without "tooltipmap", it stops early: no sprites are read, no journey starts
// and the player's record is left alone.
void QLNMap::PostChildrenInit(TWindowStyle* style) {
    zvlib::GameWindow::PostChildrenInit(style);
    if (!style) return;
    std::unique_ptr<TLuaTable> tip(style->GetTable("tooltipmap"));
    if (!tip) {
        zvlib::ReportError("No tooltiphint table!", kSource, __LINE__, true);
        return;
    }
    tooltip = std::make_shared<zvlib::ToolTip>(tip.get());
    ReadDescription(*style);
    // Needs the fades made by ReadDescription, and comes before StartJourney so that the journey
    // begins from these alphas.
    ApplyVisibility();
    if (journey) StartJourney();
    if (QLNPlayerData* player = QLNPlayerData::Instance()) {
        player->record.gameState = 1;
        player->SaveProfile();
    }
}

// The order matters: currentLocation and journey are settled before the path points are read, and
// the locations are read before unlock looks at one of them.
void QLNMap::ReadDescription(TWindowStyle& style) {
    tooltipColour = style.GetColor("tooltipcolor", TColor(0, 0, 0, 0));
    background = MakeSprite(style.GetString("background", str()), 0.0f, 0.0f, true);
    arcAmount = zvlib::TruncateWithin2e9(style.GetNumber("arcamount", 0.0));
    flyTime = zvlib::TruncateWithin2e9(style.GetNumber("particlesflytime", 0.0));
    ballAnchor = TVec2(float(style.GetNumber("ballx", 0.0)), float(style.GetNumber("bally", 0.0)));
    ballTransform->SetX(ballAnchor.x);
    ballTransform->SetY(ballAnchor.y);
    bobAmount = zvlib::TruncateWithin2e9(style.GetNumber("bobamount", 0.0));
    bobTime = zvlib::TruncateWithin2e9(style.GetNumber("bobtime", 0.0));
    const str flySound = style.GetString("soundflyto", str());
    // Without a sound name the handle stays 0.
    if (flySound.IsNotEmpty()) soundFly = zvlib::AudioLoad(flySound);
    const str highlightSound = style.GetString("soundhighlight", str());
    if (highlightSound.IsNotEmpty()) soundHighlight = zvlib::AudioLoad(highlightSound);
    highlightItemsScript = style.GetString("particleshighlightitems", str());
    highlightLocationScript = style.GetString("particleshighlightloc", str());
    const str smokeScript = style.GetString("particlessmoke", str());
    const str embersScript = style.GetString("particlesembers", str());
    candle = TVec2(float(style.GetNumber("candleparticlesx", 0.0)),
                   float(style.GetNumber("candleparticlesy", 0.0)));
    smoke = Effect(smokeScript, candle, true);
    embers = Effect(embersScript, candle, false);
    // Only the candle's two effects are built and activated here; the trail is created at (0, 0)
    // and left unbuilt.
    for (zvlib::ParticleSystem* effect : {smoke.get(), embers.get()}) {
        effect->Build(true);
        effect->SetScriptNumber("gActive", 1.0);
    }
    trailScript = style.GetString("particlesflytoo", str());
    trail = Effect(trailScript, TVec2(0.0f, 0.0f), false);

    currentLocation = zvlib::TruncateWithin2e9(style.GetNumber("currentlocation", 0.0));
    // The value is the destination, counted from 1. Location 1 has none before it to set out from,
    // so 2 is the least accepted.
    journey = currentLocation >= 2 && currentLocation <= kLocations;
    if (!journey)
        WriteLog(
            str::Format("Map %s: \"currentlocation\" %d is not a location to arrive at (2 to 7); the map "
                        "shows no journey",
                        GetName().CStr(), currentLocation));
    fadeTime = zvlib::TruncateWithin2e9(style.GetNumber("locationfadetime", 0.0));

    struct Animated {
        const char* key;
        std::shared_ptr<zvlib::AnimatedBitmap>* out;
    } animated[] = {{"candleflame", &candleFlame}, {"catsear", &catsEar}, {"catseyes", &catsEyes}};
    // A key without a table leaves its bitmap null.
    for (const Animated& a : animated)
        if (std::unique_ptr<TLuaTable> t{style.GetTable(a.key)}) *a.out = zvlib::CreateAnimatedBitmap(*t);

    std::unique_ptr<TLuaTable> particlePaths(style.GetTable("particlepaths"));
    ReadPathPoints(particlePaths.get());

    std::unique_ptr<TLuaTable> magicTable(style.GetTable("magics"));
    // Magic keys count from 0, "magic00" to "magic04", while path and location keys count from 1,
    // so "path01" goes to index 0.
    for (int i = 0; i < kMagics; ++i) {
        std::unique_ptr<TLuaTable> entry = Table(magicTable.get(), str::Format("magic%02d", i));
        magics[size_t(i)].sprite = MakeSprite(entry ? entry->GetString("image", str()) : str(),
                                              Float(entry.get(), "x"), Float(entry.get(), "y"), false);
        magics[size_t(i)].fade = std::make_unique<zvlib::TM_Transform2D>(&magics[size_t(i)].sprite->spec);
    }
    std::unique_ptr<TLuaTable> pathTable(style.GetTable("paths"));
    for (int p = 1; p <= kLocations; ++p) {
        std::unique_ptr<TLuaTable> entry = Table(pathTable.get(), str::Format("path%02d", p));
        Marker& path = paths[size_t(p - 1)];
        path.sprite = MakeSprite(entry ? entry->GetString("image", str()) : str(), Float(entry.get(), "x"),
                                 Float(entry.get(), "y"), false);
        path.fade = std::make_unique<zvlib::TM_Transform2D>(&path.sprite->spec);
    }
    std::unique_ptr<TLuaTable> locationTable(style.GetTable("locations"));
    ReadLocations(locationTable.get());
    for (int i = 1; i <= kLocations; ++i) headerKeys.push_back(str::Format("locationheader0%i", i));

    ownedRun = 0;
    if (const QLNPlayerData* player = QLNPlayerData::Instance())
        ownedRun = OwnedRun(player->record.magicsOwned);
    // The finished location is the one before the destination and the array counts from 0, hence
    // minus 2: on the way to 4 it is index 2, the third location. Testing journey first keeps the
    // index within the array.
    unlock = journey && locations[size_t(currentLocation - 2)].unlocksMagic;
}

// Every location gets all four sprites and fades even when its entry is missing, because
// ApplyVisibility sets their alphas without testing for null.
void QLNMap::ReadLocations(const TLuaTable* table) {
    for (int i = 1; i <= kLocations; ++i) {
        std::unique_ptr<TLuaTable> entry = Table(table, str::Format("location%02d", i));
        const TLuaTable* e = entry.get();
        Location& l = locations[size_t(i - 1)];
        const str filled = e ? e->GetString("filledimage", str()) : str();
        l.filled = MakeSprite(filled, Float(e, "x"), Float(e, "y"), false);
        // The picture hangs from the ball by its top-left corner.
        l.picture = MakeSprite(e ? e->GetString("image", str()) : str(), 0.0f, 0.0f, true);
        const float itemX = Float(e, "itemx"), itemY = Float(e, "itemy");
        const bool animatedEntry = e && e->GetBool("isanimated", false);
        l.item = MakeSprite(animatedEntry ? str()
                            : e           ? e->GetString("itemimage", str())
                                          : str(),
                            itemX, itemY, false);
        // There is a single animated item: the first entry that yields a bitmap wins and later
        // ones are passed over. Its still sprite has no texture, and animatedLocation keeps the
        // index from 0.
        if (animatedEntry && !animatedItem) {
            if (std::unique_ptr<TLuaTable> t = Table(e, "animatedtable")) {
                animatedItem = zvlib::CreateAnimatedBitmap(*t);
                animatedLocation = i - 1;
            }
        }
        l.slot = MakeSprite(e ? e->GetString("itemblank", str()) : str(), itemX, itemY, false);
        l.unlocksMagic = e && e->GetBool("unlocksmagic", false);
        l.filledFade = std::make_unique<zvlib::TM_Transform2D>(&l.filled->spec);
        l.pictureFade = std::make_unique<zvlib::TM_Transform2D>(&l.picture->spec);
        l.itemFade = std::make_unique<zvlib::TM_Transform2D>(&l.item->spec);
        l.slotFade = std::make_unique<zvlib::TM_Transform2D>(&l.slot->spec);
    }
}

// The path is named after the location being left, so a journey to 4 reads "loc03". Without a
// journey the list stays empty.
void QLNMap::ReadPathPoints(const TLuaTable* table) {
    pathPoints.clear();
    if (!journey) return;
    std::unique_ptr<TLuaTable> path = Table(table, str::Format("loc%02d", currentLocation - 1));
    for (int n = 1; path && n <= kMaxPathPoints; ++n) {
        std::unique_ptr<TLuaTable> point = Table(path.get(), str::Format("point%02d", n));
        // The first missing number ends the path: with point01, point02 and point04 only two
        // points are kept.
        if (!point) break;
        pathPoints.push_back(TVec2(Float(point.get(), "x"), Float(point.get(), "y")));
    }
}

// On false, out is left as it was. The test for n below 1 must come first, since 0 would pass the
// size test and then index before the start.
bool QLNMap::PathPoint(int n, TVec2& out) const {
    if (n < 1 || size_t(n) > pathPoints.size()) return false;
    out = pathPoints[size_t(n - 1)];
    return true;
}

void QLNMap::ApplyVisibility() {
    // Without a journey the map shows as before the first location was done.
    const int c = journey ? currentLocation : 1;
    // For a journey to 4, c is 4: indices 0 and 1 are earlier and show their items, index 2 is
    // finished and still shows its empty slot with its picture, and the rest show only the slot.
    // With c at 1 no index is earlier or finished.
    for (int k = 0; k < kLocations; ++k) {
        Location& l = locations[size_t(k)];
        const bool earlier = k < c - 2, finished = k == c - 2;
        l.filledFade->SetAlpha(earlier || finished ? 1.0f : 0.0f);
        l.itemFade->SetAlpha(earlier ? 1.0f : 0.0f);
        l.pictureFade->SetAlpha(finished ? 1.0f : 0.0f);
        l.slotFade->SetAlpha(earlier ? 0.0f : 1.0f);
    }
    // Paths numbered below the destination are lit, so a journey to 4 shows paths 1 to 3.
    for (int p = 1; p <= kLocations; ++p) paths[size_t(p - 1)].fade->SetAlpha(p < c ? 1.0f : 0.0f);
    for (int i = 0; i < kMagics; ++i) {
        // The last magic of the run stays hidden at first: a run of 3 shows markers 0 and 1.
        // Marker 3 is shown on a journey to 6 whatever the run, and a run of 0 hides all the
        // others.
        const bool hidden = i >= ownedRun - 1 && !(i == 3 && c == 6);
        magics[size_t(i)].fade->SetAlpha(hidden ? 0.0f : 1.0f);
    }
    // StartJourney is not called in this case, so both fields are set here instead of keeping
    // their initial 2 and 1.
    if (!journey) {
        flyStage = 4;
        headerOffset = 0;
    }
}

}  // namespace velmora
