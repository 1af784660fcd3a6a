/*
 * Runs a clickable area of a scene: its highlight, its element particles and its completion
 * effects. The constructor reads two Lua tables and settles whether the area is magical, which
 * decides its sounds, tint and effects. From then on Update drives everything. It compares the
 * highlight bit with last frame's to start or stop the element particles, counts the completion
 * display down, and releases particle systems that have run dry. ShowComplete starts that display
 * and queues its callback, and AnswerCompletion fires the queue from Update, so a caller is not
 * answered inside its own call.
 */
#include "game/play/QLNGameplayArea.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using VO50::TLuaTable;
using zvlib::ParticleSystem;
using zvlib::TM_Alpha;
using zvlib::TM_Step;
using zvlib::TransformManager;

const VO50::TColor QLNGameplayArea::kPortalTint(1.0f, 0.61f, 0.23f, 1.0f);

namespace {

const char* const kMagicKeys[5] = {"magic_earth", "magic_air", "magic_water", "magic_fire", "magic_aether"};

// A system for a script; none for an empty name (it would show nothing).
std::shared_ptr<ParticleSystem> Effect(const str& script, bool standardVectors) {
    if (script.IsEmpty()) return nullptr;
    return std::make_shared<ParticleSystem>(script, nullptr, standardVectors);
}

}  // namespace

std::vector<TVec2> QLNGameplayArea::ParseOutline(const str& text) {
    const std::string s(text.CStr(), text.ByteLength());
    std::vector<TVec2> points;
    // Starts at 1 to pass over the first character. "x10,20,30,40," gives (10,20) and (30,40).
    // Without the last comma only (10,20) comes out: 30 is read, but its partner has no comma
    // after it, so the pair is dropped. Text of one character or none gives no points.
    size_t pos = 1;
    auto next = [&](float& out) {
        if (pos >= s.size()) return false;
        const size_t comma = s.find(',', pos);
        if (comma == std::string::npos) return false;
        out = std::strtof(s.substr(pos, comma - pos).c_str(), nullptr);
        pos = comma + 1;
        return true;
    };
    for (;;) {
        float x = 0.0f, y = 0.0f;
        if (!next(x) || !next(y)) break;
        points.emplace_back(x, y);
    }
    return points;
}

QLNGameplayArea::QLNGameplayArea(const TLuaTable& areaInfo, const TLuaTable& entry)
    : GameplayArea(entry, areaInfo) {
    mCompleteParticles1 = Effect(areaInfo.GetString("particlecomplete1", str()), true);
    mCompleteParticles2 = Effect(areaInfo.GetString("particlecomplete2", str()), true);
    // A negative time becomes 0, which ShowComplete treats as "answer at the next update".
    mCompleteTime = std::max(zvlib::TruncateFiniteToInt32(areaInfo.GetNumber("timecompletemax", 0.0)), 0);
    mPulseTime = zvlib::TruncateFiniteToInt32(areaInfo.GetNumber("timefade", 0.0));
    mPulseMax = float(areaInfo.GetNumber("fademax", 0.0));
    mCentre.SetComponentCount(2);
    mHalfSize.SetComponentCount(1);

    const str outline = entry.GetString("outlinepath", str());
    bool hasOutline = false;
    if (outline.IsNotEmpty()) {
        const std::vector<TVec2> points = ParseOutline(outline);
        if (points.empty())
            VO50::WriteLog(str::Format("Area %s: its outlinepath gives no point; no particles run along it",
                                       mName.CStr()));
        else
            mOutline.SetPoints(points);
        hasOutline = !points.empty();
    }

    std::unique_ptr<TLuaTable> sounds(areaInfo.GetTable("soundtable"));
    // Goes from aether down to earth and stops at the first key the area has an event for, even
    // when areaInfo lacks that table. An area with fire and air events but only a "magic_air"
    // table is therefore not magical.
    for (int i = 4; i >= 0; --i) {
        if (!HasEventFor(str(kMagicKeys[i]))) continue;
        // Only the first magic the area answers is looked at.
        if (std::unique_ptr<TLuaTable> magic{areaInfo.GetTable(kMagicKeys[i])}) {
            mHiliteSpec.color = magic->GetColor("elementcolor", VO50::TColor(0.0f, 0.0f, 0.0f, 0.0f));
            // Replaces the effect made from "particlecomplete1", and leaves none when the magic's
            // table names no script.
            mCompleteParticles1 = Effect(magic->GetString("complete1script", str()), true);
            if (sounds) LoadSounds(*sounds, str("magicalarea"));
            mIsMagical = true;
            if (hasOutline) {
                mElementParticles = Effect(magic->GetString("elementscript", str()), false);
                if (mElementParticles) {
                    mElementParticles->AddVector("dAlpha", 1);
                    mElementParticles->SetVectorComponent("dAlpha", 0, 1.0f);
                }
            }
        }
        break;
    }
    if (!mIsMagical && sounds) LoadSounds(*sounds, str(mIsPortal ? "portal" : "interactivearea"));
    // Set after the magic's colour, so a portal that is also magical still shows the portal tint.
    if (mIsPortal) mHiliteSpec.color = kPortalTint;
    // ShowComplete fills dSize with the half size before it builds the system.
    if (mCompleteParticles1) mCompleteParticles1->AddVector("dSize", 1);
    if (mCompleteParticles2) {
        mCompleteParticles2->AddVector("dSize", 1);
        mCompleteParticles2->Creators()["fNormalize"] = &zvlib::ParticleNormalize::Create;
    }
}

QLNGameplayArea::~QLNGameplayArea() {
    // The systems go before the outline they read.
    mElementParticles.reset();
    mCompleteParticles1.reset();
    mCompleteParticles2.reset();
}

// Loops the highlight between alpha 0 and mPulseMax, taking mPulseTime each way: with 800 ms and
// 0.5 it climbs to 0.5 and is back at 0 after 1600 ms. Setting kHighlighted here is also what
// makes the next Update start the element particles.
void QLNGameplayArea::StartMagicalPulse() {
    if (!mIsMagical || HasFlag(kComplete)) return;
    mFlags |= kHighlighted;
    // Marked as fading, so that the library does not fade it out again.
    mHiliteState = 1;
    mHiliteTransform.SetAlpha(0.0f);
    TransformManager* m = TransformManager::Instance();
    if (!m) return;
    // Activate and Unhighlight both come here, so the previous loop has to go before a new one is
    // added to the same transform.
    m->RemoveTarget(&mHiliteTransform);
    TM_Step* up = new TM_Step;
    up->Add(new TM_Alpha(zvlib::MsOrZero(mPulseTime), 0, mPulseMax, 0.0f, 0));
    const int id = m->Add(&mHiliteTransform, up);
    TM_Step* down = new TM_Step;
    down->Add(new TM_Alpha(zvlib::MsOrZero(mPulseTime), 0, 0.0f, mPulseMax, 0));
    m->AppendStep(id, down);
    m->SetLoop(id);
}

void QLNGameplayArea::Activate(bool fade, const zvlib::GameplayCallback* callback) {
    StartMagicalPulse();
    GameplayArea::Activate(fade, callback);
}

void QLNGameplayArea::Unhighlight(int value) {
    // The library clears the highlight bit, so it goes first. The other way round, the bit set by
    // the pulse would be lost and Update would stop the element particles.
    GameplayArea::Unhighlight(value);
    StartMagicalPulse();
}

void QLNGameplayArea::Deactivate(bool fade, const zvlib::GameplayCallback* callback) {
    // A running pulse holds mHiliteState at 1, so this passes it over.
    if (mHiliteState != 1 && HasFlag(kHighlighted)) HideHilite(false);
    GameplayLayer::Deactivate(fade, callback);
}

void QLNGameplayArea::Complete(bool fade, const zvlib::GameplayCallback* callback) {
    // Takes back the 1 set by StartMagicalPulse before the library's completion runs; otherwise
    // the highlight would count as already fading out.
    if (mIsMagical && HasFlag(kHighlighted) && !HasFlag(kComplete)) mHiliteState = 0;
    GameplayArea::Complete(fade, callback);
}

void QLNGameplayArea::StartElementParticles() {
    if (!mElementParticles) return;
    // A system still running from the last highlight only emits again: each
    // build would register its members once more.
    if (!mElementParticles->GetSystem()) {
        mElementParticles->CreateSystem();
        mElementParticles->GetSystem()->AddDataMember("dLocus", &mOutline);
        mElementParticles->Build(false);
    }
    mElementParticles->SetScriptNumber("gActive", 1.0);
}

// Only ends the emission. Particles in the air live out their time, and Update releases the system
// once none are left.
void QLNGameplayArea::StopElementParticles() {
    if (mElementParticles && mElementParticles->GetSystem())
        mElementParticles->SetScriptNumber("gActive", 0.0);
}

void QLNGameplayArea::AnswerCompletion() {
    // Cleared before the callbacks fire, since one of them may call ShowComplete and set it again.
    mCompleteAnswerDue = false;
    for (const auto& p : {mCompleteParticles1, mCompleteParticles2})
        if (p && p->GetSystem()) p->SetScriptNumber("gActive", 0.0);
    // Taken first: a waiter may show the completion again.
    std::vector<CompleteWaiter> due;
    due.swap(mCompleteWaiters);
    for (const CompleteWaiter& w : due)
        for (size_t i = 0; i < w.times; ++i) w.callback->Fire(0);
}

void QLNGameplayArea::Update(uint32_t dtMs) {
    GameplayArea::Update(dtMs);
    const bool highlighted = HasFlag(kHighlighted);
    if (highlighted != mWasHighlighted) {
        mWasHighlighted = highlighted;
        if (highlighted)
            StartElementParticles();
        else
            StopElementParticles();
    }
    if (mCompleteTimer != 0) {
        // Compared in 64 bits because a huge unsigned dtMs would turn negative as int32_t. With 20
        // ms left and frames of 16 ms, the first leaves 4 and the second ends the display.
        if (int64_t(dtMs) < int64_t(mCompleteTimer)) {
            mCompleteTimer -= int32_t(dtMs);
        } else {
            // Zeroed before answering, so that a callback which shows the completion again keeps
            // its new countdown.
            mCompleteTimer = 0;
            AnswerCompletion();
        }
    } else if (mCompleteAnswerDue) {
        AnswerCompletion();
    }
    const TVec2 centre = GetCenter();
    mCentre.values[0] = centre.x;
    mCentre.values[1] = centre.y;
    // Every area of every scene passes here each frame: no handles copied.
    for (zvlib::ParticleSystem* p :
         {mElementParticles.get(), mCompleteParticles1.get(), mCompleteParticles2.get()}) {
        const auto system = p ? p->GetSystem() : nullptr;
        if (!system) continue;
        system->Update(int(std::min<uint32_t>(dtMs, 0x7fffffff)));
        // Both conditions are needed: a system just started may have no particles yet, but its
        // gActive is still 1.
        if (system->GetParticleCount() == 0 && p->GetScriptNumber("gActive") == 0.0) p->ReleaseSystem();
    }
}

void QLNGameplayArea::ShowComplete(const zvlib::GameplayCallback* callback) {
    for (const auto& p : {mCompleteParticles1, mCompleteParticles2}) {
        if (!p) continue;
        // A system still running from an earlier show is used again, with its vectors set anew.
        if (!p->GetSystem()) p->CreateSystem();
        p->SetVectorComponent("dSize", 0, mHalfSize.values[0]);
        p->SetVectorComponent("dLocus", 0, mCentre.values[0]);
        p->SetVectorComponent("dLocus", 1, mCentre.values[1]);
        p->SetVectorComponent("dAlpha", 0, 1.0f);
        p->Build(true);
        p->SetScriptNumber("gActive", 1.0);
    }
    mCompleteTimer = mCompleteTime;
    // Without a callback the effects still play and nobody waits.
    if (callback) {
        auto known = std::find_if(mCompleteWaiters.begin(), mCompleteWaiters.end(),
                                  [&](const CompleteWaiter& w) { return w.callback == callback; });
        if (known != mCompleteWaiters.end())
            ++known->times;
        else
            mCompleteWaiters.push_back({callback, 1});
    }
    // With no display time nothing would ever count down to the end: it
    // comes at the next update.
    mCompleteAnswerDue = mCompleteTime == 0;
}

bool QLNGameplayArea::CreateCollisionMask() {
    const bool made = GameplayArea::CreateCollisionMask();
    if (made && HasFlag(kEnabled)) {
        const TVec2 centre = GetCenter();
        mCentre.values[0] = centre.x;
        mCentre.values[1] = centre.y;
        const float w = mMaskTexture ? float(mMaskTexture->GetWidth()) : 0.0f;
        const float h = mMaskTexture ? float(mMaskTexture->GetHeight()) : 0.0f;
        // Half the shorter side: a 120 by 80 mask gives 40, and no mask texture gives 0. Update
        // refreshes the centre each frame but not this value, so an area not enabled at this point
        // keeps its earlier size.
        mHalfSize.values[0] = 0.5f * std::min(w, h);
    }
    return made;
}

void QLNGameplayArea::Draw(const TDrawSpec& parentSpec) {
    // Drawn before the library's part, so the particles lie beneath it. An area without an image
    // draws none, though Update still advances them.
    if (mElementParticles && mImage.IsNotEmpty())
        if (const auto system = mElementParticles->GetSystem()) system->Draw(TDrawSpec());
    GameplayArea::Draw(parentSpec);
}

void QLNGameplayArea::PostDraw(const TDrawSpec& parentSpec) {
    for (const auto& p : {mCompleteParticles1, mCompleteParticles2})
        if (p)
            if (const auto system = p->GetSystem()) system->Draw(parentSpec);
}

}  // namespace velmora
