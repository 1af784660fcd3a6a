// The play screen's metrics: what it tells the game-state store as the
// location is played.

#include "game/base/QLNPlayerData.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNPlayMetrics.h"
#include "lib/adventure/GameplayEntity.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"

namespace velmora {

using VO50::str;

void QLNGameplay::SetCurrentScene(zvlib::GameplayScene* scene) {
    currentScene = scene;
    // Only the scene's own clock restarts here. timeSinceLast runs on across scenes, because it
    // measures the time since the last progressing click.
    screenTime = 0;
    const QLNPlayerData* player = QLNPlayerData::Instance();
    QLNPlayMetrics(gameState).WriteSceneChange(player ? player->record.currentLocation : 0,
                                               scene ? &scene->GetName() : nullptr);
}

void QLNGameplay::OnItemReachedHud() {
    Gameplay::OnItemReachedHud();
    MetricsProgressingClick(QLNPlayMetrics::kItemFound);
}

void QLNGameplay::MetricsAddFrameTime(uint32_t ms) {
    // Unsigned counters: a very long scene wraps rather than going negative.
    timeSinceLast += ms;
    screenTime += ms;
    QLNPlayMetrics(gameState).WriteTimes(timeSinceLast, screenTime);
}

void QLNGameplay::MetricsProgressingClick(const char* clickName) {
    QLNPlayMetrics(gameState).WriteProgressingClick(clickName);
    // The next frame counts from zero: after 5000 ms without progress, a click and then a 16 ms
    // frame make MetricsAddFrameTime write 16 as the time since the last click.
    timeSinceLast = 0;
}

void QLNGameplay::MetricsAreaCompleted(const str& name) {
    QLNPlayMetrics(gameState).WriteAreaCompleted(name, CountActiveItems());
}

void QLNGameplay::MetricsHint() {
    QLNPlayMetrics(gameState).WriteHint();
}

void QLNGameplay::MetricsPlayEnded() {
    QLNPlayMetrics(gameState).WritePlayEnded(CountActiveItems());
}

int QLNGameplay::CountActiveItems() const {
    // Between scenes there is nothing to count, so the metrics get 0. Otherwise the count covers
    // the current scene alone, not the whole location.
    if (!currentScene) return 0;
    int count = 0;
    for (const zvlib::GameplayItem* item : currentScene->GetItems())
        if (item && item->HasFlag(zvlib::GameplayEntity::kActive)) ++count;
    return count;
}

}  // namespace velmora
