/*
 * Runs animated bitmaps on a hand-set clock and logs what their sounds are told. A test gives a
 * bitmap as a Lua expression, which Make turns into a table and then a bitmap. Each Frame call
 * advances one time value, hands it to the platform and the library clock, and updates the bitmap
 * before the tweens. Sounds from the installed factory write to the fixture's log, stamping each
 * play with that same time. The singletons, the Lua state and the global log pointer are set up in
 * SetUp and taken down in TearDown, so a bitmap must not outlive its test.
 */
#pragma once

// Animated bitmaps over a texture world (null device): small PNG frames in
// memory files, a Lua state for descriptions, the library clock, random
// generator and tween manager, and a recording stand-in for track sounds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/Random.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "tests/core/render/support/TextureTestSupport.h"

namespace zvlib::test {

// A track sound that logs what it is told, with the bitmap's clock.
struct SoundLog {
    std::vector<std::string> events;
    uint32_t* now = nullptr;
};

class RecordingSound : public BitmapSound {
public:
    RecordingSound(SoundLog* log, int startDelay) : mLog(log), mStartDelay(startDelay) {}
    void Start() override { mCountdown = mStartDelay; }
    void Update(int elapsedMs) override {
        // A negative countdown means nothing is waiting: before Start, and again once the sound
        // has played, so one Start logs at most one play.
        if (mCountdown < 0) return;
        // With a delay of 100 and updates of 40 ms the countdown goes 100, 60, 20, and the third
        // update logs the play.
        if (elapsedMs >= mCountdown) {
            mCountdown = -1;
            mLog->events.push_back("play " + std::to_string(*mLog->now));
        } else {
            mCountdown -= elapsedMs;
        }
    }
    void Stop() override { mLog->events.push_back("stop"); }
    void Pause() override { mLog->events.push_back("pause"); }
    void Resume() override { mLog->events.push_back("resume"); }

private:
    SoundLog* mLog;
    int mStartDelay;
    int mCountdown = -1;
};

inline SoundLog* gSoundLog = nullptr;

inline std::shared_ptr<BitmapSound> MakeRecordingSound(const VO50::TLuaTable& t) {
    // Each part is cut to whole milliseconds before the sum, so 1.9 and 1.9 give 2, not 3.
    const int delay = int(t.GetNumber("initialdelay", 0.0)) + int(t.GetNumber("delay", 0.0));
    return std::make_shared<RecordingSound>(gSoundLog, delay);
}

inline uint32_t Opaque(uint32_t, uint32_t) {
    return 0xFFFFFFFFu;
}

class BitmapFixture : public ::testing::Test {
protected:
    void SetUp() override {
        world.UseNullDevice();
        world.platform.SetTime(kStart);
        Random::Create();
        Random::Instance()->GetGenerator().Seed(2024);
        DeltaTime::Create();
        TransformManager::Create();
        DeltaTime::Instance()->Reset(kStart);
        L = luaL_newstate();
        luaL_openlibs(L);
        sounds.now = &now;
        gSoundLog = &sounds;
        SetBitmapSoundFactory(&MakeRecordingSound);
    }
    void TearDown() override {
        SetBitmapSoundFactory(nullptr);
        gSoundLog = nullptr;
        // The bitmap goes while its log, the singletons and the Lua state still exist; lua_close
        // waits until the tables made on that state are cleared.
        bitmap.reset();
        tables.clear();
        TransformManager::Destroy();
        DeltaTime::Destroy();
        Random::Destroy();
        lua_close(L);
    }

    // Frame images name0.png .. name<n-1>.png of w x h.
    void AddFrames(const std::string& prefix, int n, uint32_t w = 8, uint32_t h = 6) {
        for (int i = 0; i < n; ++i) world.AddPng(prefix + std::to_string(i) + ".png", w, h, Opaque);
    }
    // The table a Lua expression makes; kept until the test ends.
    VO50::TLuaTable* Table(const std::string& expression) {
        const std::string code = "return " + expression;
        // A failed load skips the call. Either failure leaves a message on the stack, which is
        // swapped for an empty table so that the wrapper below still finds one.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        // Held by pointer, so tables handed out earlier stay valid when the vector grows.
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        return tables.back().get();
    }
    AnimatedBitmap& Make(const std::string& description) {
        bitmap = CreateAnimatedBitmap(*Table(description));
        return *bitmap;
    }
    // One heartbeat ms later: the bitmaps update, then the tweens.
    void Frame(uint32_t ms, AnimatedBitmap* b = nullptr) {
        now += ms;
        world.platform.SetTime(now);
        DeltaTime::Instance()->lastTime = now;
        DeltaTime::Instance()->delta = int32_t(ms);
        (b ? b : bitmap.get())->Update();
        TransformManager::Instance()->Update();
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        std::istringstream in(world.files.Log());
        std::string line;
        while (std::getline(in, line)) {
            // The search starts at column 20 to pass over the head of the line; lines with no
            // separator after that are dropped.
            const size_t at = line.find(": ", 20);
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool LogHas(const std::string& start) const {
        for (const std::string& l : LogLines())
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }

    static constexpr uint32_t kStart = 1000;
    VO50::test::TextureWorld world;
    lua_State* L = nullptr;
    uint32_t now = kStart;
    SoundLog sounds;
    std::vector<std::unique_ptr<VO50::TLuaTable>> tables;
    std::shared_ptr<AnimatedBitmap> bitmap;
};

}  // namespace zvlib::test
