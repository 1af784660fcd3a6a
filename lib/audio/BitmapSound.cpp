/*
 * Keeps one process-wide factory pointer and makes sounds through it; without a factory, callers
 * get an empty pointer.
 */
#include "lib/audio/BitmapSound.h"

namespace zvlib {

namespace {

BitmapSoundFactory gFactory = nullptr;

}  // namespace

void SetBitmapSoundFactory(BitmapSoundFactory factory) {
    gFactory = factory;
}

std::shared_ptr<BitmapSound> CreateBitmapSound(const VO50::TLuaTable& description) {
    return gFactory ? gFactory(description) : nullptr;
}

}  // namespace zvlib
