#pragma once

// Test support: a sound player that knows the sounds it is told about and
// records every lookup and every play.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/script/windows/TSoundPlayer.h"

namespace VO50::test {

class RecordingSoundPlayer : public TSoundPlayer {
public:
    struct NamedSound : Sound {
        explicit NamedSound(std::string n) : name(std::move(n)) {}
        std::string name;
    };

    // Installs itself; uninstalls when destroyed.
    RecordingSoundPlayer() { TSoundPlayer::SetInstance(this); }
    ~RecordingSoundPlayer() override { TSoundPlayer::SetInstance(nullptr); }

    std::shared_ptr<Sound> GetSound(const str& name, bool immediateLoad) override {
        lookups.push_back(std::string(name.CStr()) + (immediateLoad ? " now" : ""));
        if (!known.count(name.CStr())) return {};
        return std::make_shared<NamedSound>(name.CStr());
    }
    void Play(const std::shared_ptr<Sound>& sound, int fadeInMs) override {
        auto* named = static_cast<NamedSound*>(sound.get());
        plays.push_back(named->name + " fade " + std::to_string(fadeInMs));
    }

    std::set<std::string> known;
    std::vector<std::string> lookups;
    std::vector<std::string> plays;
};

}  // namespace VO50::test
