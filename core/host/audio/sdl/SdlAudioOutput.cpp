/*
 * Feeds an SDL playback device from the mixer. The constructor starts the subsystem, opens the
 * device and unpauses it last; from then on SDL calls Callback, which pulls frames out of Mix. A
 * failed step leaves mDevice at 0 and SDL's reason in mStartError.
 */
#include "core/host/audio/sdl/SdlAudioOutput.h"

#include <SDL.h>

namespace VO50::audio {

SdlAudioOutput::SdlAudioOutput() : AudioMixer(false, kRate, kPeriodFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        mStartError = SDL_GetError();
        return;
    }
    mSubsystem = true;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kPeriodFrames;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        mStartError = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Cleared so that the destructor does not quit the subsystem a second time.
        mSubsystem = false;
        return;
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) mDriver = name;
    // The device may take a longer period than asked for.
    SetWriteLeadFrames(have.samples > 0 ? have.samples : kPeriodFrames);
    SetPresent(true);
    // SDL opens a device paused, so no callback runs before the write lead and presence are set.
    SDL_PauseAudioDevice(mDevice, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing waits for a running callback, so the mixer is not used after.
    if (mDevice != 0) SDL_CloseAudioDevice(mDevice);
    if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudioOutput::GetDescription() const {
    if (!Started()) return "no sound device (" + mStartError + ")";
    return "SDL audio, driver " + mDriver;
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // A stereo frame is 4 bytes: 4,096 bytes make 1,024 frames.
    output->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

}  // namespace VO50::audio
