/*
 * Runs one scene of the game, from its Lua tables to its saved record. The constructor fills the
 * entity list, sorts the entities into lists by kind and links them to their parent layers; Update
 * and Draw then pass through the entity list and the inventory placed in the scene. Events wait in
 * a queue that is emptied from the front, deferred animations in a stack that is emptied from the
 * back. Both refuse what a saved record could not hold at the moment it is added, so that
 * SaveState can write them later. Saving and loading rely on sounds and entities keeping the order
 * in which they were built.
 */
#include "lib/adventure/GameplayScene.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/platform/TGameState.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindow.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayLayer.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/ProgressBar.h"

namespace zvlib {

using VO50::TLuaObjectWrapper;
using VO50::TLuaTable;
using VO50::WriteLog;

namespace {

// Searches in list order, so the first of several entries with the same name wins; null if there
// is none.
template <typename T>
T* FindByName(const std::vector<T*>& list, const str& name) {
    for (T* e : list)
        if (e->GetName() == name) return e;
    return nullptr;
}

// The matrix keeps its offset in row 2: x in column 0, y in column 1.
TVec2 Translation(const TDrawSpec& spec) {
    return TVec2(spec.matrix.m[2][0], spec.matrix.m[2][1]);
}

}  // namespace

GameplayScene::GameplayScene(const str& name, GameplayFactory& factory, const TLuaTable& sceneTable,
                             const TLuaTable& entityInfo, const TLuaTable* playlistTable,
                             const TLuaTable* sceneInfo)
    : mEntityList(sceneTable, entityInfo, factory) {
    mGameState = VO50::TGameState::Instance();
    mName = name;
    if (sceneInfo) {
        mShowAreaDelay = sceneInfo->GetInt("showareadelay", 0);
        mShowAreaPreDelay = sceneInfo->GetInt("showareapredelay", 0);
        mSkipButtonMaxTime = sceneInfo->GetInt("skipbuttonmaxtime", 0);
    }
    // Either table may be missing. The bar is created all the same, because the methods below use
    // mSkipTimerBar without testing it.
    std::unique_ptr<TLuaTable> bar(sceneInfo ? sceneInfo->GetTable("skiptimerbar") : nullptr);
    mSkipTimerBar = std::make_shared<ProgressBar>(bar.get());
    if (playlistTable)
        if (std::unique_ptr<TLuaTable> tracks{playlistTable->GetTable(name)})
            for (int i = 1; i <= tracks->Length(); ++i) mPlaylist.push_back(tracks->GetStringAt(i, str()));

    // A scene group other than 0 replaces the "groupid" of each sound entry. It has to be written
    // before the GameplaySound is built from that entry; a missing or zero group leaves the
    // entries as they are.
    const double groupId = sceneInfo ? sceneInfo->GetNumber("groupid", 0.0) : 0.0;
    if (std::unique_ptr<TLuaTable> sounds{sceneTable.GetTable("sounds")}) {
        ForEachEntry(*sounds, [&](TLuaObjectWrapper&, TLuaObjectWrapper& value) {
            lua_State* L = value.GetState();
            value.Push();
            // Entries that are not tables are skipped, and the pushed value is popped by hand to
            // keep the Lua stack level.
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                return;
            }
            TLuaTable entry(L);
            if (groupId != 0.0) entry.SetNumber("groupid", groupId);
            mSounds.push_back(std::make_shared<GameplaySound>(entry));
        });
    }

    for (const auto& e : mEntityList.GetEntities()) {
        // The kind alone decides the cast, with no check at run time, so an entity class must pass
        // its own kind to GameplayEntity. The lists hold plain pointers into mEntityList and are
        // valid only as long as its entities live.
        switch (e->GetKind()) {
            case GameplayEntity::kParticleKind:
                mParticles.push_back(static_cast<GameplayParticle*>(e.get()));
                break;
            case GameplayEntity::kLayerKind:
                mLayers.push_back(static_cast<GameplayLayer*>(e.get()));
                break;
            case GameplayEntity::kItemKind:
                mItems.push_back(static_cast<GameplayItem*>(e.get()));
                break;
            case GameplayEntity::kAreaKind:
                mAreas.push_back(static_cast<GameplayArea*>(e.get()));
                break;
            case GameplayEntity::kAreaTooltipKind:
                mAreaTooltips.push_back(static_cast<GameplayAreaTooltip*>(e.get()));
                break;
            default:
                break;
        }
    }
    // Parents are linked only now that mLayers is complete, so a layer may name a parent that
    // comes later in the table. An unknown name gives a null parent.
    for (GameplayLayer* l : mLayers)
        if (l->GetParentLayerName().IsNotEmpty()) l->SetParent(FindLayer(l->GetParentLayerName()));
    for (GameplayArea* a : mAreas)
        if (a->GetParentLayerName().IsNotEmpty()) a->SetParent(FindLayer(a->GetParentLayerName()));
    for (GameplayParticle* p : mParticles)
        if (p->GetParentLayerName().IsNotEmpty()) p->SetParent(FindLayer(p->GetParentLayerName()));
    mSkipTimerBar->hidden = true;

    const str initial = sceneTable.GetString("initialevent", str());
    // The same length rule as in QueueEvent. The queue is still empty here, so its count needs no
    // test.
    if (initial.IsNotEmpty()) {
        if (!FitsStateString(initial))
            WriteLog(
                str::Format("Scene %s: initialevent is longer than 255 bytes and cannot be saved; not queued",
                            mName.CStr()));
        else
            mEventQueue.push_back(initial);
    }
}

// The skip timer's callback holds this scene as a plain pointer. The bar's fill is therefore taken
// out of the TransformManager, if there still is one, before the scene goes.
GameplayScene::~GameplayScene() {
    if (TransformManager* m = TransformManager::Instance())
        if (mSkipTimerBar) m->RemoveTarget(mSkipTimerBar->fillTransform.get());
}

void GameplayScene::SetSkipButton(KTButton* button) {
    mSkipButton = button;
}

void GameplayScene::Update(uint32_t dtMs, bool isCurrent, bool) {
    // The button can be destroyed while the scene lives on, which is why each use of mSkipButton
    // tests it first.
    if (mSkipButton.TakeLost())
        WriteLog(str::Format("Scene %s: its skip button was destroyed; the scene goes on without it",
                             mName.CStr()));
    // Sounds advance only in the current scene; placed inventory and entities advance in the
    // others too.
    if (isCurrent)
        for (auto& s : mSounds) s->Update(dtMs);
    for (GameplayInventory* i : mPlacedInventory) i->Update(dtMs);
    mEntityList.UpdateAll(dtMs);
}

// Placed pieces go over the entities, in the order they were placed; a piece with kHeld is left
// out.
void GameplayScene::Draw(const TDrawSpec& parentSpec) {
    mEntityList.DrawAll(parentSpec);
    for (GameplayInventory* i : mPlacedInventory)
        if (!(i->GetFlags() & GameplayInventory::kHeld)) i->Draw(parentSpec);
}

void GameplayScene::PostDraw(const TDrawSpec& parentSpec) {
    mEntityList.PostDrawAll(parentSpec);
    if (mSkipTimerBar->hidden || !mSkipButton) return;
    // Under the button: from its home place and its graphic's place in it.
    const TVec2 home = Translation(mSkipButton->GetHomeSpec());
    // With the home place at (100, 500) and the graphic at (40, 20), the bar lands at x = 140 and
    // y = 20 * 1.5 + 500 = 530 and is 40 - 8 = 32 wide.
    const TVec2 graphic = Translation(mSkipButton->GetGraphicSpec());
    mSkipTimerBar->positionTransform->SetX(home.x + graphic.x);
    mSkipTimerBar->positionTransform->SetY(graphic.y * 1.5f + home.y);
    mSkipTimerBar->barWidth = graphic.x - 8.0f;
    // Drawn with a fresh spec, so the scene's own parentSpec does not move the bar.
    mSkipTimerBar->Draw(TDrawSpec(), false);
}

void GameplayScene::Pause(bool withSounds) {
    mEntityList.PauseAll();
    if (withSounds) PauseSounds();
}

void GameplayScene::Resume(bool withSounds) {
    mEntityList.ResumeAll();
    if (withSounds) ResumeSounds();
}

// Takes the oldest event. Empty names are kept out of the queue, so an empty result means that
// nothing was waiting.
str GameplayScene::PopQueuedEvent() {
    if (mEventQueue.empty()) return str();
    str e = mEventQueue.front();
    mEventQueue.erase(mEventQueue.begin());
    return e;
}

// Without a RepeatedLines object the line goes straight to the log.
void GameplayScene::SayRepeated(const char* kind, const str& line) {
    if (mRepeatedLines)
        mRepeatedLines->Say(kind, line);
    else
        WriteLog(line);
}

void GameplayScene::QueueEvent(const str& event) {
    if (event.IsEmpty()) return;
    // An event that is too long, or that meets a full queue, is dropped and reported; those
    // already waiting stay.
    if (!FitsStateString(event) || mEventQueue.size() >= kMaxStateCount) {
        SayRepeated(
            "events a scene could not keep",
            str::Format("Scene %s: event %s not queued: a saved scene holds 255 events of 255 bytes at "
                        "most",
                        mName.CStr(), RepeatedLines::Shown(event).CStr()));
        return;
    }
    mEventQueue.push_back(event);
}

// Removes only the first match: cancelling A in the queue A, B, A leaves B, A.
void GameplayScene::CancelQueuedEvent(const str& event) {
    auto it = std::find(mEventQueue.begin(), mEventQueue.end(), event);
    if (it != mEventQueue.end()) mEventQueue.erase(it);
}

void GameplayScene::OnShown() {
    ResumeSounds();
    // Only a request; the flag stays set until ShowAreas has run.
    mShowAreasPending = true;
}

void GameplayScene::OnHidden() {
    PauseSounds();
}

bool GameplayScene::PrepareStep() {
    return mEntityList.CreateCollisionMasksStep();
}

void GameplayScene::LoadEntities() {
    mEntityList.LoadAll();
}

void GameplayScene::UnloadEntities() {
    mEntityList.UnloadAll();
}

bool GameplayScene::RecreateMasks() {
    return mEntityList.CreateAllCollisionMasks();
}

const str& GameplayScene::GetCursorName() const {
    // Static because the caller receives a reference, which must outlive this call.
    static const str kDefault("default");
    return kDefault;
}

GameplayItem* GameplayScene::FindItem(const str& name) const {
    return FindByName(mItems, name);
}
GameplayArea* GameplayScene::FindArea(const str& name) const {
    return FindByName(mAreas, name);
}
GameplayAreaTooltip* GameplayScene::FindAreaTooltip(const str& name) const {
    return FindByName(mAreaTooltips, name);
}
GameplayLayer* GameplayScene::FindLayer(const str& name) const {
    return FindByName(mLayers, name);
}
GameplayParticle* GameplayScene::FindParticle(const str& name) const {
    return FindByName(mParticles, name);
}
// The sounds are held by shared pointers, so FindByName, which takes plain ones, does not fit; the
// first match wins here as well.
GameplaySound* GameplayScene::FindSound(const str& name) const {
    for (const auto& s : mSounds)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

void GameplayScene::PauseSounds() {
    for (auto& s : mSounds) s->Pause();
}

void GameplayScene::ResumeSounds() {
    for (auto& s : mSounds) {
        // An active sound that has already played through has nothing left to resume, so it is
        // started again; the others go on from their pause.
        if (s->HasFlag(GameplayEntity::kActive) && s->HasPlayedThrough())
            s->Activate(false, nullptr);
        else
            s->Resume();
    }
}

// Shows the areas one after another. With a pre-delay of 500 and a delay of 200, three areas get
// 500, 700 and 900. An area that is inactive or holds inventory is passed over and uses up no
// delay.
void GameplayScene::ShowAreas() {
    int32_t delay = mShowAreaPreDelay;
    for (GameplayArea* a : mAreas) {
        if (a->HasFlag(GameplayEntity::kActive) && !a->GetHeldInventory()) {
            GameplayArea::ShowArea(delay, a);
            delay += mShowAreaDelay;
        }
    }
    mShowAreasPending = false;
}

bool GameplayScene::AddDeferredAnimation(uint32_t index, const str& layer) {
    // The index is stored in one byte, so a larger one has to be refused here: 256 would turn into
    // 0.
    if (index > kMaxStateCount || !FitsStateString(layer) ||
        mDeferredAnimationIndices.size() >= kMaxStateCount) {
        SayRepeated("animations a scene could not keep",
                    str::Format("Scene %s: animation %u on layer %s not kept for later: a saved scene cannot "
                                "hold it",
                                mName.CStr(), index, RepeatedLines::Shown(layer).CStr()));
        return false;
    }
    // The two lists run in parallel, entry i of one belonging to entry i of the other, so they
    // must grow and shrink together.
    mDeferredAnimationIndices.push_back(uint8_t(index));
    mDeferredAnimationLayers.push_back(layer);
    return true;
}

// Takes the animation added last. When none is left it returns false and does not touch index or
// layer.
bool GameplayScene::PopDeferredAnimation(uint8_t& index, str& layer) {
    if (mDeferredAnimationIndices.empty()) return false;
    index = mDeferredAnimationIndices.back();
    layer = mDeferredAnimationLayers.back();
    mDeferredAnimationIndices.pop_back();
    mDeferredAnimationLayers.pop_back();
    return true;
}

// --- placed inventory -----------------------------------------------------------

void GameplayScene::PlaceInventory(GameplayInventory* inventory, const TVec2& position, bool animated,
                                   const GameplayCallback* callback) {
    if (!inventory) return;
    // A piece is listed once, since a second entry would be updated and drawn twice. Placing it
    // again still passes the new position and callback on.
    if (std::find(mPlacedInventory.begin(), mPlacedInventory.end(), inventory) == mPlacedInventory.end())
        mPlacedInventory.push_back(inventory);
    inventory->PlaceInScene(animated, position, callback);
}

// Does nothing for a piece that is not placed here. Otherwise the area holding it is released
// first, so that no area keeps a piece the scene has dropped.
void GameplayScene::RemovePlacedInventory(GameplayInventory* inventory) {
    auto it = std::find(mPlacedInventory.begin(), mPlacedInventory.end(), inventory);
    if (it == mPlacedInventory.end()) return;
    if (GameplayArea* a = FindAreaHolding(inventory)) a->ClearHeld();
    mPlacedInventory.erase(it);
}

void GameplayScene::PlacedInventoryAt(const TVec2& point, std::vector<GameplayInventory*>& out) const {
    for (GameplayInventory* i : mPlacedInventory) {
        // Only pieces with kInHud can be hit.
        if (!(i->GetFlags() & GameplayInventory::kInHud)) continue;
        VO50::TRect r;
        i->GetImageSprite().GetBoundingRect(r, TDrawSpec(), -1);
        // The right and bottom edges lie outside: a box from 10 to 20 is hit at 10 but not at 20.
        // Overlapping pieces are all added, in the order they were placed, and out is not cleared
        // first.
        if (point.x >= float(r.left) && point.x < float(r.right) && point.y >= float(r.top) &&
            point.y < float(r.bottom))
            out.push_back(i);
    }
}

// Expects a real piece: null would match the first area that holds nothing.
GameplayArea* GameplayScene::FindAreaHolding(const GameplayInventory* inventory) const {
    for (GameplayArea* a : mAreas)
        if (a->GetHeldInventory() == inventory) return a;
    return nullptr;
}

// --- skip timer -----------------------------------------------------------------

void GameplayScene::StartSkipTimer() {
    if (!mSkipButton) return;
    mSkipTimerBar->hidden = false;
    mSkipTimerBar->fillTransform->SetX(0.0f);
    mSkipTimerBar->SetPercentComplete(0.0f, 0);
    // A negative time is raised to 0 before the cast, as -1 would otherwise become 4294967295. The
    // callback captures nothing and gets the scene through its self argument.
    mSkipTimerBar->StartTimer(uint32_t(std::max(mSkipButtonMaxTime, 0)),
                              new TM_CallBack{this, [](void* self, TM_Transform*, int) {
                                                  auto* scene = static_cast<GameplayScene*>(self);
                                                  // Tested again because the button may have gone
                                                  // while the timer ran.
                                                  if (scene->mSkipButton)
                                                      scene->mSkipButton->Enable(true, true);
                                              }});
    // The button is visible from the start but stays disabled until the timer's callback enables
    // it.
    mSkipButton->SetFlags(mSkipButton->GetFlags() | VO50::kWindowVisible);
    mSkipButton->Enable(false, true);
}

void GameplayScene::StopSkipTimer() {
    mSkipTimerBar->hidden = true;
    mSkipTimerBar->fillTransform->SetX(0.0f);
    mSkipTimerBar->SetPercentComplete(0.0f, 0);
    // Hiding the bar does not stop its timer, so the fill is also removed from the
    // TransformManager.
    if (TransformManager* m = TransformManager::Instance())
        m->RemoveTarget(mSkipTimerBar->fillTransform.get());
    if (mSkipButton) mSkipButton->SetFlags(mSkipButton->GetFlags() & ~uint32_t(VO50::kWindowVisible));
}

// --- saved state ----------------------------------------------------------------

SceneState::Shape GameplayScene::GetStateShape(size_t animationCount) {
    SceneState::Shape shape;
    shape.soundCount = mSounds.size();
    // The size of the first sound's record stands for all of them; with no sounds the size is 1.
    shape.soundRecordSize = mSounds.empty() ? 1 : mSounds.front()->GetStateSize();
    shape.animationCount = animationCount;
    for (const auto& e : mEntityList.GetEntities()) {
        GameplayEntity* entity = e.get();
        // Entity records differ in length, so each entity measures its own from the bytes. The
        // functions keep plain pointers, so the shape must not outlive the scene's entities.
        shape.entities.push_back([entity](const uint8_t* bytes, size_t available) {
            return entity->MeasureState(bytes, available);
        });
    }
    return shape;
}

void GameplayScene::SaveState(std::vector<uint8_t>& blob) {
    SceneState s;
    s.active = mActive;
    for (size_t i = 0; i < mDeferredAnimationIndices.size(); ++i)
        s.deferred.push_back({mDeferredAnimationIndices[i], mDeferredAnimationLayers[i]});
    // Sounds and entities are stored by position, without names; LoadState hands record i back to
    // entry i.
    for (auto& sound : mSounds) {
        std::vector<uint8_t> record;
        sound->SaveState(record);
        s.sounds.push_back(std::move(record));
    }
    s.events = mEventQueue;
    for (const auto& e : mEntityList.GetEntities()) {
        std::vector<uint8_t> record;
        e->SaveState(record);
        s.entities.push_back(std::move(record));
    }
    // Every list and name was kept within the record's limits when it was
    // added.
    if (!s.Write(blob))
        WriteLog(str::Format("Scene %s: its state does not fit a saved record", mName.CStr()));
}

bool GameplayScene::ReadState(const uint8_t* bytes, size_t size, SceneState& state, size_t& used,
                              size_t animationCount) {
    return state.Read(bytes, size, GetStateShape(animationCount), used);
}

// Parses the record into a temporary state and drops it, so the scene stays as it was; used still
// receives its result.
bool GameplayScene::CheckState(const uint8_t* bytes, size_t size, size_t& used, size_t animationCount) {
    SceneState s;
    return ReadState(bytes, size, s, used, animationCount);
}

bool GameplayScene::LoadState(const uint8_t* bytes, size_t size, size_t& used) {
    SceneState s;
    // The whole record is read before anything is changed, so a record that does not match leaves
    // the scene untouched.
    if (!s.Read(bytes, size, GetStateShape(), used)) {
        WriteLog(str::Format("Saved state of scene %s does not match the level; the scene starts fresh",
                             mName.CStr()));
        return false;
    }
    mActive = s.active;
    for (const SceneState::DeferredAnimation& a : s.deferred) {
        mDeferredAnimationIndices.push_back(a.index);
        mDeferredAnimationLayers.push_back(a.layer);
    }
    for (size_t i = 0; i < mSounds.size(); ++i) mSounds[i]->LoadState(s.sounds[i].data());
    // Drops the initial event queued by the constructor, which would otherwise run in addition to
    // the saved ones.
    mEventQueue.clear();
    for (const str& e : s.events) QueueEvent(e);
    const auto& entities = mEntityList.GetEntities();
    for (size_t i = 0; i < entities.size(); ++i) entities[i]->LoadState(s.entities[i].data());
    return true;
}

uint32_t GameplayScene::GetStateSize() {
    // With no sounds, one deferred animation on layer "fog" and one event "go" come to 3 + (2 + 3)
    // + (1 + 2) = 11 bytes, to which the entities' size is added. Lengths are counted in bytes,
    // not characters.
    uint32_t size = 3;
    for (const str& l : mDeferredAnimationLayers) size += 2 + uint32_t(l.ByteLength());
    if (!mSounds.empty()) size += uint32_t(mSounds.size()) * mSounds.front()->GetStateSize();
    for (const str& e : mEventQueue) size += 1 + uint32_t(e.ByteLength());
    return size + mEntityList.GetStateSize();
}

}  // namespace zvlib
