/*
 * Converts the progress record to and from its fixed 28-byte little-endian form; ToBytes and
 * FromBytes must keep the same offsets, or stored profiles read back wrongly.
 */
#include "game/base/PlayerDataRecord.h"

namespace velmora {

namespace {

// Writes the lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01, and Get puts it together again.
void Put(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint32_t Get(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

void PlayerDataRecord::ToBytes(uint8_t out[kSize]) const {
    Put(out + 0, boardsCompleted);
    Put(out + 4, playTime);
    Put(out + 8, currentLocation);
    Put(out + 12, tutorialsShown);
    Put(out + 16, magicsOwned);
    Put(out + 20, gameState);
    out[24] = forFunDialogShown;
    for (int i = 0; i < 3; ++i) out[25 + i] = padding[i];
}

PlayerDataRecord PlayerDataRecord::FromBytes(const uint8_t in[kSize]) {
    PlayerDataRecord r;
    r.boardsCompleted = Get(in + 0);
    r.playTime = Get(in + 4);
    r.currentLocation = Get(in + 8);
    r.tutorialsShown = Get(in + 12);
    r.magicsOwned = Get(in + 16);
    r.gameState = Get(in + 20);
    r.forFunDialogShown = in[24];
    for (int i = 0; i < 3; ++i) r.padding[i] = in[25 + i];
    return r;
}

}  // namespace velmora
