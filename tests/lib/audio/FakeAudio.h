/*
 * Stands in for the library's audio by installing itself through SetLibraryAudio when built and
 * clearing that pointer when destroyed, so two instances should not overlap. Load hands out
 * handles by name, and the playing, fading and pausing calls turn the handle back into that name
 * and append one line of text to a shared list. A test then reads the list in call order, or
 * filters it by prefix. Groups and states are kept as plain data beside the list.
 */
#pragma once

// An audio manager that records what the library asks of it.

#include <map>
#include <string>
#include <vector>

#include "lib/audio/LibraryAudio.h"

namespace zvlib::test {

class FakeAudio : public LibraryAudio {
public:
    FakeAudio() { SetLibraryAudio(this); }
    ~FakeAudio() override { SetLibraryAudio(nullptr); }

    // Handles count up from 1 in order of first load. Nothing here erases one, Release included,
    // so size plus one is unused; a name loaded again keeps its first handle.
    int Load(const str& sound, bool deferred) override {
        const std::string name = sound.CStr();
        auto it = handles.find(name);
        const int handle = it != handles.end() ? it->second : int(handles.size()) + 1;
        handles[name] = handle;
        Log("load " + name + (deferred ? " deferred" : ""));
        return handle;
    }
    void Release(int handle, bool force) override {
        Log("release " + Name(handle) + (force ? " force" : ""));
    }
    bool Play(int handle) override {
        Log("play " + Name(handle));
        return true;
    }
    // Sets the state that GetState reports; Play leaves it at 0, and Release does not reset it.
    bool PlayLoopWithFades(int handle, int rise, int fall) override {
        Log("loop " + Name(handle) + " " + std::to_string(rise) + " " + std::to_string(fall));
        states[Name(handle)] = 1;
        return true;
    }
    int GetState(const str& sound) override {
        auto it = states.find(sound.CStr());
        return it == states.end() ? 0 : it->second;
    }
    void FadeIn(int handle, int ms) override { Log("fadein " + Name(handle) + " " + std::to_string(ms)); }
    void FadeOut(int handle, int ms) override { Log("fadeout " + Name(handle) + " " + std::to_string(ms)); }
    void Pause(int handle) override { Log("pause " + Name(handle)); }
    void Resume(int handle) override { Log("resume " + Name(handle)); }
    bool AddGroup(int id, int parent, float volume) override {
        groups.push_back({id, parent, volume});
        return true;
    }
    bool SetGroupVolume(int id, float volume) override {
        // std::to_string prints six decimals, so 0.5 is logged as 0.500000.
        Log("groupvolume " + std::to_string(id) + " " + std::to_string(volume));
        return true;
    }
    void PauseAll() override { Log("pauseall"); }
    void ResumeAll() override { Log("resumeall"); }

    std::string Name(int handle) const {
        for (const auto& h : handles)
            if (h.second == handle) return h.first;
        // An unknown handle, say 7, is logged as ?7 instead of failing.
        return "?" + std::to_string(handle);
    }
    void Log(const std::string& line) { calls.push_back(line); }
    // The calls that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    struct Group {
        int id, parent;
        float volume;
    };
    std::vector<std::string> calls;
    std::map<std::string, int> handles;
    std::map<std::string, int> states;
    std::vector<Group> groups;
};

}  // namespace zvlib::test
