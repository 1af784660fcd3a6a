#include "lib/adventure/ConversationVoice.h"

#include <memory>

#include "lib/audio/AudioChannel.h"
#include "lib/audio/AudioManager.h"

namespace zvlib {

namespace {

// Hands the channel's end to the listener once; the channel owns nothing of it.
class ChannelEnd final : public AM_CallBack {
public:
    explicit ChannelEnd(VoiceListener* listener) : mListener(listener) {}
    // The channel has let go of this callback before calling it.
    void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance>, bool) override {
        VoiceListener* l = mListener;
        delete this;
        if (l) l->OnVoiceEnded();
    }
    void OnChannelGone(AudioChannel*) override { delete this; }

private:
    VoiceListener* mListener;
};

class ManagerVoice final : public ConversationVoice {
public:
    uint32_t Load(const str& name) override {
        AudioManager* m = AudioManager::Instance();
        const int handle = m ? m->Load(name) : 0;
        return handle > 0 ? uint32_t(handle) : 0u;
    }
    void Play(uint32_t handle, VoiceListener* listener) override {
        if (!handle) return;
        AudioManager* m = AudioManager::Instance();
        // The callback deletes itself when it fires or its channel goes. A
        // voice that cannot play ends at once, so its line is not held.
        if (!m || !m->Play(new AudioChannel(false, new ChannelEnd(listener), 0), int(handle))) {
            if (listener) listener->OnVoiceEnded();
        }
    }
    void Stop(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance(); m && handle) m->Stop(int(handle));
    }
    void Pause(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance(); m && handle) m->Pause(int(handle));
    }
    void Resume(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance(); m && handle) m->Resume(int(handle));
    }
    void Release(uint32_t handle) override {
        if (AudioManager* m = AudioManager::Instance(); m && handle) m->Release(int(handle));
    }
};

ManagerVoice gManagerVoice;
ConversationVoice* gVoice = &gManagerVoice;

}  // namespace

void SetConversationVoice(ConversationVoice* voice) {
    gVoice = voice ? voice : &gManagerVoice;
}

ConversationVoice& GetConversationVoice() {
    return *gVoice;
}

}  // namespace zvlib
