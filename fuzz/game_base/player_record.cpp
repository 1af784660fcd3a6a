// The player's record ("playerdata") comes from the profile: any 28 bytes
// read into a record that writes back to exactly those bytes, and its
// counters stop at their top instead of wrapping.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/base/PlayerDataRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velmora::PlayerDataRecord;
    if (size < PlayerDataRecord::kSize) return 0;
    // The record in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + PlayerDataRecord::kSize);
    PlayerDataRecord record = PlayerDataRecord::FromBytes(bytes.data());
    uint8_t again[PlayerDataRecord::kSize];
    record.ToBytes(again);
    if (std::memcmp(again, bytes.data(), PlayerDataRecord::kSize) != 0) __builtin_trap();
    // The rest of the input: time added and boards finished.
    const uint32_t playTime = record.playTime, boards = record.boardsCompleted;
    uint32_t add = 0;
    for (size_t i = PlayerDataRecord::kSize; i < size && i < PlayerDataRecord::kSize + 4; ++i)
        add = add << 8 | data[i];
    record.AddPlayTime(add);
    record.AddBoardCompleted();
    if (record.playTime < playTime || record.boardsCompleted < boards) __builtin_trap();
    if (record.playTime != (playTime > UINT32_MAX - add ? UINT32_MAX : playTime + add)) __builtin_trap();
    return 0;
}
