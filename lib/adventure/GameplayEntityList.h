#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/adventure/GameplayEntity.h"

namespace zvlib {

// The game's maker of a scene's entities: reads the scene's entity lists
// and the per-kind description tables and appends a new entity per entry.
class GameplayFactory {
public:
    virtual ~GameplayFactory() = default;
    virtual void CreateEntities(std::vector<std::shared_ptr<GameplayEntity>>& out,
                                const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo) = 0;
};

// A scene's entities, sorted once by depth (highest first) and never
// re-sorted. Equal depths keep the factory's order: saved scene records are
// read back by position, so the order must not depend on the sort. Runs one
// virtual of every entity: updates, pauses, saves from first to last, draws
// from last to first (the highest depth on top). Owns the entities; main
// thread only.
class GameplayEntityList {
public:
    using Entities = std::vector<std::shared_ptr<GameplayEntity>>;

    GameplayEntityList(const VO50::TLuaTable& sceneTable, const VO50::TLuaTable& entityInfo,
                       GameplayFactory& factory);

    // Appends the name unless an equal one is listed.
    void AddAnimationName(const str& name);

    void UpdateAll(uint32_t dtMs);
    void DrawAll(const TDrawSpec& parentSpec);
    void PostDrawAll(const TDrawSpec& parentSpec);
    void PauseAll();
    void ResumeAll();
    void LoadAll();
    void UnloadAll();
    void SaveAll(std::vector<uint8_t>& blob);
    // Each entity reads its own GetStateSize() bytes, in list order.
    void LoadAllStates(const uint8_t* bytes);
    uint32_t GetStateSize();
    // Every mask at once; false (stopping there) at the first that fails.
    bool CreateAllCollisionMasks();
    // Masks built in slices of 16 ms of platform time, resuming where the
    // last call stopped; true when every entity is done (at once for a list
    // without entities).
    bool CreateCollisionMasksStep();

    // out = the extra names, then every entity's names in list order (not
    // made unique).
    void CollectImageNames(std::vector<str>& out);
    void CollectAnimationNames(std::vector<str>& out);

    const Entities& GetEntities() const { return mEntities; }
    std::vector<str>& GetExtraImageNames() { return mExtraImageNames; }
    const std::vector<str>& GetExtraAnimationNames() const { return mExtraAnimationNames; }
    size_t GetStepPosition() const { return mStepPosition; }

private:
    void Sort();

    std::vector<str> mExtraImageNames;
    std::vector<str> mExtraAnimationNames;
    Entities mEntities;
    size_t mStepPosition = 0;
};

}  // namespace zvlib
