#pragma once

#include <cstdint>

#include "core/foundation/str.h"
#include "core/platform/TGameStateHandler.h"

namespace VO50 {

// The game-state handler of a host portal's game wrapper (MSN, Zylom or
// AOL). Keys the game writes become text messages to the wrapper, cut into
// 8-byte chunks for the portal channel (GetPortalChannel); the wrapper's
// codes arrive as the key "windowmessage" and become pause, mute, restart
// and back-to-menu requests. The handler keeps the portal's play clock and
// the time the wrapper kept the game paused, which the platform data takes
// off its time. The portal state exists once per process and is shared by
// every handler. MSN and Zylom talk to the wrapper; AOL only names itself
// ("systemmode") and consumes the same keys. Main thread only.
class TMsnZylomHandler : public TGameStateHandler {
public:
    bool SetState(const char* key, const char* value) override;
    const char* GetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;

private:
    bool mAol = false;
};

// Called by the engine entry for "-msn" (and "-pq="), "-zylom" and "-aol":
// each appends a new handler to the game-state chain. The first sets MSN
// mode and makes the play clock, the second sets Zylom mode.
void StartMsnPortal();
void StartZylomPortal();
void StartAolPortal();

// Milliseconds the wrapper kept the game paused, while a portal is active;
// else 0.
uint32_t PortalPausedTime();

// Back to the state of a fresh run: no mode, every flag and counter as at
// start (tests run several portals in one process).
void ResetPortalState();

}  // namespace VO50
