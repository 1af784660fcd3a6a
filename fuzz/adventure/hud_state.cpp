// The HUD's and an inventory object's saved records come from the player's
// profile: any bytes must be refused or read into a record that writes
// back to exactly the bytes it read, never read outside them. A bare
// inventory object (no images) restores the record too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/HudState.h"

using namespace zvlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each record in a buffer of its own, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    HudRecord hud;
    if (hud.Read(bytes.data(), bytes.size())) {
        std::vector<uint8_t> again;
        hud.Write(again);
        if (again.size() != HudRecord::kSize || std::memcmp(again.data(), bytes.data(), again.size()) != 0)
            __builtin_trap();
    }
    InventoryRecord inv;
    if (inv.Read(bytes.data(), bytes.size())) {
        std::vector<uint8_t> again;
        inv.Write(again);
        if (again.size() != InventoryRecord::kSize ||
            std::memcmp(again.data(), bytes.data(), again.size()) != 0)
            __builtin_trap();
    }
    GameplayInventory object("fuzz");
    // Images are not loaded here: the record must not ask for more than a
    // flag, the parts it has and the position.
    if (size > 0 && (bytes[0] & 0x81)) bytes[0] &= uint8_t(~0x81);
    const bool loaded = object.LoadState(bytes.data(), bytes.size());
    if (loaded != (size >= InventoryRecord::kSize)) __builtin_trap();
    return 0;
}
