// The magic tab's flow: the check after every change of the board, the
// balls that run along the flowing stretches, the drain of a solved board
// and the finale flight home.
#include <algorithm>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TSprite.h"
#include "game/base/QLNPlayerData.h"
#include "game/journal/JournalMagicTab.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/JournalMagicPentagramGem.h"
#include "game/magic/MagicDelayedSounds.h"
#include "game/magic/MagicTweens.h"
#include "game/magic/QLNParticleAssignVelocity.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"

namespace velmora {

using VO50::TVec2;
using zvlib::TransformManager;

namespace {

MagicCell CellOf(const MagicTile& tile) {
    return {tile.column, tile.row};
}

}  // namespace

// A change of the board is settled in a fixed order: first the check, then its explosions, then
// the solved case, and last the new stretches for the spline controller. OnSolved, when it runs,
// has already set kSolved by the time the end of this method looks at the state, and that decides
// whether kept presses are dropped or handed on.
void JournalMagicTab::OnBoardChanged() {
    // A tile that comes to rest after the journal closed (its flight over)
    // finds the board put away: it must not wake the tab, whose frames
    // would go on behind the play screen and drive the tutorial button it
    // shares with the play screen's scrolls. The next opening makes a new
    // board.
    if (state == kNew) return;
    // The tutorial outlives a change of the board, while other states are worked out afresh.
    if (state != kTutorial) state = SettledState();
    const MagicFlow::CheckResult result = flow.CheckBoard(board, UnlockedMask());
    // Clearing comes before adding, or the explosions of this very check would be wiped with the
    // old ones.
    if (result.clearExplosions) explodeController.Clear();
    AddExplosions(result.explosions);
    if (result.solved) OnSolved();
    // When the goal stretches no longer hold, their views lose their callback, so a fade still
    // running on one does not carry the drain further.
    if (!flow.UpdateGoalSplines(board)) {
        for (const MagicSplinePtr& s : flow.goalSplines)
            if (const JournalSplinePtr view = ViewOf(nullptr, s)) view->callback = nullptr;
    }
    // The controller's list is refilled before a stretch is picked, so the pick is made from the
    // board as it is now.
    SetupSplines();
    splineController.PickSpline();
    // The presses kept while the turn that ended here ran undrawn go now,
    // as made once that turn had been drawn: each to the rune or colour it
    // was made on, a rune's turn counted from this one's end. A board
    // solved takes them no more.
    if (state == kSolved)
        keptPress.DropAll("the board is solved");
    else
        HandOnKeptPresses();
}

void JournalMagicTab::AddExplosions(const std::vector<MagicFlow::Explosion>& explosions) {
    for (const MagicFlow::Explosion& e : explosions) explodeController.Add(e.place, uint8_t(e.colour));
}

// The set indexes three arrays without a range check, so the caller must pass one that exists. It
// applies to explosions added afterwards, which is why StartFinaleFlight switches sets before it
// adds its own.
void JournalMagicTab::SetExplosionSet(int set) {
    explodeSystem->SetVectorComponent("dVelocity", 0, explosionVelocity[set]);
    explodeSystem->SetVectorComponent("dMinLife", 0, explosionMinLife[set]);
    explodeSystem->SetVectorComponent("dMaxLife", 0, explosionMaxLife[set]);
}

// For both systems the order is create, attach functions, build: the functions hang on the system
// object that CreateSystem makes, and GetSystem may still give null, in which case they are
// skipped.
void JournalMagicTab::BuildParticleSystems() {
    splineSystem->CreateSystem();
    if (splineSystem->GetSystem()) splineController.RegisterFunctions(*splineSystem->GetSystem());
    splineSystem->Build(false);
    explodeSystem->CreateSystem();
    if (const auto system = explodeSystem->GetSystem()) {
        system->AddDataMember("dLocus", explodeController.positionFunction.get());
        system->AddDataMember("dColor", explodeController.colorFunction.get());
    }
    explodeSystem->Build(false);
}

// The flow gets the highest usable colour index, not a count. With colours 0 and 1 unlocked and
// colour 3 being charged it gets 3, though 2 is locked; with none usable it gets 0.
void JournalMagicTab::SetupSplines() {
    int highest = 0;
    for (const auto& c : colours)
        if (!c->locked || int(c->index) == chargeColour) highest = std::max(highest, int(c->index));
    splineController.ClearSplines();
    // An empty board leaves the controller cleared, with no stretches from an earlier board.
    if (board.TileCount() == 0) return;
    splineController.AddSplines(flow.SetupSplines(board, highest));
}

// A pot is on when its colour exists and is unlocked or being charged. With five pots and four
// colours, of which 2 is locked and not charging, pots 0, 1 and 3 are on. All five are then told
// the count 3, which is why a second loop is needed: the total is known once the first has ended.
void JournalMagicTab::UpdateManaPots() {
    int count = 0;
    for (size_t i = 0; i < manaPotSystems.size(); ++i) {
        const bool off = i >= colours.size() || (colours[i]->locked && int(i) != chargeColour);
        manaPotSystems[i]->SetScriptNumber("gActive", off ? 0 : 1);
        if (!off) ++count;
    }
    for (size_t i = 0; i < manaPotSystems.size(); ++i) {
        manaPotSystems[i]->SetScriptNumber("gNumberOfSystems", count);
        // This undoes the pull towards the bottom bracket that StartCelebration sets. The targets
        // run parallel to the pots, so there must be at least as many.
        manaPotTargets[i]->target = QLNParticleAssignVelocity::kNoTarget;
    }
}

void JournalMagicTab::ManaPotsOff() {
    for (const auto& m : manaPotSystems) m->SetScriptNumber("gActive", 0);
}

// ---------------------------------------------------------------- balls

void JournalMagicTab::FollowSpline(const JournalBallPtr& ball, const MagicTilePtr& tile,
                                   const MagicSplinePtr& spline) {
    // The ball is handed the bare address of the record's callback, so the list must keep the
    // record alive while the ball moves. A new record is made for each stretch it takes.
    auto record = std::make_shared<BallCallback>(this, ball.get());
    ballCallbacks.push_back(record);
    ball->FollowSpline(&record->callback, tile, spline);
}

// Side 0 sends a ball in from the first start stretch, with no tile. Another side starts it on the
// tile in the cell, along the stretch on that side.
void JournalMagicTab::SpawnBall(MagicCell cell, int side) {
    if (selectedColour == kNoColourIndex || !ballPrototype) return;
    // Once the board is solved, closing or put away, no new ball may start, even when a ball still
    // running asks for a branch.
    if (state == kSolved || state == kFinale || state == kClosing || state == kNew) return;
    if (side == 0) {
        if (flow.startSplines.empty()) return;
        const MagicSplinePtr& first = flow.startSplines.front();
        JournalBallPtr ball = JournalMagicBall::CopyOf(*ballPrototype);
        ball->Start(first->FlowStart());
        balls.push_back(ball);
        FollowSpline(ball, nullptr, first);
        return;
    }
    const MagicTilePtr& tile = board.At(cell);
    if (!tile || !tile->Opens(side)) return;
    JournalBallPtr ball = JournalMagicBall::CopyOf(*ballPrototype);
    balls.push_back(ball);
    const MagicSplinePtr spline = tile->SplineOn(side);
    if (!spline) return;
    TVec2 at = tile->place;
    // In the start cell's bottom stretch the ball begins one stretch length back from the tile's
    // place. With the place at (100, 200) and a flow from (0, 40) to (0, 0), it starts at (100,
    // 240).
    if (cell == board.startCell && side == kSideBottom) {
        const TVec2 from = spline->FlowStart(), to = spline->FlowEnd();
        at = TVec2(at.x + from.x - to.x, at.y + from.y - to.y);
    }
    ball->Start(at);
    FollowSpline(ball, tile, spline);
}

// This picks a ball's next stretch when it reaches the end of one. With a tile and a reversed
// stretch it has come in from an edge to the centre; with a tile and a stretch not reversed it has
// gone out to an edge; without a tile it is on the start or goal stretches. Where no way on is
// found it stops emitting.
void JournalMagicTab::OnBallMoveDone(JournalMagicBall* moving) {
    JournalBallPtr ball;
    for (const JournalBallPtr& b : balls)
        if (b.get() == moving) ball = b;
    // A ball no longer in the list is ignored. The shared pointer taken above keeps a found one
    // valid even when SpawnBall grows the list further down.
    if (!ball) return;
    if (state != kIdle && state != kBusy && state != 2 && state != kTutorial) {
        ball->StopEmitting();
        return;
    }
    const MagicTilePtr tile = ball->tile;
    const MagicSplinePtr spline = ball->spline;
    if (tile && spline && spline->reversed) {
        // At the tile's centre: on along its other stretches.
        std::vector<MagicSplinePtr> others;
        for (const MagicSplinePtr& s : tile->splines)
            if (s != spline) others.push_back(s);
        // A tile with no stretch but the one the ball came by is a dead end.
        if (others.empty()) {
            ball->Explode();
            ball->StopEmitting();
            return;
        }
        // At a fork this ball takes the first of the other stretches and a new one the last.
        // Coming in by A on a tile with A, B and C, this ball goes on along B and the new one
        // along C.
        if (others.size() > 1) SpawnBall(CellOf(*tile), others.back()->side);
        FollowSpline(ball, tile, others.front());
        return;
    }
    if (tile && spline) {
        // At an edge: into the neighbour that way.
        const MagicCell next = CellOf(*tile).Toward(spline->side);
        const MagicTilePtr& neighbour = board.At(next);
        // With no tile in the next cell, the one way on is up out of the goal cell, onto the first
        // goal stretch.
        if (!neighbour) {
            if (next == board.goalCell.Toward(kSideTop) && !flow.goalSplines.empty())
                FollowSpline(ball, nullptr, flow.goalSplines.front());
            else
                ball->StopEmitting();
            return;
        }
        // A ball leaving through one side enters the neighbour by the opposite one: out at the top
        // means in at the bottom.
        const int back = OppositeSide(spline->side);
        if (!neighbour->Opens(back)) {
            ball->StopEmitting();
            return;
        }
        for (const MagicSplinePtr& s : neighbour->splines) {
            // The neighbour's stretch must be active and run inwards; otherwise the flow does not
            // pass here and neither may the ball.
            if (s->side == back && s->active && s->reversed) {
                FollowSpline(ball, neighbour, s);
                return;
            }
        }
        ball->StopEmitting();
        return;
    }
    // A stretch not in the list gives the list's size, so the index tests below also tell whether
    // the ball is on that list at all.
    const auto at = [&](const std::vector<MagicSplinePtr>& list) {
        return std::find(list.begin(), list.end(), spline) - list.begin();
    };
    if (const size_t i = size_t(at(flow.startSplines)); i < flow.startSplines.size()) {
        if (i + 1 < flow.startSplines.size()) {
            FollowSpline(ball, nullptr, flow.startSplines[i + 1]);
            return;
        }
        // After the last start stretch the ball enters the board through the bottom of the start
        // tile, if that is open and flowing inwards.
        const MagicTilePtr& start = board.At(board.startCell);
        if (start && start->Opens(kSideBottom)) {
            for (const MagicSplinePtr& s : start->splines) {
                if (s->side == kSideBottom && s->active && s->reversed) {
                    FollowSpline(ball, start, s);
                    return;
                }
            }
        }
        ball->StopEmitting();
        return;
    }
    // This one test covers both the last stretch and one not found. With three goal stretches,
    // index 2 gives 3 and not found gives 4, and neither is below 3.
    if (const size_t j = size_t(at(flow.goalSplines)); j + 1 < flow.goalSplines.size()) {
        FollowSpline(ball, nullptr, flow.goalSplines[j + 1]);
        return;
    }
    ball->StopEmitting();
}

// ---------------------------------------------------------------- the drain

void JournalMagicTab::OnSolved() {
    // The goal and gem stretches must be in the flow before StartCelebration, which asks it for
    // the first drains.
    flow.AddSolvedGoalSplines();
    // The pentagram's place is turned into the grid's coordinates, where the stretches lie. From
    // (300, 100), a gem centred at (0, -50) with a length modifier of 0.8 gets a stretch ending at
    // (300, 60).
    const TVec2 from(pentagramTransform->GetX() - gridTransform->GetX(),
                     pentagramTransform->GetY() - gridTransform->GetY());
    for (const auto& gem : pentagramGems) {
        if (!gem->active) continue;
        const TVec2 c = gem->GetCentre();
        flow.AddGemSpline(
            from, TVec2(from.x + c.x * gemSplineLengthModifier, from.y + c.y * gemSplineLengthModifier),
            gem->index);
    }
    board.present = false;
    puzzleSolved = true;
    if (QLNPlayerData* player = QLNPlayerData::Instance()) player->record.AddBoardCompleted();
    StartCelebration();
}

void JournalMagicTab::StartCelebration() {
    if (disableButtons) disableButtons->Call(0);
    // From here on SpawnBall makes no more balls, and those still running stop at the end of their
    // stretch.
    state = kSolved;
    const std::vector<MagicFlow::Drain> drains = flow.StartDrain(board);
    if (soundMagicBookGameWin) zvlib::AudioPlay(soundMagicBookGameWin);
    StartDelayed(drainSounds);
    RunDrains(drains);
    // Row 2 of the matrix holds the bracket's position. The pots stop and all get that same point
    // as target.
    const TVec2 pot(bracketBottomSprite->spec.matrix.m[2][0], bracketBottomSprite->spec.matrix.m[2][1]);
    for (size_t i = 0; i < manaPotSystems.size(); ++i) {
        manaPotSystems[i]->SetScriptNumber("gActive", 0);
        manaPotTargets[i]->target = pot;
    }
}

// A stretch on a tile has its view with that tile, and null means there is none. One without a
// tile gets its view on first request, kept by the stretch's address, so later calls reach the
// same view and the callback set on it.
JournalSplinePtr JournalMagicTab::ViewOf(const MagicTilePtr& tile, const MagicSplinePtr& spline) {
    if (!spline) return nullptr;
    if (tile) {
        for (const JournalTilePtr& t : tiles)
            if (t->model == tile) return t->SplineFor(spline);
        return nullptr;
    }
    JournalSplinePtr& view = ownSplines[spline.get()];
    if (!view) view = std::make_shared<JournalMagicTileSpline>(spline);
    return view;
}

// One round of the drain: each stretch fades for its own time, and when it is done OnSplineDone
// asks the flow what follows and comes back here. The chain ends when the flow returns no more
// drains.
void JournalMagicTab::RunDrains(const std::vector<MagicFlow::Drain>& drains) {
    for (const MagicFlow::Drain& d : drains) {
        const JournalSplinePtr view = ViewOf(d.tile, d.spline);
        auto record = std::make_shared<SplineCallback>(this, d.tile, d.spline);
        // The view gets a bare pointer to the record's callback, so the record has to be kept here
        // until the fade is over.
        splineCallbacks.push_back(record);
        if (!view) {
            // Nothing to fade: the stretch is done at once.
            record->callback.Call(0);
            continue;
        }
        // The callback is in place before the fade starts, so its end cannot go unreported.
        view->callback = &record->callback;
        view->FadeIn(d.durationMs);
    }
    if (!drains.empty()) splineController.PickSpline();
}

void JournalMagicTab::OnSplineDone(const MagicTilePtr& tile, const MagicSplinePtr& spline) {
    RunDrains(flow.OnSplineDone(board, tile, spline));
}

// ---------------------------------------------------------------- finale

void JournalMagicTab::FinaleParticlesOn() {
    // The loop stops at the first of three limits: gems owned, systems present and the 32 bits of
    // the mask. Three owned with five systems switches on 0 to 2 and sets the mask bits to 7.
    for (int i = 0; i < ownedCount && size_t(i) < finaleSystems.size() && i < 32; ++i) {
        finaleSystems[size_t(i)]->SetScriptNumber("gActive", 1);
        finaleEmitting |= 1u << i;
    }
}

void JournalMagicTab::FinaleParticlesOff() {
    for (const auto& f : finaleSystems) f->SetScriptNumber("gActive", 0);
    finaleEmitting = 0;
}

void JournalMagicTab::StartFinaleFlight() {
    // Kept presses are dropped even when the tab was not constructed and nothing else happens.
    keptPress.DropAll("the board is done with");
    if (!constructed) return;
    if (puzzleSolved && !forFun && soundChargedMagic) zvlib::AudioPlay(soundChargedMagic);
    FinaleParticlesOn();
    state = kFinale;
    pentagramAnimating = true;
    // Older tweens go first, or they would pull the pentagram about during its flight.
    RemovePentagramTweens();
    TransformManager* m = Tweens();
    // The journal closes journalCloseDelay before the flight ends; a delay
    // longer than the flight closes it as the flight starts.
    const int closeAfter = std::max(0, pentagramMoveTime - journalCloseDelay);
    if (m) {
        const uint32_t ms = zvlib::MsOrZero(pentagramMoveTime), delay = zvlib::MsOrZero(pentagramFlyDelay);
        // Scale, turn and moves share one step and one delay, so they run together and the
        // callback comes once for all of them.
        auto* step = new zvlib::TM_Step;
        step->Add(new zvlib::TM_Scale(ms, pentagramStartScale, zvlib::kCurrentValue, delay, 3));
        step->Add(new zvlib::TM_Rotate(ms, true, TargetRotation() + 2.0f, 0.0f, delay, 3));
        const TVec2 from(pentagramTransform->GetX(), pentagramTransform->GetY());
        // The moves are offsets that add up. This one covers the way from here to the start place.
        step->Add(new zvlib::TM_Move(ms, false, TVec2(0, 0),
                                     TVec2(pentagramStart.x - from.x, pentagramStart.y - from.y), delay, 3));
        // These two bend the path and cancel out by the end. Easing aside, an arcAmount of 100
        // gives -100 + 50 = -50 in y at half time and -100 + 100 = 0 at the end.
        step->Add(new zvlib::TM_Move(ms / 2, false, TVec2(0, 0), TVec2(0, -arcAmount), delay, 1));
        step->Add(new zvlib::TM_Move(ms, false, TVec2(0, 0), TVec2(0, arcAmount), delay, 1));
        m->Add(pentagramTransform.get(), step,
               MemberTweenCallback<JournalMagicTab, &JournalMagicTab::OnFinaleFlightDone>(this));
        auto* timer = new zvlib::TM_Step;
        // The end of this tween is what matters: it closes the journal. With a flight of 2000, a
        // close delay of 500 and a fly delay of 300, the journal closes at 1800 and the flight
        // ends at 2300.
        timer->Add(new zvlib::TM_Alpha(zvlib::MsOrZero(closeAfter), delay, 1.0f, 0.0f, 3));
        m->Add(closeTimerTransform.get(), timer,
               MemberTweenCallback<JournalMagicTab, &JournalMagicTab::CloseJournal>(this));
    }
    SetExplosionSet(1);
    const TVec2 pentagram(pentagramTransform->GetX() - gridTransform->GetX(),
                          pentagramTransform->GetY() - gridTransform->GetY());
    for (const auto& gem : pentagramGems) {
        if (!gem->active) continue;
        const TVec2 c = gem->GetCentre();
        explodeController.Add(TVec2(c.x + pentagram.x, c.y + pentagram.y), uint8_t(gem->index));
    }
    // Without a tween manager the whole finale happens at once, in the flight's order.
    // CloseJournal must come first, since OnFinaleFlightDone sets the final state kNew.
    if (!m) {
        CloseJournal();
        PentagramAt(pentagramStart, pentagramStartScale, pentagramTransform->GetAlpha());
        OnFinaleFlightDone();
    }
}

void JournalMagicTab::CloseJournal() {
    // The state changes before the script runs, so whatever the script reaches in the tab finds it
    // closing already.
    state = kClosing;
    zvlib::RunMainScript("JournalCloseButtonPressed( false );");
}

// The state kNew makes OnBoardChanged ignore tiles that come to rest later. The report to the
// journal goes last, when the tab is already put away.
void JournalMagicTab::OnFinaleFlightDone() {
    pentagramAnimating = false;
    state = kNew;
    pentagramTransform->SetAlpha(0.0f);
    FinaleParticlesOff();
    ReportDone();
}

}  // namespace velmora
