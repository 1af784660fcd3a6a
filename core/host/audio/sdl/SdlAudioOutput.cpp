#include "core/host/audio/sdl/SdlAudioOutput.h"

#include <SDL.h>

namespace VO50::audio {

SdlAudioOutput::SdlAudioOutput() : AudioMixer(false, kRate, kPeriodFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        startError_ = SDL_GetError();
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kPeriodFrames;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        startError_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) driver_ = name;
    // The device may take a longer period than asked for.
    SetWriteLeadFrames(have.samples > 0 ? have.samples : kPeriodFrames);
    SetPresent(true);
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing waits for a running callback, so the mixer is not used after.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudioOutput::GetDescription() const {
    if (!Started()) return "no sound device (" + startError_ + ")";
    return "SDL audio, driver " + driver_;
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    output->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

}  // namespace VO50::audio
