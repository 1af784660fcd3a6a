#pragma once

#include <memory>

#include "lib/adventure/GameplayEntity.h"
#include "lib/audio/AudioChannel.h"

namespace zvlib {

class SoundEffect;

// An ambient sound of a scene: a sound effect made from its own table,
// played after its delays when activated and paused and resumed with its
// scene. Active while the effect is scheduled or playing; a one-shot clears
// its active bit when it has finished. Kind 10. Main thread only.
class GameplaySound : public GameplayEntity {
public:
    // The effect's end of a one-shot: the sound is no longer active.
    class SoundCallBack : public AM_CallBack {
    public:
        explicit SoundCallBack(GameplaySound* sound) : mSound(sound) {}
        void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance>, bool) override;

    private:
        GameplaySound* mSound;
    };

    explicit GameplaySound(const VO50::TLuaTable& table);
    ~GameplaySound() override;

    // The effect's countdown, then the deferred callback.
    void Update(uint32_t dtMs) override;
    void Draw(const TDrawSpec&) override {}
    void Pause() override;
    void Resume() override;
    TRect GetBounds(const TDrawSpec&) override { return TRect(0, 0, 0, 0); }
    // With play, or for a looping effect: scheduled after "initialdelay" +
    // "delay". Otherwise nothing plays and a given callback clears the
    // active bit. Either way the callback answers at the next update.
    void Activate(bool play, const GameplayCallback* callback) override;
    void Deactivate(bool fade, const GameplayCallback* callback) override;
    void Reload() override;
    void Unload() override;

    SoundEffect& GetEffect() { return *mEffect; }
    // Nothing playing and nothing counted down: the effect has played
    // through.
    bool HasPlayedThrough() const;

private:
    // Declared first: the effect, which holds it as its done callback, goes
    // before it.
    std::shared_ptr<SoundCallBack> mSoundCallBack;
    std::shared_ptr<SoundEffect> mEffect;
};

}  // namespace zvlib
