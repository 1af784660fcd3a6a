#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The player's progress through the game, stored byte for byte as the
// current user's "playerdata" value: 28 bytes, numbers little-endian.
//   0 boardsCompleted   journal magic boards solved or skipped (saturates)
//   4 playTime          play time of every finished location (saturates)
//   8 currentLocation   the location in play, 0 for the first
//  12 tutorialsShown    one bit per game tutorial already shown
//  16 magicsOwned       bit i: the magic of MagicType i is owned
//  20 gameState         the progress word Lua GetGameState answers
//  24 forFunDialogShown 1 once the magic tab offered its play-for-fun dialog
//  25 padding           3 bytes, kept as they are (a new game leaves them)
struct PlayerDataRecord {
    static constexpr size_t kSize = 28;
    // Bytes a new game clears: every field, not the padding.
    static constexpr size_t kFieldBytes = 25;

    uint32_t boardsCompleted = 0;
    uint32_t playTime = 0;
    uint32_t currentLocation = 0;
    uint32_t tutorialsShown = 0;
    uint32_t magicsOwned = 0;
    uint32_t gameState = 0;
    uint8_t forFunDialogShown = 0;
    uint8_t padding[3] = {0, 0, 0};

    void ToBytes(uint8_t out[kSize]) const;
    static PlayerDataRecord FromBytes(const uint8_t in[kSize]);

    // The counters stop at their largest value instead of wrapping.
    void AddBoardCompleted() { boardsCompleted = SaturatingAdd(boardsCompleted, 1); }
    void AddPlayTime(uint32_t ms) { playTime = SaturatingAdd(playTime, ms); }
    static uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }
};

}  // namespace velmora
