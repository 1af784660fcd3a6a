#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "lib/widgets/GameWindow.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {
class AnimatedBitmap;
class ParticleSystem;
class TM_Transform;
class TM_Transform2D;
class ToolTip;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// The world map between two locations ("Map", opened by "scripts/map.lua";
// its description is the map window's own table). It shows the seven
// locations, their paths and the five magic markers over a background with
// an animated candle and cat, and plays the journey to "currentlocation"
// (2..7): the finished location's item fades into its slot, a trail of
// particles hops along "particlepaths" to the new location (by way of the
// new magic's marker when the finished location gave one), the picture at
// the bobbing ball changes to the new location, and the new location
// lights up. Opening it sets the player record's game state to 1 and saves
// the profile.
//
// A click on the new location, or the Lua function "MapButtonPress", runs
// "ContinueMap();" in the main script (only while the window is open).
// Hovering over locations, items and markers shows their names (a location
// not reached yet reads as "...unknown"). "PauseMap" and "ResumeMap" hold
// and release every tween of the map; deactivating the application presses
// the child "menu" (when it is a library button). In cheat mode Space and
// Backspace move the record's location forward and back (6 and 1 wrap) and
// open the map again.
//
// Sound behaviour for broken descriptions: a "currentlocation" outside
// 2..7 shows the map without a journey (logged); a particle path shorter
// than the journey needs makes the missing hops end at once (logged); with
// no magic owned no marker fades in. Main thread only.
class QLNMap : public zvlib::GameWindow {
public:
    static constexpr int kLocations = 7;
    static constexpr int kMagics = 5;

    QLNMap();
    ~QLNMap() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNMap::Create; }
    const char* GetClassName() const override { return "QLNMap"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool OnMessage(VO50::TMessage* message) override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;

    // "MapButtonPress", "PauseMap", "ResumeMap".
    void Continue();
    void Pause();
    void Resume();

    // One location's sprites, each faded through its own transform.
    struct Location {
        std::shared_ptr<VO50::TSprite> filled, picture, item, slot;
        std::unique_ptr<zvlib::TM_Transform2D> filledFade, pictureFade, itemFade, slotFade;
        bool unlocksMagic = false;
    };
    struct Marker {
        std::shared_ptr<VO50::TSprite> sprite;
        std::unique_ptr<zvlib::TM_Transform2D> fade;
    };

    // --- state, for tests -------------------------------------------------------
    int GetCurrentLocation() const { return currentLocation; }
    bool HasJourney() const { return journey; }
    int GetFlyStage() const { return flyStage; }
    int GetHeaderOffset() const { return headerOffset; }
    bool IsPaused() const { return paused; }
    bool Unlocks() const { return unlock; }
    int GetOwnedRun() const { return ownedRun; }
    const Location& GetLocation(int index) const { return locations[size_t(index)]; }
    const Marker& GetPath(int index) const { return paths[size_t(index)]; }
    const Marker& GetMagicMarker(int index) const { return magics[size_t(index)]; }
    const std::vector<VO50::TVec2>& GetPathPoints() const { return pathPoints; }
    VO50::TVec2 GetFlyPoint() const;
    VO50::TVec2 GetHighlightPoint() const { return highlightPoint; }
    const str& GetHighlightScript() const { return highlightScript; }
    zvlib::ParticleSystem* GetTrail() const { return trail.get(); }
    zvlib::ParticleSystem* GetHighlight() const { return highlight.get(); }
    // The text key the pointer is over now, empty over nothing.
    const str& GetHoverKey() const { return hoverKey; }
    const str& GetTooltipText() const { return tooltipText; }
    zvlib::ToolTip* GetToolTip() const { return tooltip.get(); }
    VO50::TVec2 GetBallPosition() const;

    // The number of owned magics counted from bit 0 up to the first clear
    // bit, at most 5.
    static int OwnedRun(uint32_t magicsOwned);

private:
    // --- reading (QLNMap.cpp) ---------------------------------------------------
    void ReadDescription(VO50::TWindowStyle& style);
    void ReadLocations(const VO50::TLuaTable* table);
    void ReadPathPoints(const VO50::TLuaTable* table);
    void ApplyVisibility();
    std::shared_ptr<VO50::TSprite> MakeSprite(const str& image, float x, float y, bool topLeft);

    // --- the journey (QLNMapFlight.cpp) -------------------------------------------
    template <void (QLNMap::*Slot)()>
    static void Thunk(void* owner, zvlib::TM_Transform*, int);
    void StartJourney();
    void Fade(zvlib::TM_Transform2D* target, float from, float to, int delay,
              void (*done)(void*, zvlib::TM_Transform*, int));
    void StartHighlight(int point, const str& script);
    void StopHighlight();
    void HopTo(int point);
    void OnHopDone();
    void OnItemFadedIn();
    void OnMarkerFadedIn();
    // Every tween target of the map: ball, fly point and fades.
    std::vector<zvlib::TM_Transform*> TweenTargets();
    // Point n (1-based) of the path, false when the path has none.
    bool PathPoint(int n, VO50::TVec2& out) const;

    // --- hover and drawing (QLNMapView.cpp) -------------------------------------
    void UpdateHover();
    str HoverKeyAt(const VO50::TPoint& p);
    void ShowTooltip(const str& key, const VO50::TPoint& p);
    bool HitsLit(const VO50::TSprite& sprite, const VO50::TPoint& p);
    // Whether a press at p goes on: the new location's lit place.
    bool TakesPressAt(const VO50::TPoint& p);
    void DrawSprite(VO50::TSprite* sprite, const VO50::TDrawSpec& parent);

    // Description.
    str tooltipKey;
    VO50::TColor tooltipColour;
    int arcAmount = 0, flyTime = 0, bobAmount = 0, bobTime = 0, fadeTime = 0;
    VO50::TVec2 ballAnchor, candle;
    str highlightItemsScript, highlightLocationScript, trailScript;
    int currentLocation = 0;
    bool journey = false;

    // Elements.
    std::shared_ptr<VO50::TSprite> background;
    std::array<Location, kLocations> locations;
    std::array<Marker, kLocations> paths;
    std::array<Marker, kMagics> magics;
    VO50::TDrawSpec ballSpec;
    std::unique_ptr<zvlib::TM_Transform2D> ballTransform;
    std::shared_ptr<zvlib::AnimatedBitmap> animatedItem;
    int animatedLocation = -1;
    std::shared_ptr<zvlib::AnimatedBitmap> candleFlame, catsEar, catsEyes;
    std::shared_ptr<zvlib::ParticleSystem> smoke, embers, highlight, trail;
    str highlightScript;
    VO50::TVec2 highlightPoint;
    VO50::TDrawSpec flySpec;
    std::unique_ptr<zvlib::TM_Transform2D> flyTransform;
    std::vector<VO50::TVec2> pathPoints;
    std::vector<str> headerKeys;
    std::shared_ptr<zvlib::ToolTip> tooltip;
    str tooltipText;
    str hoverKey;
    int soundFly = 0, soundHighlight = 0;

    // State.
    int flyStage = 2;
    int headerOffset = 1;
    bool paused = false;
    bool unlock = false;
    int ownedRun = 0;
    bool hovering = false;  // the pointer shows the hand
};

extern const char* const kMapFunctions[3];
void RegisterMapFunctions(QLNMap* map);
void ClearMapFunctions(QLNMap* map);

}  // namespace velmora
