/*
 * Keeps one player pointer for the whole program and answers with a silent player while it is
 * null, so callers of Instance need no null check.
 */
#include "core/script/windows/TSoundPlayer.h"

namespace VO50 {

namespace {

class SilentSoundPlayer : public TSoundPlayer {
public:
    std::shared_ptr<Sound> GetSound(const str&, bool) override { return {}; }
    void Play(const std::shared_ptr<Sound>&, int) override {}
};

TSoundPlayer* gInstalled = nullptr;

}  // namespace

TSoundPlayer& TSoundPlayer::Instance() {
    static SilentSoundPlayer silent;
    return gInstalled ? *gInstalled : silent;
}

void TSoundPlayer::SetInstance(TSoundPlayer* player) {
    gInstalled = player;
}

}  // namespace VO50
