/*
 * Shows one magic as particle effects in two phases: held at the pointer, then flying from its
 * strip position to a target. Equip builds the held effects, and Use starts the trails and queues
 * a two-step move with the transform manager. When that move is done, OnFlightDone calls Unequip
 * to stop emission and then fires the caller's callback. Whether mFlight has an engine system is
 * the shared sign of flight: Draw uses it to choose between the pointer's placement and the
 * flight's.
 */
#include "game/play/QLNMagicInventory.h"

#include <algorithm>

#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TLuaTable.h"
#include "game/base/MagicType.h"
#include "lib/audio/AudioChannel.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using VO50::TLuaTable;
using zvlib::ParticleSystem;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;

namespace {

// Entry i fills mFlightScripts[i], which is later read by magic index, so this order has to match
// the indices MagicNameToIndex returns.
const char* const kFlightKeys[5] = {"particleshudearth", "particleshudair", "particleshudwater",
                                    "particleshudfire", "particleshudaether"};

// Makes a trail that is not yet built; its dLocus vector later carries the flight position.
std::shared_ptr<ParticleSystem> Trail(const str& script) {
    auto system = std::make_shared<ParticleSystem>(script, nullptr, false);
    system->AddVector("dLocus", 2);
    return system;
}

// Lets the engine system go once the effect has stopped emitting and its
// last particle is gone (a frame that happens to make none keeps it).
void Advance(const std::shared_ptr<ParticleSystem>& p, uint32_t elapsedMs) {
    const auto system = p ? p->GetSystem() : nullptr;
    if (!system) return;
    // The cap keeps an elapsed time above the int range from turning negative in the cast.
    system->Update(int(std::min<uint32_t>(elapsedMs, 0x7fffffff)));
    if (system->GetParticleCount() == 0 && p->GetScriptNumber("gActive") == 0.0) p->ReleaseSystem();
}

bool HasSystem(const std::shared_ptr<ParticleSystem>& p) {
    return p && p->GetSystem();
}

}  // namespace

QLNMagicInventory::QLNMagicInventory(const TLuaTable& magicInfo, const TLuaTable& own)
    : GameplayInventory(own) {
    mHeld[0] = std::make_shared<ParticleSystem>(magicInfo.GetString("particles", str()), nullptr, false);
    mHeld[1] = std::make_shared<ParticleSystem>(magicInfo.GetString("particles2", str()), nullptr, false);
    mHeld[2] = std::make_shared<ParticleSystem>(magicInfo.GetString("particles3", str()), nullptr, false);
    // Only a placeholder, so that mFlight is never null: StartFlightParticles replaces it with the
    // trail of this magic.
    mFlight = Trail(str());
    mFlightGeneric = Trail(magicInfo.GetString("particleshudgeneric", str()));
    for (size_t i = 0; i < mFlightScripts.size(); ++i)
        mFlightScripts[i] = magicInfo.GetString(kFlightKeys[i], str());
    mFlightTransform = std::make_unique<zvlib::TM_Transform2D>(&mFlightSpec);
    mSoundFadeTime = zvlib::TruncateFiniteToInt32(magicInfo.GetNumber("soundfadetime", 0.0));
    // Only the first two held effects take a colour, which is why SetParticleColor loops over two
    // of the three.
    mHeld[0]->AddVector("dParColor", 3);
    mHeld[1]->AddVector("dParColor", 3);
    const int index = MagicNameToIndex(mName);
    // Names outside the known range become kMagicNone, which StartFlightParticles tests before it
    // indexes the script array.
    mMagicIndex = uint8_t(index >= 0 && index < kMagicCount ? index : kMagicNone);
    const str held = own.GetString("soundmagicheld", str());
    if (held.IsNotEmpty())
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance()) mHeldSound = audio->Load(held);
    const VO50::TColor color = own.GetColor("color", VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
    SetParticleColor(color.r, color.g, color.b);
}

QLNMagicInventory::~QLNMagicInventory() {
    if (mHeldSound)
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance()) audio->Release(mHeldSound);
    // A flight still under way holds both the transform's address and this object as callback
    // data, so it must be removed before either goes away.
    if (TransformManager* m = TransformManager::Instance()) m->RemoveTarget(mFlightTransform.get());
}

void QLNMagicInventory::SetParticleColor(float r, float g, float b) {
    for (int i = 0; i < 2; ++i) {
        mHeld[size_t(i)]->SetVectorComponent("dParColor", 0, r);
        mHeld[size_t(i)]->SetVectorComponent("dParColor", 1, g);
        mHeld[size_t(i)]->SetVectorComponent("dParColor", 2, b);
    }
}

// Stays true after landing until the last trail particle is gone, because only then does Advance
// release the system. A magic without a trail never counts as flying.
bool QLNMagicInventory::IsFlying() const {
    return HasSystem(mFlight);
}

void QLNMagicInventory::Update(uint32_t elapsedMs) {
    // Without settings the held effect stays where it was last placed.
    if (const zvlib::Settings* settings = zvlib::Settings::Instance()) {
        mHeldSpec.matrix.m[2][0] = float(settings->mouseX);
        mHeldSpec.matrix.m[2][1] = float(settings->mouseY);
    }
    GameplayInventory::Update(elapsedMs);
}

void QLNMagicInventory::UpdateParticles(uint32_t elapsedMs) {
    for (const auto& p : mHeld)
        if (const auto system = p->GetSystem())
            system->Update(int(std::min<uint32_t>(elapsedMs, 0x7fffffff)));
    // The position is set before the system advances, so this step already works from the current
    // point of the flight. Both trails share one transform and so stay together.
    for (const auto* trail : {&mFlight, &mFlightGeneric}) {
        if (!HasSystem(*trail)) continue;
        (*trail)->SetVectorComponent("dLocus", 0, mFlightTransform->GetX());
        (*trail)->SetVectorComponent("dLocus", 1, mFlightTransform->GetY());
        Advance(*trail, elapsedMs);
    }
}

// The passed placement is ignored. Trails are drawn with a default spec because dLocus already
// carries their position, while the held effects need a spec to place them: mFlightSpec in flight,
// else mHeldSpec.
void QLNMagicInventory::Draw(const TDrawSpec&) {
    const bool flying = HasSystem(mFlight);
    if (flying) {
        if (const auto system = mFlightGeneric->GetSystem()) system->Draw(TDrawSpec());
        mFlight->GetSystem()->Draw(TDrawSpec());
    }
    const TDrawSpec& at = flying ? mFlightSpec : mHeldSpec;
    for (const auto& p : mHeld)
        if (const auto system = p->GetSystem()) system->Draw(at);
}

void QLNMagicInventory::Equip() {
    if (mHeldSound)
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance())
            audio->Play(new zvlib::AudioChannel(true, nullptr, 0), mHeldSound);
    for (const auto& p : mHeld) {
        // Each effect is built before its gActive is set, as in StartFlightParticles.
        p->Build(true);
        p->SetScriptNumber("gActive", 1.0);
    }
    // Dropping leftover trails ends the flying state at once; otherwise Draw would keep the held
    // effects at the old flight position.
    mFlight->ReleaseSystem();
    mFlightGeneric->ReleaseSystem();
    // Held, its touch shape follows the pointer however the magic was left
    // (dropped, or used and read back with a saved location): else it could
    // never be cast on an area.
    SetFlags(uint8_t(GetFlags() | kFollowsPointer));
    GameplayInventory::Equip();
}

void QLNMagicInventory::Unequip(const zvlib::GameplayCallback*, bool) {
    if (mHeldSound)
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance()) audio->Stop(mHeldSound);
    // The systems are kept and only told to stop emitting, so particles in the air can die out;
    // UpdateParticles releases the trails afterwards.
    if (HasSystem(mFlight)) {
        mFlight->SetScriptNumber("gActive", 0.0);
        mFlightGeneric->SetScriptNumber("gActive", 0.0);
    }
    for (const auto& p : mHeld) p->SetScriptNumber("gActive", 0.0);
}

void QLNMagicInventory::StartFlightParticles() {
    mFlight->ReleaseSystem();
    mFlightGeneric->ReleaseSystem();
    // A name that is none of the five magics flies without a trail.
    if (mMagicIndex >= kMagicCount) return;
    // The script depends on the magic, so a new trail is made for each flight, while the generic
    // one is merely rebuilt.
    mFlight = Trail(mFlightScripts[mMagicIndex]);
    mFlight->Build(true);
    mFlight->SetScriptNumber("gActive", 1.0);
    mFlightGeneric->Build(true);
    mFlightGeneric->SetScriptNumber("gActive", 1.0);
}

// Marks the magic as used up and no longer held, then sends it to the target; the callback waits
// in mFlightCallback until the flight is done.
void QLNMagicInventory::Use(const zvlib::GameplayCallback* callback, const TVec2& target) {
    const TVec2 home = GetStripPosition();
    const TVec2 d(target.x - home.x, target.y - home.y);
    mFlightCallback = callback;
    mFlags = uint8_t((mFlags & ~kHeld) | kUsedUp);
    StartFlightParticles();
    TransformManager* m = TransformManager::Instance();
    // An earlier flight is withdrawn before the position is reset, so it cannot go on moving the
    // same transform.
    if (m) m->RemoveTarget(mFlightTransform.get());
    mFlightTransform->SetX(home.x);
    mFlightTransform->SetY(home.y);
    if (!m) return;
    TM_Step* across = new TM_Step;
    // The offsets of the two steps add up to d. With d = (300, -200) and a rise of r, the first
    // moves by (300, -r) and the second by (0, -200 + r). Each step lasts mTimeToUse.
    across->Add(new TM_Move(mTimeToUse, false, TVec2(0.0f, 0.0f), TVec2(d.x, -kFlightRise), 0, 0));
    const int id = m->Add(mFlightTransform.get(), across, nullptr,
                          new zvlib::TM_CallBack{this, &QLNMagicInventory::OnFlightDone});
    TM_Step* down = new TM_Step;
    down->Add(new TM_Move(mTimeToUse, false, TVec2(0.0f, 0.0f), TVec2(0.0f, d.y + kFlightRise), 0, 1));
    m->AppendStep(id, down);
}

void QLNMagicInventory::OnFlightDone(void* p, zvlib::TM_Transform*, int) {
    auto* self = static_cast<QLNMagicInventory*>(p);
    self->Unequip(nullptr, false);
    if (const zvlib::GameplayCallback* cb = self->mFlightCallback) {
        // Cleared before Fire, so a callback that calls Use again does not have its new callback
        // wiped out afterwards.
        self->mFlightCallback = nullptr;
        cb->Fire(0);
    }
}

void QLNMagicInventory::Pause() {
    // The flight, the base class and the held sound are each paused on their own; Resume has to
    // cover the same three.
    if (TransformManager* m = TransformManager::Instance()) m->Pause(mFlightTransform.get());
    GameplayInventory::Pause();
    if (mHeldSound)
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance()) audio->Pause(mHeldSound);
}

void QLNMagicInventory::Resume() {
    if (TransformManager* m = TransformManager::Instance()) m->Resume(mFlightTransform.get());
    GameplayInventory::Resume();
    if (mHeldSound)
        if (zvlib::AudioManager* audio = zvlib::AudioManager::Instance()) audio->Resume(mHeldSound);
}

}  // namespace velmora
