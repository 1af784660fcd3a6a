#pragma once

// Test support for the adventure core: description tables from Lua
// expressions, a recording entity kind and its factory, a recording audio
// manager, and callback records that count their calls.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayEntityList.h"

namespace zvlib::test {

// A Lua state whose expressions become tables (kept until destruction).
class LuaTables {
public:
    LuaTables() {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    ~LuaTables() {
        tables.clear();
        lua_close(L);
    }
    VO50::TLuaTable& operator()(const std::string& expression) {
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        return *tables.back();
    }

    lua_State* L;
    std::vector<std::unique_ptr<VO50::TLuaTable>> tables;
};

// A callback record that counts its calls and keeps the last value.
struct CountingCallback {
    GameplayCallback record{this, [](void* self, int value) {
                                auto* c = static_cast<CountingCallback*>(self);
                                ++c->calls;
                                c->lastValue = value;
                            }};
    int calls = 0;
    int lastValue = -1;
};

// An entity that writes "<name> <operation>" for each call into a shared
// log; its mask steps follow a script of results.
class RecordingEntity : public GameplayEntity {
public:
    RecordingEntity(const VO50::TLuaTable& t, std::vector<std::string>* log)
        : GameplayEntity(t, kLayerKind), mLog(log) {}

    void Update(uint32_t dt) override {
        Note("update");
        GameplayEntity::Update(dt);
    }
    void Draw(const TDrawSpec&) override { Note("draw"); }
    void PostDraw(const TDrawSpec&) override { Note("postdraw"); }
    void Pause() override { Note("pause"); }
    void Resume() override { Note("resume"); }
    TRect GetBounds(const TDrawSpec&) override { return TRect(0, 0, 0, 0); }
    void Reload() override {}
    void Unload() override { Note("unload"); }
    void Load() override { Note("load"); }
    void GetImageNames(std::vector<str>& out) override {
        out.clear();
        for (const std::string& n : images) out.push_back(n.c_str());
    }
    void GetAnimationNames(std::vector<str>& out) override {
        out.clear();
        for (const std::string& n : animations) out.push_back(n.c_str());
    }
    bool CreateCollisionMask() override {
        Note("mask");
        return maskResult;
    }
    bool CreateCollisionMaskStep() override {
        Note("step");
        if (onStep) onStep();
        if (stepResults.empty()) return true;
        const bool r = stepResults.front();
        stepResults.erase(stepResults.begin());
        return r;
    }
    void SetDeferred() { mDeferredPending = true; }

    std::vector<std::string> images, animations;
    std::vector<bool> stepResults;
    std::function<void()> onStep;
    bool maskResult = true;

private:
    void Note(const char* what) { mLog->push_back(std::string(GetName().CStr()) + " " + what); }
    std::vector<std::string>* mLog;
};

// Makes one entity per element of the scene table's "entities" array.
class RecordingFactory : public GameplayFactory {
public:
    explicit RecordingFactory(std::vector<std::string>* log) : mLog(log) {}
    void CreateEntities(std::vector<std::shared_ptr<GameplayEntity>>& out, const VO50::TLuaTable& scene,
                        const VO50::TLuaTable&) override {
        for (int i = 1;; ++i) {
            std::unique_ptr<VO50::TLuaTable> entry(
                std::unique_ptr<VO50::TLuaTable>(scene.GetTable("entities"))->GetTableAt(i));
            if (!entry) break;
            auto e = std::make_shared<RecordingEntity>(*entry, mLog);
            made.push_back(e.get());
            out.push_back(e);
        }
    }
    std::vector<RecordingEntity*> made;

private:
    std::vector<std::string>* mLog;
};

// The audio manager's handle calls, recorded; sound names are numbered
// from 1 in the order they are first loaded.
class RecordingAudio : public GameplayAudio {
public:
    RecordingAudio() { SetGameplayAudio(this); }
    ~RecordingAudio() override { SetGameplayAudio(nullptr); }
    uint32_t Load(const str& name) override {
        calls.push_back(std::string("load ") + name.CStr());
        names.push_back(name.CStr());
        return uint32_t(names.size());
    }
    void Play(uint32_t h) override { calls.push_back("play " + names[h - 1]); }
    void Pause(uint32_t h) override { calls.push_back("pause " + names[h - 1]); }
    void Resume(uint32_t h) override { calls.push_back("resume " + names[h - 1]); }
    void Release(uint32_t h) override { calls.push_back("release " + names[h - 1]); }

    std::vector<std::string> calls;
    std::vector<std::string> names;
};

}  // namespace zvlib::test
