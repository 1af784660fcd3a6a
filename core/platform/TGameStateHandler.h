#pragma once

namespace VO50 {

// One link of the game-state chain. The store offers every key written to
// each handler in registration order and asks them its questions; it owns
// the handlers and calls Shutdown once on each just before deleting it.
// Keys and values are zero-terminated UTF-8 texts. Main thread only.
class TGameStateHandler {
public:
    virtual ~TGameStateHandler() = default;

    // True consumes the key: later handlers do not see it and the store's
    // own "mute" handling does not run. The value is stored either way.
    virtual bool SetState(const char* key, const char* value) = 0;

    // The value to report for key, given what earlier links reported. The
    // text must stay valid until the next call on this handler; the store
    // copies it at once. Null counts as the empty text.
    virtual const char* GetState(const char* key, const char* value) { return value; }

    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    // Nobody asks this one; it keeps the interface whole for plug-ins.
    virtual bool QueryPaused() { return false; }

    virtual void Shutdown() {}
};

}  // namespace VO50
