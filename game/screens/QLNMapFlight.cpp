// The map's journey: the item fading into its slot, the hops of the trail,
// the new location lighting up; continuing, pausing and the cheat keys.
#include "core/foundation/Log.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TWindowSpider.h"
#include "game/base/GameMessages.h"
#include "game/base/QLNPlayerData.h"
#include "game/screens/QLNMap.h"
#include "lib/audio/LibraryAudio.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;
using zvlib::TM_Alpha;
using zvlib::TM_CallBack;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;

namespace {

// The finished location's item waits this long before it fades in.
constexpr int kItemDelay = 1000;
constexpr int kEaseInOut = 3;
constexpr int kLinear = 0;
constexpr int kEaseIn = 1;
constexpr unsigned char kKeySpace = 32;
constexpr unsigned char kKeyBackspace = 8;
constexpr uint32_t kFirstMapLocation = 1;
constexpr uint32_t kLastMapLocation = 6;
constexpr const char* kReopen = "SwapToModal( 'scripts/map.lua' );";

// Every library button below a window turns disabled, fading.
class DisableButtons : public TWindowSpider {
public:
    bool Process(TWindow* window) override {
        if (auto* button = WindowCast<zvlib::KTButton>(window)) button->Enable(false, true);
        window->ApplySpider(*this, false);
        return true;
    }
};

}  // namespace

// Turns a QLNMap method into the plain function a TM_CallBack holds. The owner comes back as a
// void pointer and is cast without a check, so the callback must be made with the map itself as
// owner.
template <void (QLNMap::*Slot)()>
void QLNMap::Thunk(void* owner, zvlib::TM_Transform*, int) {
    (static_cast<QLNMap*>(owner)->*Slot)();
}

// Runs one alpha tween and then calls done with this map. Without a TransformManager the final
// alpha is set and done runs before Fade returns, so a caller must have its state in order first.
// A null target returns without calling done.
void QLNMap::Fade(zvlib::TM_Transform2D* target, float from, float to, int delay,
                  void (*done)(void*, zvlib::TM_Transform*, int)) {
    if (!target) return;
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        target->SetAlpha(to);
        if (done) done(this, target, 0);
        return;
    }
    // An earlier fade of the same target is dropped first, so that two tweens do not write one
    // alpha.
    tweens->RemoveTarget(target);
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(zvlib::MsOrZero(fadeTime), zvlib::MsOrZero(delay), to, from, kEaseInOut));
    tweens->Add(target, step, done ? new TM_CallBack{this, done} : nullptr);
}

// Needs a currentLocation of at least 2: the finished location sits at index currentLocation - 2,
// so 3 picks locations[1]. The path wants points 1 to 3, or 1 to 4 with unlock; a shorter one is
// logged and the journey still goes through its stages.
void QLNMap::StartJourney() {
    const size_t needed = unlock ? 4 : 3;
    if (pathPoints.size() < needed)
        WriteLog(
            str::Format("Map %s: the particle path loc%02d has %d points and the journey needs %d; the "
                        "missing hops end at once",
                        GetName().CStr(), currentLocation - 1, int(pathPoints.size()), int(needed)));
    Location& finished = locations[size_t(currentLocation - 2)];
    // Item and slot cross-fade on the same delay and time; the item's fade alone carries the
    // callback, so the first hop starts once.
    Fade(finished.itemFade.get(), 0.0f, 1.0f, kItemDelay, &Thunk<&QLNMap::OnItemFadedIn>);
    Fade(finished.slotFade.get(), 1.0f, 0.0f, kItemDelay, nullptr);

    TVec2 start;
    if (PathPoint(1, start)) {
        flyTransform->SetX(start.x);
        flyTransform->SetY(start.y);
    }
    StartHighlight(1, highlightItemsScript);

    if (TransformManager* tweens = TransformManager::Instance()) {
        const float bob = float(bobAmount);
        auto* down = new TM_Step();
        down->Add(
            new TM_Move(zvlib::MsOrZero(bobTime), false, TVec2(0.0f, -bob), TVec2(0.0f, bob), 0, kEaseInOut));
        const int id = tweens->Add(ballTransform.get(), down);
        auto* up = new TM_Step();
        up->Add(
            new TM_Move(zvlib::MsOrZero(bobTime), false, TVec2(0.0f, bob), TVec2(0.0f, -bob), 0, kEaseInOut));
        if (id) {
            tweens->AppendStep(id, up);
            tweens->SetLoop(id);
        } else {
            // An id of 0 leaves no tween to append to, so the second step was handed to nobody and
            // is freed here.
            delete up;
        }
    }
}

// Replaces the current highlight with a new system at the given point. If the path lacks that
// point, highlightPoint keeps its last value and the effect plays there. dLocus is filled before
// Build and gActive is raised after it.
void QLNMap::StartHighlight(int point, const str& script) {
    TVec2 at;
    if (PathPoint(point, at)) highlightPoint = at;
    highlightScript = script;
    highlight = std::make_shared<zvlib::ParticleSystem>(script, nullptr, false);
    highlight->AddVector("dLocus", 2);
    highlight->SetVectorComponent("dLocus", 0, highlightPoint.x);
    highlight->SetVectorComponent("dLocus", 1, highlightPoint.y);
    highlight->Build(true);
    highlight->SetScriptNumber("gActive", 1.0);
    zvlib::AudioPlay(soundHighlight);
}

void QLNMap::StopHighlight() {
    if (highlight) highlight->SetScriptNumber("gActive", 0.0);
}

void QLNMap::OnItemFadedIn() {
    HopTo(unlock ? 3 : 2);
}

void QLNMap::HopTo(int point) {
    StopHighlight();
    TVec2 to;
    TransformManager* tweens = TransformManager::Instance();
    if (!PathPoint(point, to) || !tweens) {
        // A hop to a point the path lacks (logged at the start) ends at once.
        if (PathPoint(point, to)) {
            flyTransform->SetX(to.x);
            flyTransform->SetY(to.y);
        }
        OnHopDone();
        return;
    }
    const float dx = to.x - flyTransform->GetX(), dy = to.y - flyTransform->GetY();
    const float arc = float(arcAmount);
    // Two moves in one step add up: a linear one and an eased one that lags behind it, which bends
    // the line into an arc. From (100, 200) to (300, 180) with arcAmount 40, the offsets are (200,
    // -40) and (0, 20), together (200, -20).
    auto* hop = new TM_Step();
    hop->Add(new TM_Move(zvlib::MsOrZero(flyTime), false, TVec2(0.0f, 0.0f), TVec2(dx, -arc), 0, kLinear));
    hop->Add(
        new TM_Move(zvlib::MsOrZero(flyTime), false, TVec2(0.0f, 0.0f), TVec2(0.0f, arc + dy), 0, kEaseIn));
    tweens->Add(flyTransform.get(), hop, new TM_CallBack{this, &Thunk<&QLNMap::OnHopDone>});
    if (trail) {
        trail->Build(true);
        trail->SetScriptNumber("gActive", 1.0);
    }
    zvlib::AudioPlay(soundFly);
}

// Moves the journey on after a hop. Stage 2 shows the magic marker and leads to the hop to point
// 4; without unlock it counts as 3, the arrival, so that part is skipped. Other stages just count
// up.
void QLNMap::OnHopDone() {
    if (trail) trail->SetScriptNumber("gActive", 0.0);
    const int stage = flyStage == 2 && !unlock ? 3 : flyStage;
    if (stage == 2) {
        // Set before anything below can call back: HopTo(4) may come straight back here, and a
        // stage still at 2 would repeat this branch without end.
        flyStage = 3;
        StartHighlight(3, highlightLocationScript);
        if (ownedRun >= 1)
            Fade(magics[size_t(ownedRun - 1)].fade.get(), 0.0f, 1.0f, 0, &Thunk<&QLNMap::OnMarkerFadedIn>);
        else
            HopTo(4);  // no magic owned: no marker to wait for
        return;
    }
    if (stage == 3) {
        const int c = currentLocation;
        Location& finished = locations[size_t(c - 2)];
        Location& reached = locations[size_t(c - 1)];
        Fade(finished.pictureFade.get(), 1.0f, 0.0f, 0, nullptr);
        Fade(reached.pictureFade.get(), 0.0f, 1.0f, 0, nullptr);
        Fade(reached.filledFade.get(), 0.0f, 1.0f, 0, nullptr);
        Fade(paths[size_t(c - 1)].fade.get(), 0.0f, 1.0f, 0, nullptr);
        StartHighlight(unlock ? 4 : 3, highlightLocationScript);
        flyStage = 4;
        // HoverKeyAt marks indexes from currentLocation - headerOffset on as unknown; at 0 the
        // reached location, index currentLocation - 1, gets its real name.
        headerOffset = 0;
        return;
    }
    ++flyStage;
}

void QLNMap::OnMarkerFadedIn() {
    HopTo(4);
}

// Collects the transforms that Pause, Resume and OnMessage act on. A transform tweened elsewhere
// in the map must be added here, or it goes on moving while the map is paused. The pointers are
// borrowed from the map's members.
std::vector<zvlib::TM_Transform*> QLNMap::TweenTargets() {
    std::vector<zvlib::TM_Transform*> targets{ballTransform.get(), flyTransform.get()};
    for (Location& l : locations)
        for (auto* t : {l.filledFade.get(), l.pictureFade.get(), l.itemFade.get(), l.slotFade.get()})
            if (t) targets.push_back(t);
    for (Marker& m : paths)
        if (m.fade) targets.push_back(m.fade.get());
    for (Marker& m : magics)
        if (m.fade) targets.push_back(m.fade.get());
    return targets;
}

void QLNMap::Continue() {
    if (GetState() != kOpen) return;
    zvlib::RunMainScript("ContinueMap();");
    DisableButtons disable;
    ApplySpider(disable, false);
}

void QLNMap::Pause() {
    paused = true;
    if (TransformManager* tweens = TransformManager::Instance())
        for (zvlib::TM_Transform* t : TweenTargets()) tweens->Pause(t);
}

void QLNMap::Resume() {
    paused = false;
    if (TransformManager* tweens = TransformManager::Instance())
        for (zvlib::TM_Transform* t : TweenTargets()) tweens->Resume(t);
}

bool QLNMap::OnMessage(TMessage* message) {
    if (!message) return false;
    if (message->GetType() == kMessageDeactivated) {
        if (paused) return false;
        // A "menu" that is missing or not a library button is not pressed.
        if (auto* menu = WindowCast<zvlib::KTButton>(FindChild("menu", -1))) menu->Press();
        return true;
    }
    if (message->GetType() == kMessageActivated) {
        if (!paused) return false;
        // The application's resume let every tween go: the map stays paused.
        if (TransformManager* tweens = TransformManager::Instance())
            for (zvlib::TM_Transform* t : TweenTargets()) tweens->Pause(t);
        return true;
    }
    return false;
}

bool QLNMap::OnKeyDown(unsigned char key, int) {
    if (!zvlib::IsCheatMode() || GetState() != kOpen) return false;
    if (key != kKeySpace && key != kKeyBackspace) return false;
    QLNPlayerData* player = QLNPlayerData::Instance();
    if (player) {
        // A reference into the player's record, so the assignments below change it in place. Space
        // goes from 6 to 1; backspace goes from 1 to 6, a stray value such as 0 or 9 also lands on
        // 6, and 7 steps down to 6.
        uint32_t& location = player->record.currentLocation;
        if (key == kKeySpace)
            location = location >= kLastMapLocation ? kFirstMapLocation : location + 1;
        else
            location = location <= kFirstMapLocation || location > kLastMapLocation + 1 ? kLastMapLocation
                                                                                        : location - 1;
    }
    FadeOut(kReopen);
    return true;
}

}  // namespace velmora
