// The window system's sounds through the real sound manager: a button in a
// window script clicks, and the click's samples reach the (null) output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "core/engine/EngineSound.h"
#include "core/engine/WindowProc.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/host/audio/null/NullAudioOutput.h"
#include "core/platform/TGameState.h"
#include "core/sound/TSoundManager.h"
#include "core/sound/TSoundManagerData.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/script/WindowScriptSupport.h"
#include "tests/support/AwaitState.h"

namespace VO50::test {
namespace {

// Fixture that registers the click's bytes as a memory file and puts a null output under the real
// sound manager. The factory hands the output over as a unique_ptr, so the output member is only a
// borrowed pointer and must not be used once its owner has let it go.
class EngineSoundTest : public WindowScriptFixture {
protected:
    void SetUp() override {
        WindowScriptFixture::SetUp();
        std::ifstream in(std::string(ZV_SOURCE_DIR) + "/assets/sounds/click.ogg", std::ios::binary);
        // A file that cannot be opened leaves click empty, and the size check that follows ends
        // the set-up before anything uses it.
        click.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(click.size(), 100u);
        RegisterMemoryFile("sounds/click.ogg", click.data(), click.size());
        assets = std::make_unique<TAssetManager>();
        // Set before CreateSoundManager, so that the manager finds this factory when it needs an
        // output. The lambda captures the fixture, which is why TearDown clears it.
        SetAudioOutputFactory([this]() -> std::unique_ptr<audio::AudioOutput> {
            auto made = std::make_unique<audio::NullAudioOutput>();
            output = made.get();
            return made;
        });
        RegisterSoundSources();
        CreateSoundManager();
    }
    void TearDown() override {
        // The manager goes first, while the assets and the bytes in click are still there.
        DeleteSoundManager();
        SetAudioOutputFactory(nullptr);
        assets.reset();
        RegisterMemoryFile("sounds/click.ogg", nullptr, 0);
        WindowScriptFixture::TearDown();
    }

    // Mixes ms of output while the sound thread services the instances;
    // answers the loudest sample.
    int Listen(int ms) {
        // Each round waits 10 ms and then mixes 441 frames, so Listen(50) makes five rounds. With
        // ms at 0 or less nothing is mixed and the answer is 0.
        int peak = 0;
        for (int t = 0; t < ms; t += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (int16_t s : output->MixFrames(441)) peak = std::max(peak, std::abs(int(s)));
        }
        return peak;
    }

    std::vector<char> click;
    std::unique_ptr<TAssetManager> assets;
    audio::NullAudioOutput* output = nullptr;
};

TEST_F(EngineSoundTest, AButtonPressPlaysItsSoundThroughTheManager) {
    ASSERT_NE(TSoundManager::Instance(), nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(Exec("gId = PushModal('dialog'); MakeDialog { Button { name = 'b', x = 100, y = 100, w = 40, "
                   "h = 20, sound = 'sounds/click.ogg' } }"),
              "");
    // Silence before the press shows that the later peak comes from the click.
    EXPECT_EQ(Listen(50), 0);
    // The button covers x 100 to 140 and y 100 to 120, so 110, 110 lies inside it.
    Send(kEventMouseDown, 110, 110);
    Send(kEventMouseUp, 110, 110);
    EXPECT_EQ(TSoundManager::Instance()->GetInstanceCount(), 1);
    // The sound thread fills the buffer within a pass or two, once it runs.
    int peak = 0;
    AwaitState(
        [&] {
            // Keeps the maximum over all polls, since one Listen may catch only a quiet part of
            // the click.
            peak = std::max(peak, Listen(20));
            return peak > 3000;
        },
        std::chrono::milliseconds(0));
    EXPECT_GT(peak, 3000);
}

TEST_F(EngineSoundTest, MuteAndTheActivationPauseReachTheManager) {
    // The game-state store and the activation state live with the facade.
    TestPlatform facade;
    TSoundManager* manager = TSoundManager::Instance();
    ASSERT_NE(manager, nullptr);
    // A volume that is neither zero nor full, so unmuting has to bring back this value and not a
    // fixed one.
    manager->SetVolume(0.75f);
    TGameState* state = TGameState::Instance();
    ASSERT_NE(state, nullptr);
    state->SetState("mute", "1");
    EXPECT_FLOAT_EQ(manager->GetVolume(-1), 0.0f);
    state->SetState("mute", "0");
    EXPECT_FLOAT_EQ(manager->GetVolume(-1), 0.75f);
    TGameState::DeleteInstance();

    facade.Data().SetActive(false);
    // SetActive changes only the platform data here; this call then carries the state to the
    // manager, so the order matters.
    UpdateSoundSuspension(facade.Data());
    EXPECT_TRUE(manager->IsSystemPaused());
    facade.Data().SetActive(true);
    UpdateSoundSuspension(facade.Data());
    EXPECT_FALSE(manager->IsSystemPaused());
}

}  // namespace
}  // namespace VO50::test
