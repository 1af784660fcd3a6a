// The map's hover names and its drawing.
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "game/base/MagicType.h"
#include "game/screens/QLNMap.h"
#include "game/screens/ScreenSupport.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"

namespace velmora {

using namespace VO50;

namespace {

// A hidden location is still found under the pointer: it is tested as
// barely there.
constexpr float kFaintestAlpha = 0.01f;
constexpr int kLitThreshold = 1;
constexpr int kSolidThreshold = 127;
// The candle's flame burns half-seen.
constexpr float kFlameAlpha = 0.65f;

// The effects' time step; without a clock or with a negative delta it is 0, so nothing runs
// backwards.
int32_t FrameTime() {
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    return clock && clock->delta > 0 ? clock->delta : 0;
}

void Advance(zvlib::ParticleSystem* effect, int32_t ms) {
    if (effect && effect->GetSystem()) effect->GetSystem()->Update(ms);
}

void DrawEffect(zvlib::ParticleSystem* effect) {
    if (effect && effect->GetSystem()) effect->GetSystem()->Draw(TDrawSpec());
}

}  // namespace

// Raises the alpha for the test and puts it back before returning, so drawing sees the sprite's
// own value. The const_cast needs a sprite that was not itself created const.
bool QLNMap::HitsLit(const TSprite& sprite, const TPoint& p) {
    auto& target = const_cast<TSprite&>(sprite);
    const float alpha = target.spec.alpha;
    if (alpha < kFaintestAlpha) target.spec.alpha = kFaintestAlpha;
    const bool hit = target.HitTest(p.x, p.y, TDrawSpec(), kLitThreshold, 0);
    target.spec.alpha = alpha;
    return hit;
}

// The first hit wins, in this order: locations, the animated item, the still items, the markers;
// an empty key means nothing was hit. Lists are walked from the end because Draw paints later
// entries on top.
str QLNMap::HoverKeyAt(const TPoint& p) {
    const int c = journey ? currentLocation : 1;
    for (int k = kLocations - 1; k >= 0; --k) {
        if (!locations[size_t(k)].filled || !HitsLit(*locations[size_t(k)].filled, p)) continue;
        str key = headerKeys[size_t(k)];
        // With c at 3 and headerOffset at 1, index 1 keeps its key and index 2 gets the "unknown"
        // one.
        if (k >= c - headerOffset) key = key + "unknown";
        return key;
    }
    // The animated item is tested by its rectangle, unlike the sprites. animatedLocation counts
    // from 0 and the key from 1, so 2 gives "map_location03_item".
    if (animatedItem && animatedItem->GetScreenRect(TDrawSpec()).Contains(p.x, p.y))
        return str::Format("map_location0%i_item", animatedLocation + 1);
    for (int k = kLocations - 1; k >= 0; --k) {
        const auto& item = locations[size_t(k)].item;
        if (item && item->HitTest(p.x, p.y, TDrawSpec(), kSolidThreshold, 0))
            return str::Format("map_location0%i_item", k + 1);
    }
    for (int i = kMagics - 1; i >= 0; --i) {
        const auto& marker = magics[size_t(i)].sprite;
        if (marker && marker->HitTest(p.x, p.y, TDrawSpec(), kSolidThreshold, 0)) return MagicIndexToName(i);
    }
    return str();
}

void QLNMap::ShowTooltip(const str& key, const TPoint& p) {
    const str text = TableText(key);
    // The text is compared and not the key, so moving between two keys with the same text does not
    // restart the wait.
    if (text != tooltipText) {
        if (tooltipText.IsNotEmpty()) tooltip->Hide(true);
        tooltipText = text;
        // Ready to show the new text after its wait.
        tooltip->state = zvlib::ToolTip::kHidden;
        tooltip->dismissed = false;
        tooltip->timer = 0;
        tooltip->currentText = str();
    }
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    tooltip->Update(text, TVec2(float(p.x), float(p.y)), tooltipColour, settings && settings->leftButtonDown);
}

// Reads the pointer from Settings, turns it into window coordinates in place and refreshes
// hoverKey, the tooltip and the pointer's look. Without a tooltip none of this happens.
void QLNMap::UpdateHover() {
    if (!tooltip) return;
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    TPoint p(settings ? settings->mouseX : 0, settings ? settings->mouseY : 0);
    FromScreen(p);
    hoverKey = HoverKeyAt(p);
    const bool named = hoverKey.IsNotEmpty();
    if (named) {
        ShowTooltip(hoverKey, p);
    } else {
        // Forgetting the text makes a return to the same name count as new, so its wait starts
        // over.
        tooltipText = str();
        tooltip->Hide(false);
    }
    // The hand over every name the map gives. The pointer's look changes as
    // it comes and goes (every frame would take it from the buttons under
    // it); a map fading out after the player went on leaves it to the place
    // being loaded (its hourglass).
    const bool over = named;
    if (over != hovering && GetState() != kClosing)
        zvlib::RunMainScript(over ? "MousePointer( true );" : "MousePointer( false );");
    hovering = over;
}

bool QLNMap::Update() {
    for (auto* bitmap : {animatedItem.get(), candleFlame.get(), catsEar.get(), catsEyes.get()})
        if (bitmap) bitmap->Update();
    UpdateHover();
    const int32_t ms = FrameTime();
    Advance(highlight.get(), ms);
    Advance(smoke.get(), ms);
    Advance(embers.get(), ms);
    if (trail) {
        // The trail's source is moved to the flight's place before the system is advanced, so this
        // frame's step uses the current position.
        trail->SetVectorComponent("dLocus", 0, flyTransform->GetX());
        trail->SetVectorComponent("dLocus", 1, flyTransform->GetY());
        Advance(trail.get(), ms);
    }
    return zvlib::GameWindow::Update();
}

// Only the current location of a journey takes a press. It is tested like the hover, so it answers
// while still faded out.
bool QLNMap::TakesPressAt(const TPoint& p) {
    if (!journey || !locations[size_t(currentLocation - 1)].filled) return false;
    return HitsLit(*locations[size_t(currentLocation - 1)].filled, p);
}

bool QLNMap::OnMouseDown(const TPoint& point) {
    if (!TakesPressAt(point)) return false;
    Continue();
    return true;
}

void QLNMap::DrawSprite(TSprite* sprite, const TDrawSpec& parent) {
    if (sprite && sprite->GetTexture() && sprite->spec.alpha > 0.0f) sprite->Draw(parent, -1);
}

// Paints back to front, so the order of the calls is the layering, from the background up to the
// tooltip, which covers the rest.
void QLNMap::Draw() {
    zvlib::GameWindow::Draw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !background) return;
    // The guard is told whether this call began 2D, so that a block opened by a caller is not
    // closed here.
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    const TDrawSpec root;
    DrawSprite(background.get(), root);
    DrawEffect(smoke.get());
    if (candleFlame) candleFlame->Draw(TDrawSpec(TVec2(0.0f, 0.0f), kFlameAlpha, 1.0f, 0));
    DrawEffect(embers.get());
    if (catsEar) catsEar->Draw(root);
    if (catsEyes) catsEyes->Draw(root);
    for (const Location& l : locations) {
        DrawSprite(l.filled.get(), root);
        DrawSprite(l.slot.get(), root);
        DrawSprite(l.item.get(), root);
    }
    // The animated item takes its location's item fade.
    if (animatedItem && animatedLocation >= 0) {
        const float alpha = locations[size_t(animatedLocation)].item->spec.alpha;
        if (alpha > 0.0f) animatedItem->Draw(TDrawSpec(TVec2(0.0f, 0.0f), alpha, 1.0f, 0));
    }
    for (const Marker& p : paths) DrawSprite(p.sprite.get(), root);
    for (const Marker& m : magics) DrawSprite(m.sprite.get(), root);
    // Pictures are drawn under ballSpec instead of root, so they move with it while the rest stays
    // put.
    for (const Location& l : locations) DrawSprite(l.picture.get(), ballSpec);
    DrawEffect(highlight.get());
    DrawEffect(trail.get());
    if (tooltip) tooltip->Draw();
}

}  // namespace velmora
