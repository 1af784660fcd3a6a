/*
 * Runs a puzzle in which stones are turned until their rotations match the solution of the current
 * cloud. Update compares the rotations each frame that input is allowed and hands a match, or a
 * pressed skip, to OnSolved, which starts a flight and the stones' flashes. The callback of the
 * last flash gathers the cloud and either activates the next one or completes the puzzle.
 * CloudRules holds the current index and the solving state, and that index also selects the entry
 * in mClouds, so both must list the clouds in the same order. Presses are refused while a cloud is
 * being solved.
 */
#include "game/puzzles/CloudGatheringScene.h"

#include <algorithm>

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleParts.h"
#include "game/puzzles/PuzzleTweens.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/Numbers.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

constexpr const char* kSource = "cloudgatheringscene";

VO50::TDrawSpec At(const TLuaTable& t, const char* x, const char* y, float alpha) {
    return VO50::TDrawSpec(TVec2(float(t.GetNumber(x, 0.0)), float(t.GetNumber(y, 0.0))), alpha, 1.0f, 0);
}

// An empty name clears the texture instead of being looked up.
void SetTexture(VO50::TSprite& sprite, const str& name) {
    sprite.SetTexture(name.IsEmpty() ? nullptr : VO50::TTexture::Get(name));
}

}  // namespace

CloudGatheringScene::CloudGatheringScene(const str& name, GameplayFactory& factory,
                                         const TLuaTable& sceneTable, const TLuaTable& entityInfo,
                                         const TLuaTable* playlistTable, const TLuaTable* sceneInfo,
                                         VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    // The flyer and sprites are made before any table is read: Update, Draw and LoadEntities use
    // them without a test, even when a missing table ends the constructor early.
    mFlyer = std::make_unique<TM_Transform2D>(&mFlyerSpec);
    mPillar = VO50::TSprite::Create(0);
    mAirStone.image = VO50::TSprite::Create(0);
    mAirStone.glow = VO50::TSprite::Create(0);

    std::unique_ptr<TLuaTable> puzzle(script.GetGlobalTable("cloudpuzzle"));
    if (!puzzle) {
        ReportMissing("Cannot find 'cloudpuzzle' table for CloudGatheringScene!", kSource, __LINE__);
        return;
    }
    mSoundClick = MakeSoundEffect(*puzzle, "soundtileclick");
    mSoundWind = MakeSoundEffect(*puzzle, "soundwind");
    mTrailSystem = MakeParticles(puzzle->GetString("particles", str()), true);
    mTrailGenericSystem = MakeParticles(puzzle->GetString("particlesgeneric", str()), true);
    mCompleteSystem = MakeParticles(puzzle->GetString("particlescomplete", str()), true);
    SetTrails(false);

    mOnCompleteEvent = puzzle->GetString("oncompleteevent", str());
    mFlyTime = TruncateFiniteToInt32(puzzle->GetNumber("flytime", 0.0));
    mArcAmount = float(puzzle->GetNumber("arcamount", 0.0));
    mStart = TVec2(float(puzzle->GetNumber("startposx", 0.0)), float(puzzle->GetNumber("startposy", 0.0)));

    // All four subtables are fetched before stones or clouds are built, so a missing one leaves
    // both lists empty rather than giving stones without clouds.
    std::unique_ptr<TLuaTable> pillar(puzzle->GetTable("pillar"));
    if (!pillar) {
        ReportMissing("Cannot find 'pillar' table for CloudGatheringScene!", kSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> air(puzzle->GetTable("airstone"));
    if (!air) {
        ReportMissing("Cannot find 'airstone' table for CloudGatheringScene!", kSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> stones(puzzle->GetTable("stones"));
    if (!stones) {
        ReportMissing("Cannot find 'stones' table for CloudGatheringScene!", kSource, __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> clouds(puzzle->GetTable("clouds"));
    if (!clouds) {
        ReportMissing("Cannot find 'clouds' table for CloudGatheringScene!", kSource, __LINE__);
        return;
    }

    mPillarName = pillar->GetString("image", str());
    mPillar->spec = At(*pillar, "x", "y", 1.0f);
    mAirStone.imageName = air->GetString("image", str());
    mAirStone.glowName = air->GetString("glow", str());
    mAirStone.image->spec = At(*air, "x", "y", 1.0f);
    mAirStone.glow->spec = At(*air, "glowoffsetx", "glowoffsety", 1.0f);
    AddPreloadImage(mPillarName);

    // Entries are numbered from 00 without gaps, and the first missing number ends the list: with
    // stone00, stone01 and stone03, only the first two are made. The clouds below are read the
    // same way.
    for (int i = 0;; ++i) {
        std::unique_ptr<TLuaTable> entry(stones->GetTable(str::Format("stone%02d", i)));
        if (!entry) break;
        mStones.push_back(std::make_unique<CloudStone>(*entry));
        AddPreloadImage(mStones.back()->GetImageName());
        AddPreloadImage(mStones.back()->GetGlowName());
    }
    for (int i = 0;; ++i) {
        std::unique_ptr<TLuaTable> entry(clouds->GetTable(str::Format("cloud%02d", i)));
        if (!entry) break;
        mClouds.push_back(std::make_unique<PuzzleCloud>(*entry));
        mClouds.back()->StartIdle();
        // Added in step with mClouds, so that the index from mRules.GetCurrent() means the same
        // cloud in both.
        mRules.AddCloud(mClouds.back()->GetSolution());
        AddPreloadImage(mClouds.back()->GetImageName());
        AddPreloadImage(mClouds.back()->GetSymbolsName());
    }
    if (!mClouds.empty()) mClouds.front()->SetActive(true);
}

CloudGatheringScene::~CloudGatheringScene() = default;

void CloudGatheringScene::SetTrails(double active) {
    SetEmitting(mTrailSystem.get(), active != 0.0);
    SetEmitting(mTrailGenericSystem.get(), active != 0.0);
}

TVec2 CloudGatheringScene::GetFlyerPosition() const {
    return TVec2(mFlyer->GetX(), mFlyer->GetY());
}

void CloudGatheringScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    // The presses taken in the frame's update are the ones kept for a stone
    // still turning.
    mTakingKeptPresses = true;
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    mTakingKeptPresses = false;
    mCurrent = isCurrent;
    // The particles advance before the early return below, so the completion effect goes on
    // playing after mComplete has stopped the rest of the update.
    if (isCurrent) {
        for (ParticleSystem* trail : {mTrailSystem.get(), mTrailGenericSystem.get()}) {
            SetLocus(trail, mFlyer->GetX(), mFlyer->GetY());
            UpdateParticles(trail, dtMs);
        }
        UpdateParticles(mCompleteSystem.get(), dtMs);
    }
    if (mComplete) EndSkipTimer();
    if (!inputAllowed || mComplete || !isCurrent) {
        // A scene that is no longer current forgets hover and press. When only the input is
        // blocked they stay as they were.
        if (!isCurrent && !mComplete) mHover = mPressed = false;
        return;
    }
    BeginSkipTimer();
    mHover = false;
    UpdateSound(mSoundClick, dtMs);
    UpdateSound(mSoundWind, dtMs);
    const Settings* settings = Settings::Instance();
    const TVec2 pointer = settings ? TVec2(float(settings->mouseX), float(settings->mouseY)) : TVec2(-1, -1);
    std::vector<int> rotations;
    // The loop does not stop at the stone under the pointer, because the comparison below needs
    // the rotation of every stone, in list order.
    for (const auto& stone : mStones) {
        if (stone->HitTest(pointer)) mHover = true;
        rotations.push_back(stone->GetRotation());
    }
    // Turns that have ended are dropped before the match is tested, so a match held back by a kept
    // press can count in the same frame in which its turn ends.
    mKeptTurns.erase(
        std::remove_if(mKeptTurns.begin(), mKeptTurns.end(), [&](size_t i) { return !mStones[i]->IsBusy(); }),
        mKeptTurns.end());
    std::vector<bool> mismatched;
    // A turn that a kept press began was made before the player saw the
    // stones match: until it ends they are not where the player left them.
    // Any other turn under way does not hold the match back.
    const bool match =
        CloudRules::MatchesSolution(rotations, mRules.CurrentSolution(), mismatched) && mKeptTurns.empty();
    // A pressed skip takes the same path as a match, whatever the stones show and even while a
    // kept turn is under way.
    if (match || mSkipPressed) return OnSolved();
    // A turn that was under way as the stones matched may end while they
    // flash: their glows must not take the flash whose end gathers the
    // cloud.
    if (mRules.IsSolving()) return;
    // Set from the comparison alone: a stone that fits is marked even while a kept turn still
    // holds back the match as a whole.
    for (size_t i = 0; i < mStones.size(); ++i) mStones[i]->SetMatched(!mismatched[i]);
}

void CloudGatheringScene::OnSolved() {
    // Update can come here again in later frames while the stones still match. The refusal then
    // keeps the flight, the sound and the event from starting a second time.
    if (!mRules.BeginSolving()) return;
    StartFlight();
    TriggerSound(mSoundWind);
    for (size_t i = 0; i < mStones.size(); ++i) {
        mStones[i]->SetMatched(false);
        // Only the last stone carries the callback, so the cloud is gathered once and not once per
        // stone: of five stones, the one at index 4 has it.
        const bool last = i + 1 == mStones.size();
        mStones[i]->Flash(last ? new TM_CallBack{this, &CloudGatheringScene::OnCloudDone} : nullptr);
    }
    // Events count from 1, so the cloud at index 0 fires number 1. This comes before the direct
    // OnCloudDone call below, which moves the current index on.
    ActivateGameplayEvent(CloudRules::CloudEventName(mOnCompleteEvent, int(mRules.GetCurrent()) + 1));
    // Without stones there is no flash to wait for.
    if (mStones.empty()) OnCloudDone(this, nullptr, 0);
}

void CloudGatheringScene::StartFlight() {
    mFlyer->SetX(mStart.x);
    mFlyer->SetY(mStart.y);
    mFlying = true;
    const size_t current = mRules.GetCurrent();
    const TVec2 target = current < mClouds.size() ? mClouds[current]->GetPosition() : mStart;
    // A negative time is raised to 0 before the cast, which would turn -1 into 4294967295.
    const uint32_t time = uint32_t(std::max(mFlyTime, 0));
    // The moves are given as offsets, not screen positions. From start (100, 300) to target (400,
    // 100) the first ends at (300, -200). The arc adds -mArcAmount and then +mArcAmount in y,
    // which cancel, so the three together still lead to the target.
    auto* step = new TM_Step();
    step->Add(
        new TM_Move(time, false, TVec2(0.0f, 0.0f), TVec2(target.x - mStart.x, target.y - mStart.y), 0, 3));
    step->Add(new TM_Move(time / 2, false, TVec2(0.0f, 0.0f), TVec2(0.0f, -mArcAmount), 0, 1));
    step->Add(new TM_Move(time, false, TVec2(0.0f, 0.0f), TVec2(0.0f, mArcAmount), 0, 1));
    // If no tween starts, its end is handled here at once. Otherwise mFlying would stay set, with
    // the busy cursor showing and TakePress being told of a flight that never ends.
    if (!StartTween(mFlyer.get(), step, new TM_CallBack{this, &CloudGatheringScene::OnFlightDone}))
        return OnFlightDone(this, nullptr, 0);
    SetTrails(1.0);
}

// Ends only the flight. Gathering the cloud hangs on the stones' flash, and nothing here ties the
// two ends to each other.
void CloudGatheringScene::OnFlightDone(void* self, TM_Transform*, int) {
    auto* scene = static_cast<CloudGatheringScene*>(self);
    scene->mFlying = false;
    scene->SetTrails(0.0);
}

void CloudGatheringScene::OnCloudDone(void* self, TM_Transform*, int) {
    auto* scene = static_cast<CloudGatheringScene*>(self);
    const size_t current = scene->mRules.GetCurrent();
    // The solved cloud is gathered before FinishCloud, after which the current index may name
    // another one.
    if (current < scene->mClouds.size()) {
        scene->mClouds[current]->Gather();
        scene->mClouds[current]->SetActive(false);
    }
    if (scene->mRules.FinishCloud(scene->mSkipPressed)) return scene->CompletePuzzle(true);
    // Relies on FinishCloud returning false only while another cloud is left, as the index is not
    // checked here.
    scene->mClouds[scene->mRules.GetCurrent()]->SetActive(true);
}

// Reached from the last cloud, from the cheat key and from loading a finished puzzle. mComplete is
// set before the event fires, so whatever the event calls already finds the puzzle complete.
// Without fireEvent the completion particles stay off too.
void CloudGatheringScene::CompletePuzzle(bool fireEvent) {
    ReportPuzzleScreenExit();
    mRules.Complete();
    mComplete = true;
    if (!fireEvent) return;
    SetEmitting(mCompleteSystem.get(), true);
    ActivateGameplayEvent("puzzlecomplete");
}

void CloudGatheringScene::Draw(const VO50::TDrawSpec& spec) {
    GameplayScene::Draw(spec);
    // Drawn from last to first, so where clouds overlap the one with the lower index lies on top.
    // Pillar, stones and particles then cover the clouds.
    for (auto it = mClouds.rbegin(); it != mClouds.rend(); ++it) (*it)->Draw();
    mPillar->Draw(spec, 0);
    for (const auto& stone : mStones) stone->Draw();
    DrawParticles(mTrailGenericSystem.get());
    DrawParticles(mTrailSystem.get());
    DrawParticles(mCompleteSystem.get());
}

// Where stones overlap, the first in the list wins. TakePress searches in the same order, so both
// settle on the same stone.
int CloudGatheringScene::TargetAt(const TVec2& point) {
    for (size_t i = 0; i < mStones.size(); ++i)
        if (mStones[i]->HitTest(point)) return int(i);
    return -1;
}

// Turns the stone under the point, keeps the press for later or refuses it. A refusal during
// solving comes before the click sound and before mPressed is set.
PuzzleScene::Press CloudGatheringScene::TakePress(const TVec2& point) {
    bool fading = false;
    for (const auto& cloud : mClouds) fading = fading || cloud->IsFading();
    // The whole solving is refused, not only the flight: a stone turned
    // while the stones flash would take the flash whose end gathers the
    // cloud.
    if (!mRules.MayTurnStones(fading, mFlying) || mComplete) return Press::Refused();
    // Held on a stone where the press is, not where the last frame saw the
    // pointer: a move and its press can come in one frame.
    if (TargetAt(point) >= 0) mPressed = true;
    for (size_t i = 0; i < mStones.size(); ++i) {
        CloudStone& stone = *mStones[i];
        if (!stone.HitTest(point)) continue;
        // Drawn at rest, the stone is turned once its turn is over.
        if (stone.IsBusy() && MayKeepFor(int(i))) return Press::Kept(int(i));
        // Sounds for a busy stone as well, although that press is then refused.
        TriggerSound(mSoundClick);
        if (stone.IsBusy()) return Press::Refused(true);
        stone.Turn();
        // Noted only when the turn is really under way; Update removes the index once the stone
        // rests.
        if (mTakingKeptPresses && stone.IsBusy()) mKeptTurns.push_back(i);
        return Press::Taken(int(i));
    }
    return Press::Refused();
}

bool CloudGatheringScene::OnMouseUp(const TVec2&) {
    // The point is ignored, since the pointer may have left the stone while the button was held.
    mPressed = false;
    return false;
}

bool CloudGatheringScene::OnKeyDown(int key, int) {
    if (!IsCheatKey(key) || mComplete || !mCurrent) return false;
    // Completes the whole puzzle, not just the active cloud, and bypasses OnSolved, so no event
    // for a single cloud fires here.
    CompletePuzzle(true);
    return true;
}

// The order of the tests sets the precedence: complete hides busy, and busy hides hover. The
// pressed cursor shows only while the pointer is also over a stone.
const str& CloudGatheringScene::GetCursorName() const {
    if (mComplete) return DefaultCursor();
    if (mFlying || mRules.IsSolving()) return mCursorBusy;
    if (!mHover) return DefaultCursor();
    return mPressed ? mCursorPressed : mCursorPointer;
}

void CloudGatheringScene::Pause(bool withSounds) {
    for (const auto& stone : mStones) stone->Pause();
    PauseSound(mSoundWind);
    GameplayScene::Pause(withSounds);
}

void CloudGatheringScene::Resume(bool withSounds) {
    for (const auto& stone : mStones) stone->Resume();
    ResumeSound(mSoundWind);
    GameplayScene::Resume(withSounds);
}

void CloudGatheringScene::LoadEntities() {
    SetTexture(*mPillar, mPillarName);
    for (const auto& cloud : mClouds) cloud->LoadTextures();
    for (const auto& stone : mStones) stone->LoadTextures();
    SetTexture(*mAirStone.image, mAirStone.imageName);
    SetTexture(*mAirStone.glow, mAirStone.glowName);
    GameplayScene::LoadEntities();
}

// Only the textures are let go. The sprites and the names remain, so LoadEntities can fill them
// again.
void CloudGatheringScene::UnloadEntities() {
    mPillar->SetTexture(nullptr);
    for (const auto& cloud : mClouds) cloud->UnloadTextures();
    for (const auto& stone : mStones) stone->UnloadTextures();
    mAirStone.image->SetTexture(nullptr);
    mAirStone.glow->SetTexture(nullptr);
    GameplayScene::UnloadEntities();
}

void CloudGatheringScene::SaveOwnState(std::vector<uint8_t>& blob) {
    // Exactly one byte, as GetOwnStateSize announces and LoadOwnState reads.
    blob.push_back(mRules.GetSavedIndex());
}

void CloudGatheringScene::LoadOwnState(const uint8_t* bytes) {
    const bool complete = mRules.Restore(bytes[0]);
    // Clouds before the restored index count as gathered: with index 2, those at 0 and 1 are.
    for (size_t i = 0; i < mRules.GetCurrent() && i < mClouds.size(); ++i) mClouds[i]->RestoreGathered();
    if (!complete) {
        mClouds[mRules.GetCurrent()]->SetActive(true);
        return;
    }
    // Finished before it was saved: complete again, without the event.
    CompletePuzzle(false);
}

// A busy stone still reports the rotation it is leaving, so 1 is added. The remainder wraps the
// last rotation round to 0.
void CloudGatheringScene::SaveProgress(std::vector<uint8_t>& out) const {
    for (const auto& stone : mStones)
        out.push_back(uint8_t((stone->GetRotation() + (stone->IsBusy() ? 1 : 0)) % CloudStone::kRotations));
}

// Surplus bytes are ignored. A stone with no byte, or with one outside the rotations, keeps the
// rotation it has.
void CloudGatheringScene::LoadProgress(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < mStones.size() && i < size; ++i)
        if (bytes[i] < CloudStone::kRotations) mStones[i]->RestoreRotation(bytes[i]);
}

}  // namespace velmora
