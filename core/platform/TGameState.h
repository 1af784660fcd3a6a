#pragma once

#include <map>

#include "core/foundation/str.h"
#include "core/platform/TGameStateHandler.h"
#include "core/platform/TMasterVolumeControl.h"

namespace VO50 {

// The process-wide game-state store: every key written is kept and offered
// to the handler chain; handlers may also rewrite what a read reports and
// answer the host's yes/no questions. A key written as "++name" increments
// the count stored under "name". Main thread only.
class TGameState {
public:
    // Null while no engine facade exists; otherwise the store, made on the
    // first call (which also runs the script registrar, when one is set).
    static TGameState* Instance();
    // Deletes the store and, with it, every handler (Shutdown, then delete,
    // in list order). Handlers added while no store exists are released too.
    static void DeleteInstance();

    // Appends to the chain; callable before the store exists. The store
    // takes ownership. Null is ignored.
    static void AddHandler(TGameStateHandler* handler);

    // The sound manager's master volume, for "mute"; null (the default)
    // leaves the sound alone. Not owned.
    static void SetVolumeControl(TMasterVolumeControl* control);
    static TMasterVolumeControl* GetVolumeControl();

    // Runs when the store is made, e.g. to register the store's functions in
    // the window script. Null clears it.
    using Registrar = void (*)(TGameState* state);
    static void SetScriptRegistrar(Registrar registrar);

    virtual ~TGameState();

    void SetState(const str& key, const str& value);
    void SetStateInt(const str& key, int value);
    // The stored value (an absent key is stored empty), then rewritten by
    // each handler in turn.
    str GetState(const str& key);

    bool QueryMuteGame();
    bool QueryRestartMode();
    bool QueryJumpToMenu();

    float GetSavedVolume() const { return mSavedVolume; }

private:
    TGameState() = default;
    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    struct Less {
        bool operator()(const str& a, const str& b) const { return a.Less(b); }
    };
    std::map<str, str, Less> mStates;
    float mSavedVolume = 0.0f;
};

}  // namespace VO50
