#include "lib/adventure/Gameplay.h"

#include <algorithm>

#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayScene.h"

namespace zvlib {

using namespace VO50;

// The location's saved state: one byte stream, rewritten after each settled change.

void Gameplay::RefreshSavedState() {
    if (!locationComplete) SaveState(true);
}

void Gameplay::SaveState(bool playTimeOnly) {
    const uint32_t t = uint32_t(playTime);
    const uint8_t bytes[4] = {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
    if (playTimeOnly && stateStream.size() >= 4) {
        std::copy(bytes, bytes + 4, stateStream.begin());
        return;
    }
    stateStream.assign(bytes, bytes + 4);
    uint8_t sceneIndex = 0;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].get() == currentScene) sceneIndex = uint8_t(i);
    stateStream.push_back(sceneIndex);
    uint8_t areaField = 0;
    if (currentScene && lastClickedArea) {
        const auto& areas = currentScene->GetAreas();
        for (size_t i = 0; i < areas.size() && i < 255; ++i)
            if (areas[i] == lastClickedArea) areaField = uint8_t(i + 1);
    }
    stateStream.push_back(areaField);
    SaveGameState(stateStream);
}

void Gameplay::LoadState(const uint8_t*, size_t) {}

}  // namespace zvlib
