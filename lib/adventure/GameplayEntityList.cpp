/*
 * Keeps a scene's entities in one depth order and runs each operation over them. The factory fills
 * the list once in the constructor, and Sort fixes the order that updating, saving, loading and
 * drawing rely on. Collision masks can be built in one go or in time slices, with mStepPosition
 * carrying the progress from one slice to the next.
 */
#include "lib/adventure/GameplayEntityList.h"

#include <algorithm>

#include "core/platform/TPlatform.h"

namespace zvlib {

namespace {

constexpr uint32_t kMaskSliceMs = 16;

uint32_t PlatformTime() {
    VO50::TPlatform* platform = VO50::TPlatform::Instance();
    return platform ? platform->GetTime() : 0u;
}

}  // namespace

GameplayEntityList::GameplayEntityList(const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo,
                                       GameplayFactory& factory) {
    factory.CreateEntities(mEntities, sceneTable, entityInfo);
    Sort();
}

void GameplayEntityList::Sort() {
    // Null entries from a factory would be called below; they are dropped.
    mEntities.erase(std::remove(mEntities.begin(), mEntities.end(), nullptr), mEntities.end());
    std::stable_sort(mEntities.begin(), mEntities.end(),
                     [](const std::shared_ptr<GameplayEntity>& a, const std::shared_ptr<GameplayEntity>& b) {
                         // Depths compare unsigned, so a table depth of -1 (4294967295) sorts
                         // ahead of 100 and, as drawing runs backwards, is drawn last.
                         return a->GetDepth() > b->GetDepth();
                     });
    mStepPosition = 0;
}

void GameplayEntityList::AddAnimationName(const str& name) {
    for (const str& n : mExtraAnimationNames)
        if (n == name) return;
    mExtraAnimationNames.push_back(name);
}

void GameplayEntityList::UpdateAll(uint32_t dtMs) {
    for (auto& e : mEntities) e->Update(dtMs);
}

void GameplayEntityList::DrawAll(const TDrawSpec& parentSpec) {
    for (auto it = mEntities.rbegin(); it != mEntities.rend(); ++it) (*it)->Draw(parentSpec);
}

void GameplayEntityList::PostDrawAll(const TDrawSpec& parentSpec) {
    for (auto it = mEntities.rbegin(); it != mEntities.rend(); ++it) (*it)->PostDraw(parentSpec);
}

void GameplayEntityList::PauseAll() {
    for (auto& e : mEntities) e->Pause();
}

void GameplayEntityList::ResumeAll() {
    for (auto& e : mEntities) e->Resume();
}

void GameplayEntityList::LoadAll() {
    for (auto& e : mEntities) e->Load();
}

void GameplayEntityList::UnloadAll() {
    for (auto& e : mEntities) e->Unload();
}

void GameplayEntityList::SaveAll(std::vector<uint8_t>& blob) {
    for (auto& e : mEntities) e->SaveState(blob);
}

void GameplayEntityList::LoadAllStates(const uint8_t* bytes) {
    uint32_t offset = 0;
    for (auto& e : mEntities) {
        e->LoadState(bytes + offset);
        // The size is asked after the read, so an entity whose size depends on its loaded state
        // advances the offset by the new size. It must match what that entity wrote, or every
        // later one reads from the wrong place.
        offset += e->GetStateSize();
    }
}

uint32_t GameplayEntityList::GetStateSize() {
    uint32_t size = 0;
    for (auto& e : mEntities) size += e->GetStateSize();
    return size;
}

bool GameplayEntityList::CreateAllCollisionMasks() {
    for (auto& e : mEntities)
        if (!e->CreateCollisionMask()) return false;
    mStepPosition = 0;
    return true;
}

bool GameplayEntityList::CreateCollisionMasksStep() {
    // Also catches the empty list, which the loop below would index out of range.
    if (mStepPosition >= mEntities.size()) {
        mStepPosition = 0;
        return true;
    }
    const uint32_t t0 = PlatformTime();
    for (;;) {
        // An entity that is not done keeps its position and is asked again, in this slice if time
        // remains or else in the next call.
        if (mEntities[mStepPosition]->CreateCollisionMaskStep()) ++mStepPosition;
        if (mStepPosition >= mEntities.size()) {
            mStepPosition = 0;
            return true;
        }
        const uint32_t t = PlatformTime();
        // Tested after a step, so each call makes some progress. If the sum wraps, the slice
        // merely ends early: from t0 = 4294967290 the limit becomes 10, and t = 4294967291 already
        // passes it. Without a platform the time stays 0 and one call runs until all masks are
        // done.
        if (t >= t0 + kMaskSliceMs || t < t0) return false;
    }
}

void GameplayEntityList::CollectImageNames(std::vector<str>& out) {
    out = mExtraImageNames;
    std::vector<str> names;
    for (auto& e : mEntities) {
        // Collected through a separate vector because GetImageNames empties its argument first;
        // passing out itself would drop the names gathered so far.
        e->GetImageNames(names);
        out.insert(out.end(), names.begin(), names.end());
    }
}

void GameplayEntityList::CollectAnimationNames(std::vector<str>& out) {
    out = mExtraAnimationNames;
    std::vector<str> names;
    for (auto& e : mEntities) {
        e->GetAnimationNames(names);
        out.insert(out.end(), names.begin(), names.end());
    }
}

}  // namespace zvlib
