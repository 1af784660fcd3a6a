#pragma once

// The audio manager over the sound engine's test rig: a sound list and PCM
// sounds "audio/<id>.pcm" in memory files, the null output, the library
// frame clock and the heartbeat's updater list, all moved by the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/audio/AudioChannel.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/WindowManager.h"
#include "tests/core/sound/support/SoundRig.h"

namespace zvlib::test {

// Records when (library frame time) it was told and with what.
class RecordingCallBack : public AM_CallBack {
public:
    void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance> instance, bool hasSound) override {
        times.push_back(DeltaTime::Instance()->lastTime);
        withSound.push_back(hasSound && instance != nullptr);
        if (onEvent) onEvent();
    }
    std::vector<uint32_t> times;
    std::vector<bool> withSound;
    std::function<void()> onEvent;
};

class AudioFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kStart = 1000;

    void SetUp() override {
        DeltaTime::Create();
        DeltaTime::Instance()->lastTime = kStart;
        rig.platform.SetTime(kStart);
        heartbeat = WindowManager::Create();
    }
    void TearDown() override {
        AudioManager::Destroy();
        WindowManager::Destroy();
        DeltaTime::Destroy();
        tables.clear();
        if (L) lua_close(L);
    }

    // The manager over this sound list text, registered as the heartbeat
    // does it (paused).
    AudioManager& Make(const std::string& list) {
        rig.files.Add("audio/snd.txt", VO50::soundtest::Bytes(list.begin(), list.end()));
        return MakeWithoutList();
    }
    AudioManager& MakeWithoutList() {
        AudioManager::Create();
        heartbeat->AddUpdater(AudioManager::Instance(), true);
        return Audio();
    }
    AudioManager& Audio() { return *AudioManager::Instance(); }

    // Sound id as ms of a constant level (8 kHz mono unless given).
    void AddSound(int id, int ms, int16_t level = 8000, int rate = 8000, int channels = 1) {
        VO50::soundtest::PcmSound pcm;
        pcm.rate = rate;
        pcm.channels = channels;
        pcm.samples = VO50::soundtest::Level(int(int64_t(ms) * rate / 1000), level, channels);
        rig.Add("audio/" + std::to_string(id) + ".pcm", std::move(pcm));
    }

    uint32_t Now() const { return DeltaTime::Instance()->lastTime; }
    // The clock at kStart + ms, then one update.
    void At(uint32_t ms) {
        rig.platform.SetTime(kStart + ms);
        DeltaTime::Instance()->lastTime = kStart + ms;
        Audio().Update();
    }
    // Updates every step ms from the current time up to and including kStart + ms.
    void RunTo(uint32_t ms, uint32_t step = 10) {
        for (uint32_t t = Now() - kStart + step; t <= ms; t += step) At(t);
    }
    bool UpdaterPaused() const { return heartbeat->IsUpdaterPaused(AudioManager::Instance()); }

    AudioChannel* Channel(int handle, size_t index = 0) {
        const SoundEntry* entry = Audio().GetEntry(handle);
        return entry && index < entry->channels.size() ? entry->channels[index].get() : nullptr;
    }
    float Volume(int handle, size_t index = 0) {
        AudioChannel* channel = Channel(handle, index);
        return channel ? channel->GetCurrentVolume() : -1.0f;
    }

    // The table a Lua expression makes; kept until the test ends.
    VO50::TLuaTable* Table(const std::string& expression) {
        if (!L) {
            L = luaL_newstate();
            luaL_openlibs(L);
        }
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        return tables.back().get();
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        std::istringstream in(rig.files.Log());
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find(": ", 20);
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool LogHas(const std::string& text) const {
        for (const std::string& l : LogLines())
            if (l == text) return true;
        return false;
    }

    VO50::soundtest::SoundRig rig;
    WindowManager* heartbeat = nullptr;
    lua_State* L = nullptr;
    std::vector<std::unique_ptr<VO50::TLuaTable>> tables;
};

}  // namespace zvlib::test
