/*
 * Moves a particle ball along one stretch of the flow at a time and feeds its place, alpha and
 * colour to a particle script. A prototype is read from a table and CopyOf makes the balls in
 * flight, each with its own particle system and transform. Start builds the particles and places
 * the ball, FollowSpline hands the move to the tween manager, and OnMoveDone reports the arrival.
 * The tween only changes spec; Update carries that to the script and decides when the ball is
 * finished.
 */
#include "game/magic/JournalMagicBall.h"

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TLuaTable.h"
#include "game/magic/MagicSides.h"
#include "game/magic/MagicTweens.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using namespace VO50;

namespace {

// The table ends at the first entry that reads (0, 0, 0, 0); a table of a
// thousand colours is no ball's.
constexpr int kMaxColours = 256;

// The same value is the default for a key that is absent, so a gap ends the table too: with
// color_0, color_1 and color_3 given, only two colours are read. Opaque black (0, 0, 0, 1) does
// not end it.
bool IsEnd(const TColor& c) {
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f;
}

}  // namespace

JournalMagicBall::JournalMagicBall() {
    transform = std::make_unique<zvlib::TM_Transform2D>(&spec);
}

JournalMagicBall::JournalMagicBall(const TLuaTable& table) : JournalMagicBall() {
    splineMoveTime = zvlib::TruncateOrZero(table.GetNumber("splinemovetime", 0));
    if (std::unique_ptr<TLuaTable> list{table.GetTable("color")}) {
        for (int i = 0; i < kMaxColours; ++i) {
            const TColor c = list->GetColor(str::Format("color_%d", i).CStr(), TColor(0, 0, 0, 0));
            if (IsEnd(c)) break;
            colours.push_back(c);
        }
    }
    if (colours.size() <= kNoColour)
        WriteLog(
            str::Format("JournalMagicBall: the color table gives %d colours of the six a ball needs; the "
                        "missing ones are white.",
                        int(colours.size())));
    // This comes after the colours are read, because MakeParticles takes the neutral colour from
    // them.
    MakeParticles(table.GetString("particle", str()));
}

std::shared_ptr<JournalMagicBall> JournalMagicBall::CopyOf(const JournalMagicBall& prototype) {
    // The default constructor is private, which rules out make_shared here. It binds a new
    // transform to the new ball's own spec, so moving the copy leaves the prototype in place.
    std::shared_ptr<JournalMagicBall> ball(new JournalMagicBall());
    ball->splineMoveTime = prototype.splineMoveTime;
    ball->colours = prototype.colours;
    ball->tile = prototype.tile;
    ball->spline = prototype.spline;
    // The colours must be copied before this call, or the particles would start with white in
    // place of the table's neutral colour.
    ball->MakeParticles(prototype.particles->GetScript());
    return ball;
}

// The transform leaves the tween manager as it goes.
JournalMagicBall::~JournalMagicBall() = default;

void JournalMagicBall::MakeParticles(const str& script) {
    particles = std::make_shared<zvlib::ParticleSystem>(script, nullptr, true);
    particles->AddVector("dColor", 3);
    const TColor neutral = ColourAt(kNoColour);
    particles->SetVectorComponent("dColor", 0, neutral.r);
    particles->SetVectorComponent("dColor", 1, neutral.g);
    particles->SetVectorComponent("dColor", 2, neutral.b);
}

// Any index is accepted: with four colours read, 3 gives the last of them, while 4 and -1 give
// kNeutral.
TColor JournalMagicBall::ColourAt(int index) const {
    return index >= 0 && size_t(index) < colours.size() ? colours[size_t(index)] : kNeutral;
}

TVec2 JournalMagicBall::GetPosition() const {
    return TVec2(transform->GetX(), transform->GetY());
}

void JournalMagicBall::Start(TVec2 point) {
    particles->Build(true);
    // Update reads this number back; a ball with gActive at 0 and no particles yet would count as
    // finished on its first Update.
    particles->SetScriptNumber("gActive", 1);
    transform->SetX(point.x);
    transform->SetY(point.y);
}

void JournalMagicBall::FollowSpline(JournalCallback* record, MagicTilePtr onTile, MagicSplinePtr along) {
    if (along) {
        // The move is given as a difference, not a target, so the ball travels in a straight line
        // from where it stands: a flow from (100, 40) to (160, 40) gives (60, 0).
        const TVec2 way = along->FlowEnd() - along->FlowStart();
        if (zvlib::TransformManager* tweens = Tweens()) {
            auto* step = new zvlib::TM_Step();
            step->Add(new zvlib::TM_Move(uint32_t(splineMoveTime > 0 ? splineMoveTime : 0), false,
                                         TVec2(0, 0), way, 0, 0));
            tweens->Add(transform.get(), step, nullptr,
                        MemberTweenCallback<JournalMagicBall, &JournalMagicBall::OnMoveDone>(this));
        }
        // The side is read before along is moved into the member below, which leaves along empty.
        side = along->side;
    }
    tile = std::move(onTile);
    spline = std::move(along);
    callback = record;
}

void JournalMagicBall::OnMoveDone() {
    // The record is taken out before the call, because it may send the ball along the next
    // stretch; clearing the member afterwards would wipe the record that FollowSpline had just
    // stored.
    JournalCallback* record = callback;
    callback = nullptr;
    if (record) record->Call(0);
}

void JournalMagicBall::Update(int elapsedMs, const TDrawSpec& parent) {
    if (finished) return;
    particles->SetVectorComponent("dLocus", 0, spec.matrix.m[2][0]);
    particles->SetVectorComponent("dLocus", 1, spec.matrix.m[2][1]);
    // Only the alpha is combined with the parent's, for example 0.5 under 0.8 gives 0.4; the place
    // above is passed on without the parent's.
    particles->SetVectorComponent("dAlpha", 0, spec.alpha * parent.alpha);
    TLuaParticleSystem* system = particles->GetSystem().get();
    if (system) system->Update(elapsedMs);
    // The count is taken after the particles have advanced, so the ball finishes in the same
    // Update in which the last one dies. Without a system, gActive at 0 is enough.
    finished = particles->GetScriptNumber("gActive") == 0.0 && (!system || system->GetParticleCount() == 0);
}

void JournalMagicBall::StopEmitting() {
    // Particles already alive play on, and finished follows from a later Update.
    particles->SetScriptNumber("gActive", 0);
}

void JournalMagicBall::Explode() {
    // A ball without a tile bursts in the neutral colour. The colour is set before gExplode, since
    // the script turns to dColor once that number is 1.
    const TColor c = ColourAt(tile ? int(tile->colour) : int(kNoColour));
    particles->SetVectorComponent("dColor", 0, c.r);
    particles->SetVectorComponent("dColor", 1, c.g);
    particles->SetVectorComponent("dColor", 2, c.b);
    particles->SetScriptNumber("gExplode", 1);
}

}  // namespace velmora
