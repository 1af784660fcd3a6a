/*
 * Builds an area from its script tables and then runs its pictures, pointer hits, hilite, click
 * events, hold slot and saved record. Load fetches the mask and hilite textures, and
 * CreateCollisionMask must follow it, because HitTest and OverlapsInventory work on the mask
 * sprite it fills. The hilite is driven by the kHighlighted bit together with mHiliteState: 0
 * while it pulses, 1 while it is out, fading out or flashing. Tweens run in the TransformManager
 * and come back through static callbacks that carry the area's pointer. SaveState, GetStateSize,
 * MeasureRecord and LoadState share one byte layout and have to be changed together.
 */
#include "lib/adventure/GameplayArea.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/Log.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/SceneState.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/visuals/MaskCollisionSprite.h"

namespace zvlib {

using VO50::TLuaObjectWrapper;
using VO50::TLuaTable;

namespace {

constexpr const char* kSource = "gameplayarea";

// The end value comes before the start value, so AlphaStep(t, 0, 1.0f, kCurrentValue) fades
// towards 1.
TM_Step* AlphaStep(uint32_t duration, uint32_t delay, float end, float start) {
    TM_Step* step = new TM_Step;
    step->Add(new TM_Alpha(duration, delay, end, start, 0));
    return step;
}

// Every value of the table, as text, in traversal order.
std::vector<str> ValuesOf(const TLuaTable* table) {
    // A null table gives an empty list, so callers may pass the result of a failed lookup. Each
    // value is freed at the end of its turn by its holder, while the key is carried through the
    // whole loop and freed once after it.
    std::vector<str> out;
    if (!table) return out;
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = table->Next(&key)) {
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        value->Push();
        out.push_back(VO50::ToStr(L, -1));
        lua_pop(L, 1);
    }
    delete key;
    return out;
}

void RequestRefresh() {
    if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();
}

TransformManager* Manager() {
    return TransformManager::Instance();
}

}  // namespace

// Settings of this one area come from ownTable, and those shared by the kind, such as picture
// suffixes and fade times, from kindTable. The hilite transform is built on the address of
// mHiliteSpec, the spec that Draw composes, which is how alpha tweens reach the picture.
GameplayArea::GameplayArea(const TLuaTable& ownTable, const TLuaTable& kindTable, int32_t kind)
    : GameplayLayer(ownTable, kindTable, kind),
      mMask(MaskCollisionSprite::Create()),
      mHiliteTransform(&mHiliteSpec) {
    mIsPortal = ownTable.GetBool("isportal", false);
    mEventsNeededToSolve = ownTable.GetInt("numberofeventsneededtosolve", 0);
    mActualName = ownTable.GetString("actualname", str());
    mPortalCursor = ownTable.GetString("portalcursor", str());
    mCursor = ownTable.GetString("cursor", str());
    mGroupId = ownTable.GetString("groupid", str());
    mImage = ownTable.GetString("image", str());
    mImageHilightSuffix = kindTable.GetString("imagehilight", str());
    mImageMaskSuffix = kindTable.GetString("imagemask", str());
    mRolloverEvent = ownTable.GetString("rolloverevent", str());
    mInventoryX = ownTable.GetInt("inventoryx", 0);
    mInventoryY = ownTable.GetInt("inventoryy", 0);
    mTimeHilightFade = kindTable.GetInt("timehilightfade", 0);
    mTimeHilightFadeFast = kindTable.GetInt("timehilightfadefast", 0);
    mAlphaHilightMin = float(kindTable.GetNumber("alphahilightmin", 0.0));

    std::unique_ptr<TLuaTable> events(ownTable.GetTable("events"));
    if (!events) {
        ReportError(str::Format("No events table for area %s.", mName.CStr()), kSource, 48, true);
        // Leaving here skips everything below, so the area has no rollover sound, empty hold lists
        // and no hilite origin.
        return;
    }
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = events->Next(&key)) {
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        auto e = std::make_shared<ClickEvent>();
        key->Push();
        e->key = VO50::ToStr(L, -1);
        lua_pop(L, 1);
        value->Push();
        e->event = VO50::ToStr(L, -1);
        lua_pop(L, 1);
        // The position an event gets here is also its bit number in the saved record.
        mEvents.push_back(std::move(e));
    }
    delete key;
    mHiliteTransform.SetAlpha(0.0f);

    std::unique_ptr<TLuaTable> sounds(ownTable.GetTable("sounds"));
    if (sounds) {
        TLuaObjectWrapper* soundKey = nullptr;
        // Just the first entry of the table is looked at, and it makes a sound only when it is
        // itself a table.
        if (TLuaObjectWrapper* first = sounds->Next(&soundKey)) {
            std::unique_ptr<TLuaObjectWrapper> held(first);
            lua_State* L = first->GetState();
            first->Push();
            if (lua_istable(L, -1)) {
                TLuaTable description(L);
                mRolloverSound = CreateBitmapSound(description);
            } else {
                lua_pop(L, 1);
            }
        }
        delete soundKey;
    }

    // A missing table ends as an empty list: without "holdableinventory" CanHold refuses every
    // item, and without "correctinventorytohold" no held item counts as correct.
    std::unique_ptr<TLuaTable> holdable(ownTable.GetTable("holdableinventory"));
    mHoldableInventory = ValuesOf(holdable.get());
    std::unique_ptr<TLuaTable> correct(ownTable.GetTable("correctinventorytohold"));
    mCorrectInventoryToHold = ValuesOf(correct.get());

    mHiliteSpec.origin =
        TVec2(float(ownTable.GetNumber("xcenter", 0.0)), float(ownTable.GetNumber("ycenter", 0.0)));
    mHiliteSpec.flags |= VO50::kDrawOrigin;
}

GameplayArea::~GameplayArea() {
    AudioRelease(mClickSound);
    AudioRelease(mHoverSound);
    AudioRelease(mSolveSound);
    // A pulse restarts itself through a callback that holds this area's pointer, so its tweens
    // must be gone before the area is.
    if (TransformManager* manager = Manager()) manager->RemoveTarget(&mHiliteTransform);
}

void GameplayArea::Update(uint32_t dtMs) {
    // The limit is the largest int; a longer step, such as 0x80000000, would otherwise turn
    // negative in the cast.
    if (mRolloverSound) mRolloverSound->Update(int(std::min<uint32_t>(dtMs, 0x7fffffff)));
    GameplayLayer::Update(dtMs);
}

// With 10 events and a held item whose name has 4 bytes, the record is 1 flags byte, 2 bytes of
// used bits, 1 rollover byte, 1 length byte and the 4 name bytes, 9 in all.
void GameplayArea::SaveState(std::vector<uint8_t>& blob) {
    blob.push_back(mFlags);
    for (size_t k = 0; k < (mEvents.size() + 7) / 8; ++k) {
        uint8_t bits = 0;
        for (size_t i = 0; i < 8 && 8 * k + i < mEvents.size(); ++i)
            if (mEvents[8 * k + i]->used) bits |= uint8_t(1u << i);
        blob.push_back(bits);
    }
    blob.push_back(mRolloverFired ? 1 : 0);
    // A held name that does not fit was refused by Hold.
    if (!mHeldInventory || !WriteStateString(blob, mHeldInventoryName)) blob.push_back(0);
}

// Reads without knowing the length, so bytes must hold a whole record for this area's number of
// events, which MeasureState can tell beforehand.
void GameplayArea::LoadState(const uint8_t* bytes) {
    // A hover saved with the state is not the pointer of the restored one.
    DropHilite();
    mFlags = uint8_t(bytes[0] & ~kHighlighted);
    if (!HasFlag(kActive))
        Deactivate(false, nullptr);
    else
        GameplayLayer::Show(false, nullptr, false, -1);
    const size_t usedBytes = (mEvents.size() + 7) / 8;
    for (size_t k = 0; k < usedBytes; ++k)
        for (size_t i = 0; i < 8 && 8 * k + i < mEvents.size(); ++i)
            mEvents[8 * k + i]->used = (bytes[1 + k] & (1u << i)) != 0;
    // q is the rollover byte; the name's length follows at q + 1 and its text at q + 2. With 10
    // events q is 3.
    const size_t q = 1 + usedBytes;
    mRolloverFired = bytes[q] != 0;
    // The name alone is restored. mHeldInventory is not set here, and while it is null the area
    // counts as holding nothing, whatever the name says.
    mHeldInventoryName = str::FromBytes(reinterpret_cast<const char*>(bytes + q + 2), bytes[q + 1]);
    if (HasFlag(kComplete))
        Disable(false, nullptr);
    else if (HasFlag(kActive))
        Activate(false, nullptr);
}

// Has to equal the number of bytes SaveState appends. The 3 stands for the flags, rollover and
// length bytes; a name that does not fit adds nothing, as SaveState then writes a lone 0.
uint32_t GameplayArea::GetStateSize() {
    const uint32_t held = mHeldInventory && FitsStateString(mHeldInventoryName)
                              ? uint32_t(mHeldInventoryName.ByteLength())
                              : 0u;
    return 3 + uint32_t((mEvents.size() + 7) / 8) + held;
}

uint32_t GameplayArea::MeasureState(const uint8_t* bytes, size_t available) {
    return MeasureRecord(bytes, available, mEvents.size());
}

// For 10 events usedBytes is 2 and head is 5; a length byte of 4 then gives 9, or 0 if fewer than
// 9 bytes are available.
uint32_t GameplayArea::MeasureRecord(const uint8_t* bytes, size_t available, size_t eventCount) {
    const size_t usedBytes = (eventCount + 7) / 8;
    const size_t head = 3 + usedBytes;
    if (!bytes || available < head) return 0;
    // The last byte of used bits sits at index usedBytes, since the flags come first. With 10
    // events it holds 2 real bits, and anything left after shifting by 2 rejects the record. For a
    // multiple of 8 there are no spare bits, and with no events this index would be the flags byte
    // itself.
    if (eventCount % 8 != 0 && (bytes[usedBytes] >> (eventCount % 8)) != 0) return 0;
    // SaveState writes the rollover byte as 0 or 1, so another value cannot be one of its records.
    if (bytes[1 + usedBytes] > 1) return 0;
    const size_t length = head + bytes[head - 1];
    return available >= length && length <= 0xFFFFFFFFu ? uint32_t(length) : 0u;
}

void GameplayArea::Draw(const TDrawSpec& parentSpec) {
    if (!HasFlag(kEnabled) || !HasFlag(kHighlighted) || !mHiliteTexture) return;
    // The area's place under its parent is worked out first, then the hilite's own spec, with its
    // origin and current alpha, is combined with that.
    TDrawSpec placed;
    parentSpec.Compose(placed, GetWorldTransform());
    TDrawSpec s;
    mHiliteSpec.Compose(s, placed);
    mHiliteTexture->Draw(s);
}

// Of the area's own sounds the rollover and solve sounds are held; the click and hover sounds get
// no call here. Resume mirrors this.
void GameplayArea::Pause() {
    if (mRolloverSound) mRolloverSound->Pause();
    AudioPause(mSolveSound);
    GameplayLayer::Pause();
}

void GameplayArea::Resume() {
    if (mRolloverSound) mRolloverSound->Resume();
    AudioResume(mSolveSound);
    GameplayLayer::Resume();
}

void GameplayArea::Activate(bool fade, const GameplayCallback* cb) {
    if (HasFlag(kComplete)) {
        Remember(cb);
        mDeferredPending = true;
    } else {
        GameplayLayer::Show(fade, cb, false, -1);
    }
    if (fade) {
        Load();
        // False means that a mask build failed, and the refresh asks for the textures again.
        if (!CreateCollisionMask()) RequestRefresh();
    }
}

void GameplayArea::Complete(bool fade, const GameplayCallback* cb) {
    if (HasFlag(kComplete)) {
        // Already complete: nothing changes, but the caller, which waits for
        // its callback, is answered at the next update.
        RememberIfSet(cb);
        mDeferredPending = true;
        return;
    }
    // The bit is set before anything is shown or faded, so a second call made meanwhile takes the
    // branch above.
    mFlags |= kComplete;
    if (HasFlag(kActive)) {
        AudioPlay(mSolveSound);
        // Null is passed because cb goes to the fade below; handing it to both would store the
        // same waiter twice.
        ShowComplete(nullptr);
        GameplayLayer::Deactivate(fade, cb);
        HideHilite(fade);
    } else {
        Remember(cb);
        mDeferredPending = true;
    }
}

void GameplayArea::Unhighlight(int) {
    mFlags &= uint8_t(~kHighlighted);
}

void GameplayArea::GetImageNames(std::vector<str>& out) {
    out.clear();
    if (!HasFlag(kActive)) return;
    if (!mMaskKnownMissing) out.push_back(mImage + mImageMaskSuffix);
    out.push_back(mImage + mImageHilightSuffix);
}

// Either texture may come back null: without the hilite Draw shows nothing, and without the mask
// CreateCollisionMask reports it and goes on.
void GameplayArea::Load() {
    if (!HasFlag(kEnabled)) return;
    if (!mMaskKnownMissing) mMaskTexture = VO50::TTexture::Get(mImage + mImageMaskSuffix);
    mHiliteTexture = VO50::TTexture::Get(mImage + mImageHilightSuffix);
}

// True means there is nothing left to wait for, which includes a disabled area and one without a
// mask picture. False is kept for a failed build, on which Activate and Reload request a texture
// refresh.
bool GameplayArea::CreateCollisionMask() {
    if (!HasFlag(kEnabled)) return true;
    // A build that failed left its texture on the sprite but no mask: that
    // one is built again.
    if (mMask->GetTexture() && mMask->GetMask()) {
        // A mask stretched over the area stands for its picture.
        if (mMaskStretched) mMaskTexture = mMask->GetTexture();
        return true;
    }
    // A mask picture that is not there never will be: the area takes no
    // clicks rather than holding its scene back from showing.
    if (!mMaskTexture) {
        if (!mMaskMissingReported)
            VO50::WriteLog(str::Format("Area %s has no mask picture %s%s; it takes no clicks",
                                       GetName().CStr(), mImage.CStr(), mImageMaskSuffix.CStr()));
        mMaskMissingReported = true;
        return true;
    }
    // A mask of another size than the highlight would be laid from the
    // area's corner and miss what is drawn: it is stretched over it.
    const int maskW = int(mMaskTexture->GetWidth()), maskH = int(mMaskTexture->GetHeight());
    // Without a highlight both sizes are 0, which rules out stretching, and the mask is used at
    // its own size.
    const int areaW = mHiliteTexture ? int(mHiliteTexture->GetWidth()) : 0;
    const int areaH = mHiliteTexture ? int(mHiliteTexture->GetHeight()) : 0;
    const bool stretch =
        areaW > 0 && areaH > 0 && maskW > 0 && maskH > 0 && (areaW != maskW || areaH != maskH);
    if (stretch && !mMaskSizeReported) {
        mMaskSizeReported = true;
        VO50::WriteLog(
            str::Format("Area %s: its mask %s%s is %d x %d, its highlight %s%s %d x %d; the mask is "
                        "stretched over the highlight",
                        GetName().CStr(), mImage.CStr(), mImageMaskSuffix.CStr(), maskW, maskH, mImage.CStr(),
                        mImageHilightSuffix.CStr(), areaW, areaH));
    }
    const bool built = stretch ? mMask->CreateCollisionMaskScaled(mMaskTexture, areaW, areaH)
                               : mMask->CreateCollisionMask(mMaskTexture);
    if (!built) {
        ReportError("CreateCollisionMask failed", kSource, 317, false);
        return false;
    }
    // Remembered for later calls: once the sprite has its mask, a repeated Load puts the
    // unstretched picture back in mMaskTexture, and the early return above uses this flag to swap
    // it again.
    mMaskStretched = stretch;
    // GetCenter halves the size of this texture. For a 50 x 50 mask stretched over a 100 x 80
    // highlight the middle is 50 and 40 in, not 25 and 25.
    if (stretch) mMaskTexture = mMask->GetTexture();
    // The mask needs the same origin as the hilite, or hits would be shifted against what is
    // drawn.
    mMask->spec.origin = mHiliteSpec.origin;
    mMask->spec.flags |= VO50::kDrawOrigin;
    return true;
}

bool GameplayArea::CreateCollisionMaskStep() {
    return CreateCollisionMask();
}

void GameplayArea::Reload() {
    Load();
    if (!CreateCollisionMask()) RequestRefresh();
}

// The sprite's mask goes together with the textures, so that the next CreateCollisionMask builds a
// new one instead of returning early. The click, hover and solve handles stay until the
// destructor.
void GameplayArea::Unload() {
    mMaskTexture.reset();
    mHiliteTexture.reset();
    mMask->ReleaseCollisionMask();
    if (mRolloverSound) mRolloverSound->Unload();
}

void GameplayArea::LoadSounds(const TLuaTable& soundsTable, const str& typeName) {
    std::unique_ptr<TLuaTable> t(soundsTable.GetTable(typeName));
    const struct {
        const char* key;
        uint32_t* handle;
    } kSounds[] = {{"click", &mClickSound}, {"hover", &mHoverSound}, {"solve", &mSolveSound}};
    for (const auto& s : kSounds) {
        const str name = t ? t->GetString(s.key, str()) : str();
        // A missing table or name leaves the handle as it was, which is 0 for a new area.
        if (name.IsNotEmpty()) *s.handle = AudioLoad(name);
    }
}

bool GameplayArea::HitTest(const TVec2& point) {
    if (!HasFlag(kActive)) return false;
    // floor rather than a plain cast, which rounds towards zero: -0.5 must become -1, outside, and
    // not pixel 0.
    return mMask->HitTest(int(std::floor(point.x)), int(std::floor(point.y)), GetWorldTransform(), 255, -1);
}

bool GameplayArea::OverlapsInventory(GameplayInventory& inventory) {
    if (!HasFlag(kActive)) return false;
    // The dragged item is placed by its image sprite's spec, while its shape comes from its mask
    // sprite.
    return MaskCollisionSprite::Collides(inventory.GetImageSprite().spec, inventory.GetMaskSprite(),
                                         GetWorldTransform(), *mMask);
}

// The first event with the key wins. The pointer belongs to mEvents and must not be freed by the
// caller.
const GameplayArea::ClickEvent* GameplayArea::FindEvent(const str& key) const {
    for (const auto& e : mEvents)
        if (e->key == key) return e.get();
    return nullptr;
}

bool GameplayArea::HasEventFor(const str& key) const {
    return FindEvent(key) != nullptr;
}

const str& GameplayArea::GetEventFor(const str& key) const {
    if (const ClickEvent* e = FindEvent(key)) return e->event;
    ReportError(str::Format("Cannot find event for inventory '%s'!", key.CStr()), kSource, 402, false);
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const str kEmpty;
    return kEmpty;
}

void GameplayArea::MarkEventUsed(const str& key) {
    // FindEvent is const for the sake of the getters, but the events themselves are not const
    // objects, so the cast may be written through. An unknown key is ignored.
    if (const ClickEvent* e = FindEvent(key)) const_cast<ClickEvent*>(e)->used = true;
}

bool GameplayArea::IsEventUsed(const str& key) const {
    const ClickEvent* e = FindEvent(key);
    return e && e->used;
}

// Counts events, not clicks: one event used twice adds 1.
int32_t GameplayArea::CountUsedEvents() const {
    return int32_t(std::count_if(mEvents.begin(), mEvents.end(), [](const auto& e) { return e->used; }));
}

float GameplayArea::GetProgress() const {
    // At least 1 is divided by, so an area that needs 0 events has progress 0 before any is used.
    // With 2 needed and 3 used the result is 1.5.
    return float(CountUsedEvents()) / float(std::max(mEventsNeededToSolve, 1));
}

bool GameplayArea::CanHold(const GameplayInventory& inventory) const {
    // A name too long for the saved record was reported with the level.
    if (mHeldInventory || !FitsStateString(inventory.GetName())) return false;
    return std::find(mHoldableInventory.begin(), mHoldableInventory.end(), inventory.GetName()) !=
           mHoldableInventory.end();
}

void GameplayArea::Hold(GameplayInventory& inventory) {
    if (mHeldInventory) {
        ReportError("Cannot hold Inventory, slot already taken.", kSource, 592, false);
    } else if (CanHold(inventory)) {
        // The slot keeps a plain pointer and does not own the item, so ClearHeld must be called
        // before the item is destroyed. The name is kept beside it for the saved record.
        mHeldInventory = &inventory;
        mHeldInventoryName = inventory.GetName();
    } else {
        ReportError("Cannot hold Inventory.", kSource, 594, false);
    }
}

void GameplayArea::ClearHeld() {
    mHeldInventory = nullptr;
    mHeldInventoryName = str();
}

bool GameplayArea::IsHoldingCorrectInventory() const {
    if (!mHeldInventory) return false;
    return std::find(mCorrectInventoryToHold.begin(), mCorrectInventoryToHold.end(),
                     mHeldInventory->GetName()) != mCorrectInventoryToHold.end();
}

// The first call sets the bit and starts the pulse, which turns the state to 0, so later calls
// stop at the state test. A pointer that returns during a fade-out finds the bit still set and the
// state 1, and the pulse starts from the alpha reached so far. True is returned just on a starting
// call of an area without a rollover sound; otherwise that sound is started instead.
bool GameplayArea::StartRollover() {
    if (!HasFlag(kHighlighted)) {
        mHiliteState = 1;
        mHiliteTransform.SetAlpha(0.0f);
        mFlags |= kHighlighted;
    }
    if (mHiliteState != 1) return false;
    AudioPlay(mHoverSound);
    StartHilitePulse(false);
    if (!mRolloverSound) return true;
    mRolloverSound->Start();
    return false;
}

// One round goes up to full alpha and then down to mAlphaHilightMin, each in mTimeHilightFade, so
// 500 ms makes a round of 1000 ms. OnPulseAgain then adds the next round, until the tweens are
// removed.
void GameplayArea::StartHilitePulse(bool keepTweens) {
    TransformManager* manager = Manager();
    if (!manager) return;
    if (!keepTweens) manager->RemoveTarget(&mHiliteTransform);
    mHiliteState = 0;
    const uint32_t t = zvlib::MsOrZero(mTimeHilightFade);
    const int id = manager->Add(&mHiliteTransform, AlphaStep(t, 0, 1.0f, kCurrentValue), nullptr,
                                new TM_CallBack{this, &GameplayArea::OnPulseAgain});
    manager->AppendStep(id, AlphaStep(t, 0, mAlphaHilightMin, 1.0f));
}

void GameplayArea::OnPulseAgain(void* owner, TM_Transform*, int) {
    static_cast<GameplayArea*>(owner)->StartHilitePulse(true);
}

// Goes through the virtual Unhighlight, so a derived class can act on the end of a fade.
void GameplayArea::OnUnhighlight(void* owner, TM_Transform*, int sequenceId) {
    static_cast<GameplayArea*>(owner)->Unhighlight(sequenceId);
}

void GameplayArea::HideHilite(bool normalSpeed) {
    // State 1 means that a fade-out or a ShowArea flash may already be running; starting over
    // would restart it on each call.
    if (mHiliteState == 1 || !HasFlag(kHighlighted)) return;
    // The highlighted bit stays set for now, as Draw needs it to show the fade; OnUnhighlight
    // clears it at the end.
    mHiliteState = 1;
    if (TransformManager* manager = Manager()) {
        manager->RemoveTarget(&mHiliteTransform);
        manager->Add(&mHiliteTransform,
                     AlphaStep(zvlib::MsOrZero(normalSpeed ? mTimeHilightFade : mTimeHilightFadeFast), 0,
                               0.0f, kCurrentValue),
                     nullptr, new TM_CallBack{this, &GameplayArea::OnUnhighlight});
    }
    if (mRolloverSound) mRolloverSound->Stop();
}

void GameplayArea::DropHilite() {
    if (TransformManager* manager = Manager()) manager->RemoveTarget(&mHiliteTransform);
    mHiliteTransform.SetAlpha(0.0f);
    mHiliteState = 1;
    // No fade is started that could clear the bit later, so it is cleared here.
    mFlags &= uint8_t(~kHighlighted);
    if (mRolloverSound) mRolloverSound->Stop();
}

void GameplayArea::ShowArea(int32_t delayMs, GameplayArea* area) {
    if (!area || !area->HasFlag(kActive)) return;
    area->mFlags |= kHighlighted;
    // State 1 lets StartRollover take over in the middle of the flash, and makes HideHilite leave
    // the flash alone.
    area->mHiliteState = 1;
    area->mHiliteTransform.SetAlpha(0.0f);
    TransformManager* manager = Manager();
    if (!manager) return;
    manager->RemoveTarget(&area->mHiliteTransform);
    const uint32_t t = zvlib::MsOrZero(area->mTimeHilightFade);
    // With a delay of 200 ms and a fade time of 500 ms the hilite rises from 200 to 700 ms and is
    // gone at 1200 ms.
    const int id = manager->Add(&area->mHiliteTransform, AlphaStep(t, zvlib::MsOrZero(delayMs), 1.0f, 0.0f),
                                nullptr, new TM_CallBack{area, &GameplayArea::OnUnhighlight});
    manager->AppendStep(id, AlphaStep(t, 0, 0.0f, 1.0f));
}

TVec2 GameplayArea::GetCenter() const {
    TDrawSpec c;
    mHiliteSpec.Compose(c, GetWorldTransform());
    const float halfW = mMaskTexture ? float(mMaskTexture->GetWidth()) / 2.0f : 0.0f;
    const float halfH = mMaskTexture ? float(mMaskTexture->GetHeight()) / 2.0f : 0.0f;
    // Translation plus half the mask's size minus the origin: at x 100, with a mask 40 wide and an
    // origin of 10, the middle is 110. Without a mask texture the halves are 0.
    return TVec2(c.matrix.m[2][0] + halfW - c.origin.x, c.matrix.m[2][1] + halfH - c.origin.y);
}

void GameplayArea::PlayClickSound() {
    AudioPlay(mClickSound);
}

}  // namespace zvlib
