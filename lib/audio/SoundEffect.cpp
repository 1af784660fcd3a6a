/*
 * Plays one of a set of loaded sounds after a countdown. Start arms the countdown and Update runs
 * it down, then calls Play, which loads the handles if needed, picks one and starts it on a
 * channel with its own callback. When the end arrives through that callback, SoundEnded rearms the
 * countdown for a loop, or tells the listener once no playback is left. The callbacks hold a plain
 * pointer to the effect, so Unload detaches their channels before dropping them.
 */
#include "lib/audio/SoundEffect.h"

#include <algorithm>

#include "core/script/lua/TLuaTable.h"
#include "lib/audio/AudioManager.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/CreateShared.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"

namespace zvlib {

using namespace VO50;

namespace {

// An animated bitmap's track sound played as a sound effect.
class SoundEffectBitmapSound : public BitmapSound {
public:
    explicit SoundEffectBitmapSound(std::shared_ptr<SoundEffect> effect) : mEffect(std::move(effect)) {}
    void Start() override { mEffect->Start(nullptr); }
    void Update(int elapsedMs) override { mEffect->Update(elapsedMs); }
    void Stop() override { mEffect->Stop(); }
    void Pause() override { mEffect->Pause(); }
    void Resume() override { mEffect->Resume(); }
    void Unload() override { mEffect->Unload(); }

private:
    std::shared_ptr<SoundEffect> mEffect;
};

std::shared_ptr<BitmapSound> MakeBitmapSound(const TLuaTable& description) {
    return std::make_shared<SoundEffectBitmapSound>(CreateShared<SoundEffect>(description));
}

}  // namespace

void InstallSoundEffectBitmapSounds() {
    SetBitmapSoundFactory(&MakeBitmapSound);
}

void SoundEffect::SoundCallBack::OnSoundEvent(std::shared_ptr<TSoundInstance> instance, bool timed) {
    // May delete this callback: nothing of it is used afterwards.
    mOwner->SoundEnded(this, std::move(instance), timed);
}

bool SoundEffect::SoundCallBack::KeepsChannel() const {
    return mOwner->mLoop;
}

void SoundEffect::SoundCallBack::OnChannelGone(AudioChannel*) {
    mOwner->ChannelGone(this);
}

SoundEffect::SoundEffect(const TLuaTable& d) {
    mLoop = d.GetBool("loop", false);
    mName = d.GetString("name", str());
    mDelay = TruncateToInt32(d.GetNumber("delay", 0.0));
    mInitialDelay = TruncateToInt32(d.GetNumber("initialdelay", 0.0));
    const int group = TruncateToInt32(d.GetNumber("groupid", 0.0));
    mOrder = d.GetString("playorder", str("random")) == str("linear") ? kLinear : kRandom;
    std::unique_ptr<TLuaTable> sounds(d.GetTable("sounds"));
    if (!sounds) {
        ReportError(str("No sound files for SoundEffect"), str("soundeffect"), 31, true);
        return;
    }
    const int count = sounds->Length();
    for (int i = 1; i <= count; ++i) {
        str text = sounds->GetStringAt(i, str());
        if (group != 0) {
            const bool options = text.FindChar('?') >= 0;
            text = text.Concat(str::Format(options ? "group=%d" : "?group=%d", group));
        }
        mSounds.push_back(text);
    }
}

SoundEffect::~SoundEffect() {
    Unload();
}

int SoundEffect::GetCurrent() const {
    return mCurrent < mHandles.size() ? mHandles[mCurrent] : 0;
}

void SoundEffect::Start(TSoundCallBack* done) {
    mDone = done;
    // A sum of 0 is still armed and plays on the next Update; a negative one counts as idle.
    mCountdown = mInitialDelay + mDelay;
}

void SoundEffect::Update(int elapsedMs) {
    if (mCountdown < 0) return;
    if (elapsedMs >= mCountdown) {
        // Disarmed before Play, so a countdown rearmed from within it is not overwritten. Time
        // past the end is lost: 50 ms against 30 left plays now and drops the other 20.
        mCountdown = -1;
        Play();
    } else {
        mCountdown -= elapsedMs;
    }
}

void SoundEffect::Load() {
    // When every sound failed to load the list is still empty, so the next Play tries again.
    if (!mHandles.empty()) return;
    AudioManager* audio = AudioManager::Instance();
    if (!audio) return;
    for (const str& text : mSounds)
        if (const int handle = audio->Load(text, false)) mHandles.push_back(handle);
    mCurrent = mHandles.size();
}

void SoundEffect::Play() {
    Load();
    AudioManager* audio = AudioManager::Instance();
    if (mHandles.empty() || !audio) return;
    auto callback = std::make_shared<SoundCallBack>(this);
    // The list owns the callback and the channel gets only a plain pointer, so the entry must stay
    // until the channel has ended or been detached.
    mCallBacks.push_back(callback);
    auto* channel = new AudioChannel(false, callback.get(), 0);
    mChannels[callback.get()] = channel;
    size_t index;
    if (mOrder == kLinear) {
        // With 3 handles the indices run 0, 1, 2, 0.
        index = mNextIndex % mHandles.size();
        mNextIndex = uint32_t((index + 1) % mHandles.size());
    } else {
        // A draw of 0.7 over 3 handles gives 2.1, so index 2; the minimum keeps the index inside
        // the list should the product reach the size.
        index = std::min(size_t(mGenerator.NextDouble() * double(mHandles.size())), mHandles.size() - 1);
    }
    mCurrent = index;
    audio->Play(channel, mHandles[index]);
}

void SoundEffect::Pause() {
    AudioManager* audio = AudioManager::Instance();
    if (const int handle = GetCurrent(); audio && handle) audio->Pause(handle);
}

void SoundEffect::Resume() {
    AudioManager* audio = AudioManager::Instance();
    if (const int handle = GetCurrent(); audio && handle) audio->Resume(handle);
}

void SoundEffect::Stop() {
    AudioManager* audio = AudioManager::Instance();
    if (const int handle = GetCurrent(); audio && handle) audio->Stop(handle);
    // No sound is current from here, so Pause and Resume do nothing until the next Play.
    mCurrent = mHandles.size();
}

void SoundEffect::Unload() {
    AudioManager* audio = AudioManager::Instance();
    // Taken out first: a ChannelGone that comes while a channel is being detached then erases from
    // the emptied member, not from the map being walked.
    std::map<SoundCallBack*, AudioChannel*> channels = std::move(mChannels);
    mChannels.clear();
    if (audio) {
        for (const auto& [callback, channel] : channels) audio->DetachChannel(channel);
        for (int handle : mHandles) audio->Release(handle, false);
    }
    mHandles.clear();
    mCurrent = 0;
    mCallBacks.clear();
}

void SoundEffect::SoundEnded(SoundCallBack* callback, std::shared_ptr<TSoundInstance> instance, bool timed) {
    // Held until this returns, so the handler that called here outlives it.
    std::shared_ptr<SoundCallBack> held = TakeCallBack(callback);
    mChannels.erase(callback);
    // A looping effect returns here, so mDone is not called for it.
    if (mLoop) {
        mCountdown = mInitialDelay + mDelay;
        return;
    }
    // With two playbacks running, the first end leaves one callback in the list and stays silent;
    // the second tells the listener.
    if (mDone && mCallBacks.empty()) {
        // Forgotten first: the handler may start this effect again.
        TSoundCallBack* done = mDone;
        mDone = nullptr;
        done->OnSoundEvent(std::move(instance), timed);
    }
}

// The taken pointer is discarded, which may destroy the callback; unlike SoundEnded this neither
// rearms the countdown nor tells the listener.
void SoundEffect::ChannelGone(SoundCallBack* callback) {
    mChannels.erase(callback);
    TakeCallBack(callback);
}

std::shared_ptr<SoundEffect::SoundCallBack> SoundEffect::TakeCallBack(SoundCallBack* callback) {
    std::shared_ptr<SoundCallBack> taken;
    auto it =
        std::find_if(mCallBacks.begin(), mCallBacks.end(),
                     [callback](const std::shared_ptr<SoundCallBack>& c) { return c.get() == callback; });
    if (it != mCallBacks.end()) {
        taken = std::move(*it);
        mCallBacks.erase(it);
    }
    return taken;
}

}  // namespace zvlib
