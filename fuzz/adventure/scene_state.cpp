// Saved scene records come from the player's profile: any bytes must be
// refused or read into a state that writes back to exactly those bytes,
// never read outside them. The first bytes pick the scene's layout: the
// number of ambient sounds, then the entities (0xFF a one-byte record,
// otherwise an area with that many click events modulo 20).
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/SceneState.h"

using namespace zvlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    SceneState::Shape shape;
    shape.soundCount = data[0] % 4;
    shape.animationCount = 1 + data[1] % 8;
    const size_t entities = size > 2 ? data[2] % 8 : 0;
    size_t pos = 3;
    for (size_t i = 0; i < entities && pos < size; ++i, ++pos) {
        const uint8_t kind = data[pos];
        if (kind == 0xFF)
            shape.entities.push_back(
                [](const uint8_t*, size_t available) { return available >= 1 ? 1u : 0u; });
        else
            shape.entities.push_back([kind](const uint8_t* bytes, size_t available) {
                return GameplayArea::MeasureRecord(bytes, available, kind % 20);
            });
    }
    if (pos > size) return 0;
    // The record in a buffer of its own, so a read past it is caught.
    std::vector<uint8_t> record(data + pos, data + size);
    SceneState state;
    size_t used = 0;
    if (!state.Read(record.data(), record.size(), shape, used)) return 0;
    if (used > record.size()) __builtin_trap();
    std::vector<uint8_t> again;
    if (!state.Write(again) || again.size() != used || state.Size() != used ||
        std::memcmp(again.data(), record.data(), used) != 0)
        __builtin_trap();
    return 0;
}
