/*
 * Runs an altar puzzle where a click turns a wand to its next goal frame while its shadow copies
 * the frame and its 3D piece rises, turns and sinks. The stage governs it: kWaiting until three
 * holes are complete, kReady for clicks, kTurning while one wand moves, then kFinale. TakePress
 * starts a turn, UpdateTurn watches it, EndTurn settles it and CheckSolved compares the wands with
 * the required positions. StartFinale plays the glow pulses, and FinishFinale sends the pieces off
 * and fires the completion event. Wand, shadow, piece and required position share one index, so
 * their lists must stay aligned.
 */
#include "game/puzzles/FireAltarScene.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/FireAltarRules.h"
#include "game/puzzles/PuzzleParts.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/ModelInfo.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/visuals/TM_Transform3D.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

// Lua entry i lands at index i - 1, and an entry that is no number becomes 0 rather than being
// dropped, so later entries keep their positions. No table gives an empty list.
std::vector<int> ReadIntegers(const TLuaTable* table) {
    std::vector<int> out;
    if (!table) return out;
    const int n = table->Length();
    for (int i = 1; i <= n; ++i) out.push_back(TruncateFiniteToInt32(table->GetNumberAt(i, 0.0)));
    return out;
}

// {x, y, z}; missing numbers (or a missing table) 0.
TVec3 Vec3Of(const TLuaTable* table) {
    if (!table) return TVec3(0.0f, 0.0f, 0.0f);
    return TVec3(float(table->GetNumberAt(1, 0.0)), float(table->GetNumberAt(2, 0.0)),
                 float(table->GetNumberAt(3, 0.0)));
}

// Where a layer's picture is placed: its own spec under its parents'
// (the picture's sprite adds its own spec when drawn or hit-tested).
VO50::TDrawSpec Placement(const GameplayLayer& layer) {
    VO50::TDrawSpec r = layer.GetSpec();
    if (GameplayLayer* parent = layer.GetParent()) {
        VO50::TDrawSpec under;
        r.Compose(under, parent->GetWorldTransform());
        r = under;
    }
    return r;
}

// A wand or shadow still on one frame.
void Hold(GameplayLayer* layer, int frame) {
    if (layer && layer->GetAnimatedBitmap())
        layer->GetAnimatedBitmap()->SetFrameAnimation("once", frame, 0, false, nullptr);
}

}  // namespace

FireAltarScene::Piece FireAltarScene::MakePiece(const TLuaTable* table) {
    Piece piece;
    // Without a table the piece still gets an empty model, so Draw and the tweens can use every
    // piece without a null check.
    piece.model = table ? ModelInfo::FromTable(*table) : std::make_shared<ModelInfo>();
    // The transform holds the model's raw address. The model lives on the heap under a shared
    // pointer, so that address stays valid when the Piece is moved into mPieces.
    piece.transform = std::make_unique<TM_Transform3D>(piece.model.get());
    return piece;
}

FireAltarScene::FireAltarScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                               const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                               const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    auto integer = [&](const char* key) { return TruncateFiniteToInt32(script.GetGlobalNumber(key)); };
    mWandAnimationSpeed = integer("wandanimationspeed");
    mPieceMoveTime = integer("piecemovetime");
    mPieceRotateTime = integer("piecerotatetime");
    mFinalePieceMoveTime = integer("finalepiecemovetime");
    mFinaleGlowPulseTime = integer("finaleglowpulsetime");
    mPulseCount = integer("finalepulsecount");
    if (mPulseCount < 0 || mPulseCount > kMaxPulses) {
        VO50::WriteLog(str::Format("FireAltarScene %s: %d glow pulses; %d are played at most", mName.CStr(),
                                   int(mPulseCount), int(kMaxPulses)));
        // Each pulse queues two tween steps in StartFinale, so the clamp also bounds the length of
        // that sequence; a negative count becomes 0, which means a finale without pulses.
        mPulseCount = std::clamp<int32_t>(mPulseCount, 0, kMaxPulses);
    }
    mEventOnComplete = script.GetGlobalString("eventoncomplete");
    mFinaleSystem = MakeParticles(script.GetGlobalString("finaleparticles"), false);

    std::unique_ptr<TLuaTable> sounds(script.GetGlobalTable("clicksounds"));
    if (sounds) mClickSound = std::make_shared<SoundEffect>(*sounds);

    std::unique_ptr<TLuaTable> wandTable(script.GetGlobalTable("wands"));
    std::unique_ptr<TLuaTable> shadowTable(script.GetGlobalTable("shadows"));
    const std::vector<str> wandNames = ReadNames(wandTable.get());
    const std::vector<str> shadowNames = ReadNames(shadowTable.get());

    std::unique_ptr<TLuaTable> pieces(script.GetGlobalTable("pieces"));
    if (pieces)
        for (int n = 0;; ++n) {
            std::unique_ptr<TLuaTable> entry(pieces->GetTable(str::Format("model_%d", n)));
            // Pieces are numbered from model_0 without gaps: with model_0, model_1 and model_3
            // present, two are read and model_3 is ignored.
            if (!entry) break;
            mPieces.push_back(MakePiece(entry.get()));
        }
    std::unique_ptr<TLuaTable> glow(script.GetGlobalTable("finaleglowmodel"));
    mGlow = MakePiece(glow.get());
    // The glow stays invisible until the pulses of the finale raise its alpha.
    mGlow.transform->SetAlpha(0.0f);

    std::unique_ptr<TLuaTable> complete(script.GetGlobalTable("completestate"));
    mCompleteState = ReadIntegers(complete.get());
    std::unique_ptr<TLuaTable> goals(script.GetGlobalTable("wandframegoals"));
    mFrameGoals = ReadIntegers(goals.get());

    std::unique_ptr<TLuaTable> move(script.GetGlobalTable("piecemoveamount"));
    mPieceMove = Vec3Of(move.get());
    std::unique_ptr<TLuaTable> rotate(script.GetGlobalTable("piecerotateamount"));
    mPieceRotate = Vec3Of(rotate.get());
    std::unique_ptr<TLuaTable> finalMoves(script.GetGlobalTable("finalepiecemove"));
    if (finalMoves)
        for (int n = 0;; ++n) {
            std::unique_ptr<TLuaTable> entry(finalMoves->GetTable(str::Format("model_%d", n)));
            if (!entry) break;
            mFinalMoves.push_back(Vec3Of(entry.get()));
        }

    // Wand i, shadow i, piece i and required position i belong together: a
    // wand missing any of them is not played.
    const size_t count =
        std::min({wandNames.size(), shadowNames.size(), mPieces.size(), mCompleteState.size()});
    if (count != wandNames.size() || count != shadowNames.size() || count != mPieces.size() ||
        count != mCompleteState.size())
        VO50::WriteLog(
            str::Format("FireAltarScene %s: %d wands, %d shadows, %d pieces and %d required "
                        "positions; the first %d wands are played",
                        mName.CStr(), int(wandNames.size()), int(shadowNames.size()), int(mPieces.size()),
                        int(mCompleteState.size()), int(count)));
    for (size_t i = 0; i < count; ++i) {
        GameplayLayer* wand = FindLayer(wandNames[i]);
        if (!wand)
            VO50::WriteLog(
                str::Format("FireAltarScene %s: no wand layer %s", mName.CStr(), wandNames[i].CStr()));
        // A missing layer is stored as null, not skipped, so that index i still means the same
        // wand, shadow, piece and required position. Code that walks mWands or mShadows must
        // therefore expect null.
        mWands.push_back(wand);
        GameplayLayer* shadow = FindLayer(shadowNames[i]);
        if (!shadow)
            VO50::WriteLog(
                str::Format("FireAltarScene %s: no shadow layer %s", mName.CStr(), shadowNames[i].CStr()));
        mShadows.push_back(shadow);
    }
}

FireAltarScene::~FireAltarScene() = default;

// Gives -1 when there is no wand or no animation to read, which callers then look up among the
// goals like any other frame.
int FireAltarScene::GetWandFrame(size_t i) const {
    GameplayLayer* wand = GetWand(i);
    return wand && wand->GetAnimatedBitmap() ? wand->GetAnimatedBitmap()->GetShownFrame() : -1;
}

ModelInfo* FireAltarScene::GetPiece(size_t i) const {
    return i < mPieces.size() ? mPieces[i].model.get() : nullptr;
}

TM_Transform3D* FireAltarScene::GetPieceTransform(size_t i) const {
    return i < mPieces.size() ? mPieces[i].transform.get() : nullptr;
}

bool FireAltarScene::AreHolesFilled() const {
    for (const char* hole : {"obsidianhole", "topazhole", "fireopalhole"}) {
        GameplayArea* area = FindArea(hole);
        // A hole whose area is not in the scene counts as unfilled, so the altar then stays in
        // kWaiting unless the cheat key starts the finale.
        if (!area || !area->HasFlag(GameplayEntity::kComplete)) return false;
    }
    return true;
}

// Where wands overlap, the one listed first wins. An index returned here has a layer and an
// animated bitmap, which TakePress relies on when it uses both unchecked.
int FireAltarScene::FindWandAt(const TVec2& point) const {
    for (size_t i = 0; i < mWands.size(); ++i) {
        GameplayLayer* wand = mWands[i];
        if (!wand || !wand->GetAnimatedBitmap()) continue;
        if (wand->GetAnimatedBitmap()->GetSprite().HitTest(int(point.x), int(point.y), Placement(*wand), -1,
                                                           -1))
            return int(i);
    }
    return -1;
}

void FireAltarScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // Cleared on each update and set again only in kReady, so the pointer cursor goes away as soon
    // as a turn or the finale begins.
    mOverWand = false;
    UpdateParticles(mFinaleSystem.get(), dtMs);
    switch (mStage) {
        case kWaiting:
            if (isCurrent && inputAllowed && AreHolesFilled()) {
                mStage = kReady;
                // Runs once, on the change from kWaiting to kReady, so the skip timer does not
                // count the time spent filling the holes.
                BeginSkipTimer();
            }
            break;
        case kReady:
            if (isCurrent && inputAllowed) {
                const Settings* settings = Settings::Instance();
                if (settings && FindWandAt(TVec2(float(settings->mouseX), float(settings->mouseY))) >= 0)
                    mOverWand = true;
            }
            // A skip pressed during a turn is not acted on here: the turn plays to its end and
            // CheckSolved then starts the finale.
            if (mSkipPressed) StartFinale();
            break;
        case kTurning:
            UpdateTurn();
            break;
        case kFinale:
            EndSkipTimer();
            break;
    }
    UpdateSound(mClickSound, dtMs);
}

PuzzleScene::Press FireAltarScene::TakePress(const TVec2& point) {
    // The press is never reported as taken: the play screen still sees it.
    if (mStage != kReady) return Press::Refused();
    // Over a wand where the press is, not where the last frame saw the
    // pointer: a move and its press can come in one frame.
    const int i = FindWandAt(point);
    mOverWand = i >= 0;
    if (i < 0) return Press::Refused();
    const int frame = GetWandFrame(size_t(i));
    int goal = 0;
    // Asked before the sound, the script call and the stage change, so a refusal for lack of goals
    // leaves nothing to undo.
    if (!FireAltarRules::NextGoal(mFrameGoals, frame, goal)) return Press::Refused();
    TriggerSound(mClickSound);

    // Paired with GameplayEndAnimation in EndTurn. Each path out of kTurning has to go through
    // EndTurn, or the pair is left open.
    RunMainScript("GameplayStartAnimation();");
    mStage = kTurning;
    mCurrentWand = i;
    mGoalFrame = goal;
    // A turn that cannot play (no distance, or less than a millisecond a
    // frame) sets the wand on its goal; the next update ends the turn.
    const int32_t frameTime = FireAltarRules::FrameTime(mWandAnimationSpeed, frame, goal);
    if (frameTime == 0)
        Hold(mWands[size_t(i)], goal);
    else
        mWands[size_t(i)]->GetAnimatedBitmap()->SetFrameAnimation("once", frame, frameTime, false, nullptr);

    const Piece& piece = mPieces[size_t(i)];
    const TVec3 rest(0.0f, 0.0f, 0.0f);
    // Risen, the crystal is drawn at least a frame, however long the frame:
    // up and back down within one it would not be seen at all.
    auto* rise = new TM_Step();
    // The move takes its target first and its start second: the piece goes from rest to mPieceMove
    // here, and the sink below swaps the two. The three steps are chained on one sequence, so they
    // play one after another. The stage follows the wand's frames and not this sequence, so the
    // altar can take clicks again while the piece is still moving.
    rise->Add(new TM_Move(zvlib::MsOrZero(mPieceMoveTime), false, mPieceMove, rest));
    const int sequence = StartTween(piece.transform.get(), DrawnAtEnd(rise));
    auto* turn = new TM_Step();
    turn->Add(new TM_Rotate(zvlib::MsOrZero(mPieceRotateTime), false, mPieceRotate, rest));
    AppendTween(sequence, turn);
    auto* sink = new TM_Step();
    sink->Add(new TM_Move(zvlib::MsOrZero(mPieceMoveTime), false, rest, mPieceMove));
    AppendTween(sequence, sink);
    return Press::Taken(i, false);
}

// Polled once per update during a turn. It compares the shown frame with the goal, and until the
// turn is over it copies that frame to the shadow so the two move together.
void FireAltarScene::UpdateTurn() {
    if (mCurrentWand < 0) return;
    GameplayLayer* wand = mWands[size_t(mCurrentWand)];
    AnimatedBitmap* bitmap = wand->GetAnimatedBitmap().get();
    const int frame = bitmap->GetShownFrame();
    const int speed = bitmap->GetFrameSpeed();
    // The sign tells which side of the goal counts as past it. A long frame can jump over the
    // goal: going forwards to goal 10, frame 12 ends the turn as well as frame 10. With sign 0
    // IsGoalReached is false even on the goal, so IsAnimating has to end the turn.
    const int sign = speed > 0 ? 1 : (speed < 0 ? -1 : 0);
    // An animation that has stopped short of its goal (a goal past the
    // wand's last frame, or a wand set on its goal at once) ends the turn
    // too: the play screen must not wait for it for ever.
    if (FireAltarRules::IsGoalReached(frame, mGoalFrame, sign) || !bitmap->IsAnimating()) {
        EndTurn();
        CheckSolved();
        return;
    }
    Hold(mShadows[size_t(mCurrentWand)], frame);
}

// Does nothing outside a turn, so StartFinale can call it whatever the stage.
void FireAltarScene::EndTurn() {
    if (mStage != kTurning || mCurrentWand < 0) return;
    const size_t i = size_t(mCurrentWand);
    // The wand may have run past its goal. Setting it on the exact frame matters because
    // CheckSolved, SaveProgress and the next click look the frame up by equality.
    Hold(mWands[i], mGoalFrame);
    // Read back from the wand instead of using the goal, so the shadow matches the frame really
    // shown.
    Hold(mShadows[i], GetWandFrame(i));
    mStage = kReady;
    mCurrentWand = -1;
    RunMainScript("GameplayEndAnimation();");
}

// Called after EndTurn, when the wands rest. Required positions are indexes into the frame goals,
// not frames: with goals 0, 10, 20 a required 2 means the wand must stand on frame 20. A negative
// requirement can never be met.
void FireAltarScene::CheckSolved() {
    bool solved = true;
    for (size_t i = 0; i < mWands.size(); ++i) {
        // A wand on no goal (or without a layer) stands at the count of goals.
        const size_t at =
            mWands[i] ? FireAltarRules::GoalIndex(mFrameGoals, GetWandFrame(i)) : mFrameGoals.size();
        if (mCompleteState[i] < 0 || at != size_t(mCompleteState[i])) {
            solved = false;
            break;
        }
    }
    if (solved || mSkipPressed) StartFinale();
}

// Reached from a solved altar, a skip or the cheat key, and runs once because of the stage check.
// EndTurn must come before the stage changes, since it acts only in kTurning.
void FireAltarScene::StartFinale() {
    if (mStage == kFinale) return;
    // A turn cut short by the finale still ends, so the play screen's wait
    // for it ends with it.
    EndTurn();
    int sequence = 0;
    if (mPulseCount > 0) {
        // The configured time is spent on each half of a pulse, the rise and the fall. Three
        // pulses at 400 ms queue six steps and last 2400 ms.
        const uint32_t half = zvlib::MsOrZero(mFinaleGlowPulseTime);
        StopTweens(mGlow.transform.get());
        sequence = StartTween(mGlow.transform.get(), AlphaStep(half, 1.0f, 0.0f),
                              new TM_CallBack{this, &FireAltarScene::OnPulsesDone});
        AppendTween(sequence, AlphaStep(half, 0.0f, 1.0f));
        // Starts at 1 because the first pulse is already queued above.
        for (int32_t p = 1; p < mPulseCount; ++p) {
            AppendTween(sequence, AlphaStep(half, 1.0f, 0.0f));
            AppendTween(sequence, AlphaStep(half, 0.0f, 1.0f));
        }
    }
    mStage = kFinale;
    // Opens a second animation wait, separate from that of a turn; FinishFinale closes it.
    RunMainScript("GameplayStartAnimation();");
    if (mFinaleSystem) {
        mFinaleSystem->Build(true);
        SetEmitting(mFinaleSystem.get(), true);
    }
    ReportPuzzleScreenExit();
    mComplete = true;
    // Kept in the wands' own saved flags: the finished altar comes back
    // finished.
    for (GameplayLayer* wand : mWands)
        if (wand) wand->SetFlags(wand->GetFlags() | GameplayEntity::kComplete);
    // Without pulses (or without a tween to play them) nothing would call
    // the second half: it runs at once.
    if (sequence == 0) FinishFinale();
}

bool FireAltarScene::LoadState(const uint8_t* bytes, size_t size, size_t& used) {
    if (!PuzzleScene::LoadState(bytes, size, used)) return false;
    // Starts false for an altar without wands, which would otherwise pass the loop below and come
    // back as finished.
    bool finished = !mWands.empty();
    for (GameplayLayer* wand : mWands)
        finished = finished && wand && wand->HasFlag(GameplayEntity::kComplete);
    if (finished) RestoreFinished();
    return true;
}

// Writes one byte per wand, its position among the goals: with goals 0, 10, 20 a wand on frame 20
// is saved as 2. A wand in mid-turn is saved at the goal it is heading for, as its present frame
// may be no goal at all. kNoGoal stands for a missing wand, a frame on no goal or a position too
// large to store.
void FireAltarScene::SaveProgress(std::vector<uint8_t>& out) const {
    for (size_t i = 0; i < mWands.size(); ++i) {
        const int frame = int(i) == mCurrentWand ? mGoalFrame : GetWandFrame(i);
        const size_t at = FireAltarRules::GoalIndex(mFrameGoals, frame);
        out.push_back(mWands[i] && at < mFrameGoals.size() && at < kNoGoal ? uint8_t(at) : kNoGoal);
    }
}

void FireAltarScene::LoadProgress(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < mWands.size() && i < size; ++i) {
        // A byte that names no goal leaves that wand and its shadow as they are, as does saved
        // data shorter than the list of wands.
        if (!mWands[i] || bytes[i] >= mFrameGoals.size()) continue;
        const int frame = mFrameGoals[bytes[i]];
        Hold(mWands[i], frame);
        Hold(mShadows[i], frame);
    }
}

// Sets the end state directly, without tweens, sounds, script calls or the completion event, so
// coming back does not replay the finale. The wands go to their required positions even if the
// finale had been started by a skip with the wands elsewhere.
void FireAltarScene::RestoreFinished() {
    for (size_t i = 0; i < mWands.size(); ++i) {
        const int goal = mCompleteState[i];
        if (goal < 0 || size_t(goal) >= mFrameGoals.size()) continue;
        Hold(mWands[i], mFrameGoals[size_t(goal)]);
        Hold(mShadows[i], mFrameGoals[size_t(goal)]);
    }
    // Transparent pieces match the end of the fade in FinishFinale.
    for (const Piece& piece : mPieces) piece.transform->SetAlpha(0.0f);
    mGlow.transform->SetAlpha(0.0f);
    mCurrentWand = -1;
    mStage = kFinale;
    mComplete = true;
}

// A static bridge: the callback carries a plain function and an owner pointer, which must be the
// scene that StartFinale passed.
void FireAltarScene::OnPulsesDone(void* owner, TM_Transform*, int) {
    static_cast<FireAltarScene*>(owner)->FinishFinale();
}

// The second half of the finale, run by the pulse callback or directly by StartFinale when no
// sequence was started.
void FireAltarScene::FinishFinale() {
    const uint32_t flight = zvlib::MsOrZero(mFinalePieceMoveTime);
    // Moves and pieces are paired by index up to the shorter list; a piece without a move entry
    // neither flies nor fades.
    for (size_t k = 0; k < mFinalMoves.size() && k < mPieces.size(); ++k) {
        auto* step = new TM_Step();
        step->Add(new TM_Move(flight, false, mFinalMoves[k], TVec3(0.0f, 0.0f, 0.0f)));
        // Put in the same step as the move and given the same time, so the piece fades out while
        // it flies. The fade starts from whatever alpha the piece has at that moment.
        step->Add(new TM_Alpha(flight, 0, 0.0f, kCurrentValue, 3));
        StartTween(mPieces[k].transform.get(), step);
    }
    RunMainScript("GameplayEndAnimation();");
    // Fired as soon as the flights are started, without waiting for the pieces to arrive.
    ActivateGameplayEvent(mEventOnComplete);
    SetEmitting(mFinaleSystem.get(), false);
}

bool FireAltarScene::OnKeyDown(int key, int) {
    if (!IsCheatKey(key)) return false;
    // Once in the finale the key does nothing more: a second finale would
    // wait for an end that never comes.
    if (mStage != kFinale) StartFinale();
    // The cheat key counts as handled even when it has no effect. It works in every stage before
    // the finale, including kWaiting with the holes still empty.
    return true;
}

// Draws from back to front: the scene, the pieces, the glow, the particles, then the wands. The
// wands are disabled at the start and enabled at the end, so a return between the two loops would
// leave them disabled.
void FireAltarScene::Draw(const VO50::TDrawSpec& spec) {
    // The wands lie above the 3D pieces: they are left out of the scene's
    // own pass and drawn last.
    for (GameplayLayer* wand : mWands)
        if (wand) wand->Disable(false, nullptr);
    GameplayScene::Draw(spec);
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (renderer) {
        const bool was2d = renderer->IsIn2d();
        // The 3D pass cannot run inside the 2D one, so 2D is closed first and reopened afterwards
        // only if it had been open, leaving the renderer as the caller had it.
        if (was2d) renderer->End2d();
        if (renderer->Begin3d()) {
            for (const Piece& piece : mPieces) piece.model->Apply();
            mGlow.model->Apply();
            renderer->End3d();
        }
        if (was2d) renderer->Begin2d();
    }
    DrawParticles(mFinaleSystem.get());
    for (GameplayLayer* wand : mWands)
        if (wand) {
            wand->Enable(false, nullptr);
            wand->Draw(spec);
        }
}

void FireAltarScene::Pause(bool withSounds) {
    for (const Piece& piece : mPieces) PauseTweens(piece.transform.get());
    // The glow's tweens carry the callback that finishes the finale, so they have to be held along
    // with the pieces.
    PauseTweens(mGlow.transform.get());
    PauseSound(mClickSound);
    GameplayScene::Pause(withSounds);
}

// Mirrors Pause: whatever is held there must be released here, or a turn's piece or the finale
// would stay frozen.
void FireAltarScene::Resume(bool withSounds) {
    for (const Piece& piece : mPieces) ResumeTweens(piece.transform.get());
    ResumeTweens(mGlow.transform.get());
    ResumeSound(mClickSound);
    GameplayScene::Resume(withSounds);
}

// Uses the flag last set by Update or TakePress and does no hit test of its own.
const str& FireAltarScene::GetCursorName() const {
    return mOverWand ? mCursorPointer : DefaultCursor();
}

}  // namespace velmora
