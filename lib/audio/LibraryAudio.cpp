/*
 * Forwards sound calls to one installed, non-owned manager, and does nothing while none is set.
 */
#include "lib/audio/LibraryAudio.h"

namespace zvlib {

namespace {
LibraryAudio* gAudio = nullptr;
}

LibraryAudio* GetLibraryAudio() {
    return gAudio;
}

void SetLibraryAudio(LibraryAudio* audio) {
    gAudio = audio;
}

int AudioLoad(const str& sound, bool deferred) {
    if (sound.IsEmpty() || !gAudio) return 0;
    return gAudio->Load(sound, deferred);
}

void AudioPlay(int handle) {
    if (handle && gAudio) gAudio->Play(handle);
}

void AudioRelease(int& handle) {
    if (handle && gAudio) gAudio->Release(handle, false);
    // Cleared even without a manager, so releasing the same variable twice is harmless.
    handle = 0;
}

}  // namespace zvlib
