#pragma once

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// What the library's windows and the profile store ask of the audio
// manager: handles are the sound list's ids (0 = none). The audio manager
// installs itself here when it is made; until then (and in tests without
// one) every caller does without sound. Main thread only.
class LibraryAudio {
public:
    virtual ~LibraryAudio() = default;
    // A handle for the sound text ("name?group=..&volume=.."), 0 when none.
    virtual int Load(const str& sound, bool deferred) = 0;
    // Drops one reference (every one with force).
    virtual void Release(int handle, bool force) = 0;
    // A new playback on a plain channel (no loop, no callback).
    virtual bool Play(int handle) = 0;
    // A new playback on a looping channel (no callback, lead 0) with a rise
    // from 0 to 1 over riseMs at its start and a fall to 0 over fallMs that
    // ends with the sound, the rise on the first pass only.
    virtual bool PlayLoopWithFades(int handle, int riseMs, int fallMs) = 0;
    // 0 not loaded, else the entry's state (1 playing, 2 paused, 3 stopped).
    virtual int GetState(const str& sound) = 0;
    virtual void FadeIn(int handle, int ms) = 0;
    virtual void FadeOut(int handle, int ms) = 0;
    virtual void Pause(int handle) = 0;
    virtual void Resume(int handle) = 0;
    // A volume group under parent (-1 for a root).
    virtual bool AddGroup(int id, int parent, float volume) = 0;
    // The volume of a group (a root, else the first of that id); false when
    // there is none.
    virtual bool SetGroupVolume(int id, float volume) = 0;
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
};

// The installed audio manager, or null.
LibraryAudio* GetLibraryAudio();
void SetLibraryAudio(LibraryAudio* audio);

// Helpers that do nothing without an audio manager or with handle 0.
int AudioLoad(const str& sound, bool deferred = false);
void AudioPlay(int handle);
void AudioRelease(int& handle);

}  // namespace zvlib
