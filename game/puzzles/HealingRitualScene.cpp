/*
 * Plays light patterns on glow layers and has the player repeat them by clicking. The constructor
 * fills the lists from a script table; Update then waits for the four magics, calls Begin, and
 * drives flashing, playback, glows and the step to the next pattern. TakePress passes clicks to
 * the current HealingRitualPattern, which calls back through RitualLayers to show, hide, sound and
 * hit-test layers by index. Flashing holds back playback, and a wrong click replays the same
 * pattern. After the last pattern Complete starts a closing flash, and once that is over Update
 * asks for the final event.
 */
#include "game/puzzles/HealingRitualScene.h"

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/render/TAnimatedSprite.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TScript.h"
#include "game/puzzles/PuzzleParts.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/SceneState.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/Numbers.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using namespace zvlib;
using VO50::TLuaTable;

namespace {

constexpr const char* kRitualSource = "healingritualscene";

}  // namespace

HealingRitualScene::HealingRitualScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                                       const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                                       const TLuaTable* sceneInfo, VO50::TScript& script)
    : PuzzleScene(name, factory, sceneTable, entityInfo, playlistTable, sceneInfo, script) {
    // The tables are read in a fixed order and a missing one ends the constructor, so the lists
    // read after it stay empty: without patterns, for instance, no beams, sparks or sounds are
    // loaded either.
    std::unique_ptr<TLuaTable> puzzle(script.GetGlobalTable("healingritualpuzzle"));
    if (!puzzle) {
        ReportMissing("Cannot find 'healingritualpuzzle' table for HealingRitualScene!", kRitualSource,
                      __LINE__);
        return;
    }
    std::unique_ptr<TLuaTable> layers(puzzle->GetTable("layers"));
    if (!layers) {
        ReportMissing("Cannot find 'layers' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    for (const str& layerName : ReadNames(layers.get())) {
        GameplayLayer* layer = FindLayer(layerName);
        if (!layer)
            VO50::WriteLog(
                str::Format("HealingRitualScene %s: no glow layer %s", mName.CStr(), layerName.CStr()));
        // Hidden until the ritual shows them.
        if (layer) layer->Disable(false, nullptr);
        // A layer that isn't found still takes its slot as null, because patterns, sounds and
        // sparks refer to layers by position; dropping it would shift the later ones.
        mLayers.push_back(layer);
    }

    std::unique_ptr<TLuaTable> areas(puzzle->GetTable("areas"));
    if (!areas) {
        ReportMissing("Cannot find 'areas' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    for (const str& areaName : ReadNames(areas.get()))
        if (GameplayArea* area = FindArea(areaName)) mAreas.push_back(area);

    std::unique_ptr<TLuaTable> patterns(puzzle->GetTable("patterns"));
    if (!patterns) {
        ReportMissing("Cannot find 'patterns' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    const int patternCount = patterns->Length();
    for (int p = 1; p <= patternCount; ++p) {
        std::unique_ptr<TLuaTable> entry(patterns->GetTableAt(p));
        std::vector<int> indices;
        const int n = entry ? entry->Length() : 0;
        for (int k = 1; k <= n; ++k) {
            // Entries are read from 1 as Lua counts, but the numbers in them count layers from 0;
            // the default of -1 fails the range check below.
            const int index = TruncateFiniteToInt32(entry->GetNumberAt(k, -1.0));
            // An entry that names no layer could never be clicked: the
            // pattern would hold the ritual for ever.
            if (index < 0 || size_t(index) >= mLayers.size() || !mLayers[size_t(index)]) {
                VO50::WriteLog(
                    str::Format("HealingRitualScene %s: pattern %d names no glow layer at entry %d; "
                                "the entry is left out",
                                mName.CStr(), p, k));
                continue;
            }
            indices.push_back(index);
        }
        // Pushed even when no index was kept, so the patterns keep their numbers; an empty one
        // counts as entered and Update moves past it.
        mPatterns.push_back(std::make_shared<HealingRitualPattern>(std::move(indices)));
    }

    std::unique_ptr<TLuaTable> beams(puzzle->GetTable("beams"));
    if (!beams) {
        ReportMissing("Cannot find 'beams' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    for (const str& beamName : ReadNames(beams.get()))
        if (GameplayParticle* beam = FindParticle(beamName)) mBeams.push_back(beam);

    std::unique_ptr<TLuaTable> sparks(puzzle->GetTable("clicksparks"));
    if (!sparks) {
        ReportMissing("Cannot find 'clicksparks' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    mSparkNames = ReadNames(sparks.get());

    std::unique_ptr<TLuaTable> sound(puzzle->GetTable("sound"));
    if (!sound) {
        ReportMissing("Cannot find 'sound' table for HealingRitualScene", kRitualSource, __LINE__);
        return;
    }
    const int32_t soundCount = TruncateFiniteToInt32(sound->GetNumber("numsounds", 0.0));
    // Names run from sound00: a count of 3 reads sound00, sound01 and sound02. The position is
    // also the index of the layer the sound goes with, and the last one serves the flashes.
    for (int32_t i = 0; i < soundCount; ++i) {
        std::unique_ptr<TLuaTable> entry(sound->GetTable(str::Format("sound%02d", int(i))));
        if (!entry) {
            ReportMissing(
                str::Format("Cannot find sounds%02d table table for HealingRitualScene", int(i)).CStr(),
                kRitualSource, __LINE__);
            return;
        }
        mSounds.push_back(std::make_shared<SoundEffect>(*entry));
    }
    mMaxFlashTime = TruncateFiniteToInt32(puzzle->GetNumber("maxflashtime", 0.0));
    mMaxFlashes = TruncateFiniteToInt32(puzzle->GetNumber("maxnumflashes", 0.0));
}

HealingRitualScene::~HealingRitualScene() = default;

GameplayParticle* HealingRitualScene::GetSpark(size_t i) const {
    return i < mSparkNames.size() ? FindParticle(mSparkNames[i]) : nullptr;
}

bool HealingRitualScene::AreMagicsPlaced() const {
    static const char* const kObjects[][2] = {{"ashwoodstick", "magic_fire"},
                                              {"geode", "magic_water"},
                                              {"oldblade", "magic_air"},
                                              {"roundstone", "magic_earth"}};
    // Each thing must have had its own magic used on it; a missing area counts as not done, so the
    // rite would not begin.
    for (const auto& object : kObjects) {
        GameplayArea* area = FindArea(object[0]);
        if (!area || !area->IsEventUsed(object[1])) return false;
    }
    return true;
}

void HealingRitualScene::ShowLayer(int index) {
    if (GameplayLayer* layer = GetLayer(size_t(index))) layer->Show(false, nullptr, false, -1);
}

void HealingRitualScene::HideLayer(int index) {
    // Hidden but still active: it still takes clicks.
    if (GameplayLayer* layer = GetLayer(size_t(index))) layer->Disable(false, nullptr);
}

void HealingRitualScene::TriggerLayerSound(int index) {
    if (index >= 0 && size_t(index) < mSounds.size()) TriggerSound(mSounds[size_t(index)]);
}

bool HealingRitualScene::HitsLayer(int index, const TVec2& point) {
    GameplayLayer* layer = GetLayer(size_t(index));
    if (!layer || !layer->HasFlag(GameplayEntity::kActive) || !layer->GetAnimatedBitmap()) return false;
    VO50::TDrawSpec placement = layer->GetSpec();
    // A layer with a parent is placed relative to it, so the parent's world transform is applied
    // before the pixel test; otherwise a child layer would be tested in the wrong spot.
    if (GameplayLayer* parent = layer->GetParent()) {
        VO50::TDrawSpec under;
        placement.Compose(under, parent->GetWorldTransform());
        placement = under;
    }
    return layer->GetAnimatedBitmap()->GetSprite().HitTest(int(point.x), int(point.y), placement, 255, -1);
}

void HealingRitualScene::TriggerFlashSound() {
    if (!mSounds.empty()) TriggerSound(mSounds.back());
}

HealingRitualPattern* HealingRitualScene::CurrentPattern() const {
    // Null past the last pattern, which is also where a finished rite stands after loading.
    return mPatternIndex < mPatterns.size() ? mPatterns[mPatternIndex].get() : nullptr;
}

void HealingRitualScene::ShowAll() {
    for (size_t i = 0; i < mLayers.size(); ++i) ShowLayer(int(i));
}

void HealingRitualScene::HideAll() {
    for (size_t i = 0; i < mLayers.size(); ++i) HideLayer(int(i));
}

void HealingRitualScene::ClearShownSparks() {
    for (const str& spark : mShownSparks)
        if (GameplayParticle* particle = FindParticle(spark)) particle->Deactivate(false, nullptr);
    mShownSparks.clear();
}

// With announce it also starts the flashing; Begin passes false and starts that itself, without
// the event or the sound. Update doesn't step the pattern while the layers flash, so the replay
// begins after the last flash.
void HealingRitualScene::ResetPuzzle(bool announce) {
    if (announce) {
        ActivateGameplayEvent("healingritual_resetpuzzle");
        mFlashing = true;
        ShowAll();
        TriggerFlashSound();
    }
    ClearShownSparks();
    // The current pattern index stays: only the pattern under way is
    // repeated.
    for (const auto& pattern : mPatterns) pattern->Rewind();
}

// Hiding the layers also puts out a click's glow, so mGlowing is cleared with them; the count and
// timer return to 0 for the next round of flashes.
void HealingRitualScene::StopFlashing() {
    mFlashCount = 0;
    mFlashTimer = 0;
    mFlashing = false;
    mGlowing = -1;
    HideAll();
}

void HealingRitualScene::GlowLayer(int index) {
    // One glow at a time: a right click made while another layer glows is still counted by
    // CheckInput and heard, but doesn't light its layer.
    if (mGlowing >= 0 || mDelay != 0) return;
    ShowLayer(index);
    mGlowing = index;
    mGlowTimer = 0;
    mGlowStarting = true;
}

void HealingRitualScene::Complete() {
    // The list is emptied without putting the sparks out, since the loop below lights the whole
    // set.
    mShownSparks.clear();
    for (size_t i = 0; i < mSparkNames.size(); ++i)
        if (GameplayParticle* spark = GetSpark(i)) spark->Activate(false, nullptr);
    ReportPuzzleScreenExit();
    ActivateGameplayEvent("healingritualpatterncomplete1");
    mFlashing = true;
    ShowAll();
    mComplete = true;
}

void HealingRitualScene::SaveProgress(std::vector<uint8_t>& out) const {
    // A rite ended early by the key or a skip may stand at a lower index, so completion is saved
    // as the full count: ending during the first of 3 patterns writes 3, which LoadProgress reads
    // as healed.
    const size_t reached = mComplete ? mPatterns.size() : mPatternIndex;
    out.push_back(uint8_t(std::min<size_t>(reached, zvlib::kMaxStateCount)));
}

void HealingRitualScene::LoadProgress(const uint8_t* bytes, size_t size) {
    if (size < 1 || mPatterns.empty()) return;
    // Of 3 patterns, a byte of 1 resumes at the second, since Begin leaves the index alone; 3 or
    // more means healed.
    mPatternIndex = std::min<size_t>(bytes[0], mPatterns.size());
    if (mPatternIndex < mPatterns.size()) return;
    // Healed before the place was saved: its event leads on again while it
    // is shown; nothing is reported or flashed again.
    mWaiting = false;
    mComplete = true;
}

void HealingRitualScene::Begin() {
    mWaiting = false;
    ResetPuzzle(false);
    mFlashing = true;
    ShowAll();
    BeginSkipTimer();
    // Goes through the full name list, as mShownSparks holds just those lit by clicks.
    for (size_t i = 0; i < mSparkNames.size(); ++i)
        if (GameplayParticle* spark = GetSpark(i)) spark->Deactivate(false, nullptr);
    // The beams start afresh and show.
    for (GameplayParticle* beam : mBeams) {
        beam->Rebuild();
        beam->Activate(false, nullptr);
    }
}

void HealingRitualScene::Update(uint32_t dtMs, bool isCurrent, bool inputAllowed) {
    PuzzleScene::Update(dtMs, isCurrent, inputAllowed);
    // Capped before the cast: a larger dtMs would turn negative and lengthen the delay. The floor
    // of 0 matters because other code compares mDelay with exactly 0.
    const int32_t elapsed = int32_t(std::min<uint32_t>(dtMs, 0x7fffffff));
    mDelay = std::max<int32_t>(0, mDelay - elapsed);
    // A release while the play screen is busy (the press that cast a magic
    // on a thing) never reaches the scene: the hand must not stay closed.
    if (!inputAllowed) mPressed = false;

    if (mComplete) {
        EndSkipTimer();
        // Asked for again on every such update, until its event moves the
        // player on.
        if (isCurrent && inputAllowed && !mFlashing && mDelay == 0)
            ActivateGameplayEvent("healingritual_complete");
    } else if (!isCurrent) {
        // The pattern plays again from its start when the scene is shown
        // again: what it or a click lit goes dark with it, so the replay
        // starts with nothing lit.
        if (HealingRitualPattern* pattern = CurrentPattern()) {
            if (pattern->IsLit() && pattern->GetPosition() < pattern->GetLayers().size())
                HideLayer(pattern->GetLayers()[pattern->GetPosition()]);
            pattern->Rewind();
        }
        // During a flash the layers belong to the flashing, and StopFlashing clears the glow
        // itself.
        if (mGlowing >= 0 && !mFlashing) {
            HideLayer(mGlowing);
            mGlowing = -1;
        }
    }

    const bool playable = !mComplete && isCurrent && inputAllowed;
    // Flashing runs on even when the scene isn't current or input is blocked, so that it can end;
    // the final event waits for that.
    if (playable || mFlashing) {
        if (mWaiting) {
            if (playable && AreMagicsPlaced()) Begin();
        } else if (mFlashing) {
            mFlashTimer += dtMs;
            // The layers are lit when flashing starts, so odd counts hide them and even ones show
            // them. With a maximum of 4 they hide, show, hide, show, and StopFlashing darkens them
            // in that same update. A flash time of 0 or less changes them on every update that
            // gets here.
            if (mFlashTimer >= uint32_t(std::max(mMaxFlashTime, 0))) {
                ++mFlashCount;
                mFlashTimer = 0;
                if (mFlashCount % 2)
                    HideAll();
                else
                    ShowAll();
                TriggerFlashSound();
                if (mFlashCount >= mMaxFlashes) StopFlashing();
            }
        } else if (HealingRitualPattern* pattern = CurrentPattern()) {
            // The pause after a pattern holds back the next playback but not the last click's
            // glow, which is still timed out below.
            if (mDelay == 0) pattern->PlayStep(dtMs, *this);
            if (mGlowing >= 0) {
                // Its time counts from the frame that first draws it: the
                // update that lit it went by before, and a long frame would
                // put it out unseen.
                if (!mGlowStarting) mGlowTimer += dtMs;
                mGlowStarting = false;
                if (mGlowTimer > kGlowTime) {
                    HideLayer(mGlowing);
                    mGlowing = -1;
                }
            }
        }
    }

    for (const auto& sound : mSounds) UpdateSound(sound, dtMs);

    // Before the magics are placed nothing is played, so nothing can be
    // entered or skipped.
    if (mComplete || mWaiting) return;
    HealingRitualPattern* pattern = CurrentPattern();
    // Reached when no pattern is left, when the current one is entered, or on a skip; a skip ends
    // the whole rite, not just this pattern.
    if (!pattern || pattern->IsEntered() || mSkipPressed) {
        ++mPatternIndex;
        mDelay = kPatternDelay;
        if (mPatternIndex < mPatterns.size() && !mSkipPressed) {
            ClearShownSparks();
            // The event carries the number of patterns finished: with 3 patterns, entering the
            // first fires healingritualpattern1, the second healingritualpattern2, and the third
            // goes to Complete.
            ActivateGameplayEvent(str::Format("healingritualpattern%d", int(mPatternIndex)));
        } else {
            Complete();
        }
    }
}

// The magics cast on the things complete their areas, which takes them out
// of the play screen's hot spots; their glows, hidden but still active,
// keep them under the pointer for the rite.
bool HealingRitualScene::HitsThing(const TVec2& point) {
    for (GameplayArea* area : mAreas)
        if (area->HitTest(point)) return true;
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (HitsLayer(int(i), point)) return true;
    return false;
}

bool HealingRitualScene::PointerOverArea() const {
    const Settings* settings = Settings::Instance();
    if (!settings) return false;
    // HitsLayer isn't const in RitualLayers, so HitsThing can't be either, and this const method
    // has to cast to call it.
    return const_cast<HealingRitualScene*>(this)->HitsThing(
        TVec2(float(settings->mouseX), float(settings->mouseY)));
}

int HealingRitualScene::TargetAt(const TVec2& point) {
    if (mWaiting) return -1;
    // A thing's glow by its layer, as a kept press names it; its area past
    // the layers.
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (HitsLayer(int(i), point)) return int(i);
    // With 4 layers the second area answers 5, so an area's number can't be mistaken for a
    // layer's.
    for (size_t i = 0; i < mAreas.size(); ++i)
        if (mAreas[i]->HitTest(point)) return int(mLayers.size() + i);
    return -1;
}

PuzzleScene::Press HealingRitualScene::TakePress(const TVec2& point) {
    // Set before the refusals below, so the hand closes even on a press the rite doesn't accept.
    if (PointerOverArea()) mPressed = true;
    HealingRitualPattern* pattern = CurrentPattern();
    // ResetPuzzle leaves patterns with entries in the playing state, so this also refuses clicks
    // during the flashes after a wrong one.
    if (mWaiting || mComplete || !pattern || pattern->IsPlaying() || pattern->IsEntered())
        return Press::Refused();
    // Pressed again before a frame drew its glow: it glows again once this
    // glow has gone out.
    if (mGlowing >= 0 && HitsLayer(mGlowing, point) && MayKeepFor(mGlowing)) return Press::Kept(mGlowing);
    // A match moves the position on; the next Update finds a finished pattern through IsEntered.
    const int layer = pattern->CheckInput(point, *this);
    if (layer >= 0) {
        GlowLayer(layer);
        if (GameplayParticle* spark = GetSpark(size_t(layer))) {
            spark->Activate(false, nullptr);
            // Remembered so that a wrong click or the next pattern can put out just the sparks lit
            // by clicks.
            mShownSparks.push_back(mSparkNames[size_t(layer)]);
        }
        TriggerLayerSound(layer);
        return Press::Taken(layer);
    }
    // A wrong object: the layers flash and the pattern plays again. A click
    // on none of the objects does nothing.
    bool hit = false;
    // There is no early exit: where areas overlap, each one under the point is activated.
    for (GameplayArea* area : mAreas)
        if (area->HitTest(point)) {
            area->Activate(true, nullptr);
            hit = true;
        }
    if (hit || HitsThing(point)) ResetPuzzle(true);
    return Press::Refused();
}

bool HealingRitualScene::OnMouseUp(const TVec2&) {
    mPressed = false;
    return false;
}

bool HealingRitualScene::OnKeyDown(int key, int) {
    if (!IsCheatKey(key) || mComplete || mWaiting) return false;
    // Update counts this down before it asks for the final event, just as after the last pattern.
    // The pattern index stays where it was.
    mDelay = kPatternDelay;
    Complete();
    return true;
}

void HealingRitualScene::Pause(bool withSounds) {
    // The scene holds these sounds itself and pauses each one, whatever withSounds says.
    for (const auto& sound : mSounds) PauseSound(sound);
    GameplayScene::Pause(withSounds);
}

void HealingRitualScene::Resume(bool withSounds) {
    for (const auto& sound : mSounds) ResumeSound(sound);
    GameplayScene::Resume(withSounds);
}

const str& HealingRitualScene::GetCursorName() const {
    // The order decides: waiting, completion or a delay gives the default cursor, then playback
    // the busy one, which also covers the flashes after a wrong click. The hand is considered
    // last, when the player may click.
    if (mComplete || mWaiting || mDelay != 0) return DefaultCursor();
    if (const HealingRitualPattern* pattern = CurrentPattern())
        if (pattern->IsPlaying()) return mCursorBusy;
    if (PointerOverArea()) return mPressed ? mCursorPressed : mCursorPointer;
    return DefaultCursor();
}

}  // namespace velmora
