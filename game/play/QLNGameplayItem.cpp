/*
 * Builds a findable item from its table entry and stages its flight to the inventory. The
 * constructor picks the sub-table for the current difficulty and gives a magic stone two particle
 * systems made from one script. Found queues two steps on the item's transform, which run side by
 * side, and starts the particles. Each step ends in a static callback that gets the item back from
 * a bare pointer, so the item must live until both have fired or been removed. The first callback
 * clears flags and the last one hands over to FadeAway.
 */
#include "game/play/QLNGameplayItem.h"

#include <memory>

#include "core/render/TAnimatedSprite.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using VO50::TLuaTable;
using zvlib::TM_Alpha;
using zvlib::TM_CallBack;
using zvlib::TM_Move;
using zvlib::TM_Rotate;
using zvlib::TM_Scale;
using zvlib::TM_Step;
using zvlib::TransformManager;

namespace {

struct Stone {
    const char* name;
    const char* script;
};

const Stone kStones[] = {
    {"earthstone_1", "scripts/particles/magicflyearth.lua"},
    {"airstone_1", "scripts/particles/magicflyair.lua"},
    {"waterstone_1", "scripts/particles/magicflywater.lua"},
    {"firestone_1", "scripts/particles/magicflyfire.lua"},
    {"aetherstone_1", "scripts/particles/magicflyaether.lua"},
};

// The "dLocus" vector is added before CreateSystem, so it is already there when the system is
// built.
std::shared_ptr<zvlib::ParticleSystem> Flight(const str& script) {
    auto system = std::make_shared<zvlib::ParticleSystem>(script, nullptr, false);
    system->AddVector("dLocus", 2);
    system->CreateSystem();
    return system;
}

int Difficulty() {
    zvlib::Settings* settings = zvlib::Settings::Instance();
    return settings ? settings->GetDifficulty() : 1;
}

// The depth as the entity keeps it: truncated, as a 32-bit pattern.
uint32_t DepthOf(double v) {
    return uint32_t(zvlib::TruncateFiniteToInt32(v));
}

}  // namespace

str QLNGameplayItem::StoneScript(const str& name) {
    // The whole name must match: "earthstone_1" finds its script, while "earthstone_2" gives an
    // empty string and so an item without particles.
    for (const Stone& s : kStones)
        if (name == str(s.name)) return str(s.script);
    return str();
}

QLNGameplayItem::QLNGameplayItem(const TLuaTable& entry, const TLuaTable& itemInfo)
    : GameplayItem(entry, itemInfo) {
    const str stone = StoneScript(mName);
    if (stone.IsNotEmpty()) {
        mParticles = Flight(stone);
        mParticleSplash = Flight(stone);
    }
    std::unique_ptr<TLuaTable> data(entry.GetTableAt(double(Difficulty())));
    if (!data) {
        zvlib::ReportError(str::Format("No data table for item %s", mName.CStr()), "qlngameplayitem", 42,
                           true);
        // Without a sub-table the picture, place and depth stay as the base constructor left them;
        // a stone already has its particles by now.
        return;
    }
    mImage = data->GetString("image", str());
    mTransform->SetX(float(data->GetNumber("x", 0.0)));
    mTransform->SetY(float(data->GetNumber("y", 0.0)));
    mDepth = DepthOf(data->GetNumber("depth", 0.0));
}

QLNGameplayItem::~QLNGameplayItem() = default;

void QLNGameplayItem::Found(const zvlib::GameplayCallback* callback, zvlib::GameplayInventory* destination) {
    // Taking the rest as t - q keeps the two parts adding up to t whatever the division drops: t =
    // 1001 gives q = 250 and t - q = 751.
    const uint32_t t = mTimeToInventory, q = t / 4;
    const zvlib::TVec2 target =
        destination ? destination->GetTargetPoint() : zvlib::TVec2(mTransform->GetX(), mTransform->GetY());
    const zvlib::TVec2 d(target.x - mTransform->GetX(), target.y - mTransform->GetY());
    mFlags |= kHighlighted | kCollecting;
    Remember(callback);
    mDestination = destination;
    if (TransformManager* m = TransformManager::Instance()) {
        m->RemoveTarget(mTransform.get());
        TM_Step* fade = new TM_Step;
        fade->Add(new TM_Alpha(t - q, 0, 0.0f, 1.0f, 3));
        m->Add(mTransform.get(), fade, nullptr, new TM_CallBack{this, &QLNGameplayItem::OnFadedOut});
        TM_Step* flight = new TM_Step;
        flight->Add(new TM_Alpha(q, t - q, mFoundAlpha, 1.0f, 3));
        flight->Add(new TM_Scale(q, mFoundScale, zvlib::kCurrentValue, t - q, 0));
        flight->Add(new TM_Rotate(t, true, mRotateFound, zvlib::kCurrentValue, 0, 3));
        // The two moves add up, and their differing last arguments bend the path. With an arc of
        // 100 and d.y = 40 they contribute -100 and 140, so the item rises first and still ends 40
        // from its start.
        flight->Add(new TM_Move(t, false, zvlib::TVec2(0.0f, 0.0f), zvlib::TVec2(d.x, -mDistanceArc), 0, 0));
        flight->Add(
            new TM_Move(t, false, zvlib::TVec2(0.0f, 0.0f), zvlib::TVec2(0.0f, mDistanceArc + d.y), 0, 1));
        m->Add(mTransform.get(), flight, nullptr, new TM_CallBack{this, &QLNGameplayItem::OnArrived});
    }
    StartParticles();
}

void QLNGameplayItem::OnFadedOut(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<QLNGameplayItem*>(p);
    // kCollecting stays set: the second step is still flying the item.
    self->mFlags &= uint8_t(~(kHighlighted | kPlaced));
}

void QLNGameplayItem::OnArrived(void* p, zvlib::TM_Transform*, int) {
    static_cast<QLNGameplayItem*>(p)->FadeAway();
}

}  // namespace velmora
