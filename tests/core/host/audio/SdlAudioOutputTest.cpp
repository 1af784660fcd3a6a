// One run of the SDL output on SDL's dummy driver: it opens, and a looping
// buffer's play cursor moves by itself.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/host/audio/sdl/SdlAudioOutput.h"
#include "tests/support/AwaitState.h"

namespace VO50::audio {
namespace {

TEST(SdlAudioOutput, PlaysOnTheDummyDriver) {
    // Whatever the caller's environment: no sound card is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioOutput output;
    ASSERT_TRUE(output.Started()) << output.StartError();
    EXPECT_EQ(output.CheckDevice(), Result::Ok);
    EXPECT_EQ(output.GetRate(), 44100);
    EXPECT_EQ(output.GetDescription(), "SDL audio, driver dummy");
    EXPECT_GT(output.GetWriteLeadFrames(), 0u);

    std::unique_ptr<AudioBuffer> buffer;
    ASSERT_EQ(output.CreateBuffer({2, 22050, 16}, 524288, buffer), Result::Ok);
    ASSERT_EQ(buffer->Play(true), Result::Ok);
    uint32_t play = 0, write = 0;
    // The device pulls on its own thread, when the machine lets it run.
    Result position = Result::Ok;
    VO50::test::AwaitState(
        [&] {
            position = buffer->GetCurrentPosition(&play, &write);
            return position != Result::Ok || play != 0;
        },
        std::chrono::milliseconds(10));
    ASSERT_EQ(position, Result::Ok);
    EXPECT_GT(play, 0u);
    EXPECT_NE(write, play);
    ASSERT_EQ(buffer->Stop(), Result::Ok);
}

}  // namespace
}  // namespace VO50::audio
