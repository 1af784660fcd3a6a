// A location's saved stream comes from the player's profile: any bytes must
// be refused, or read into parts that lie inside them and write back to
// exactly those bytes. The first bytes pick the location's layout:
//   byte 0: HUD record size (bits 0-1), conversation record (bit 2),
//           inventory count (bits 3-4), a game part taken (bit 7);
//   byte 1: animation count (bits 0-1), scene count (bits 2-3, at most 3);
//   per scene one byte: ambient sounds (bits 0-1), entity count (bits 2-3),
//           then one byte per entity: 0xFF a one-byte record, otherwise an
//           area with that many click events modulo 12.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayStateBlob.h"

using namespace zvlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    GameplayStateBlob::Shape shape;
    shape.hudSize = data[0] & 3;
    shape.hasConversation = (data[0] & 4) != 0;
    shape.inventoryCount = (data[0] >> 3) & 3;
    if (data[0] & 0x80) shape.acceptsGamePart = [](const uint8_t*, size_t) { return true; };
    shape.animationCount = data[1] & 3;
    shape.layerNames = {"lamp", "torch"};
    shape.inventoryNames = {"key", "cup"};
    const size_t scenes = std::min((data[1] >> 2) & 3, 3);
    size_t pos = 2;
    for (size_t i = 0; i < scenes && pos < size; ++i) {
        const uint8_t b = data[pos++];
        GameplayStateBlob::SceneShape scene;
        scene.record.soundCount = b & 3;
        scene.record.animationCount = shape.animationCount;
        const size_t entities = (b >> 2) & 3;
        for (size_t e = 0; e < entities && pos < size; ++e) {
            const uint8_t kind = data[pos++];
            if (kind == 0xFF) {
                scene.record.entities.push_back(
                    [](const uint8_t*, size_t available) { return available >= 1 ? 1u : 0u; });
            } else {
                const size_t events = kind % 12;
                scene.record.entities.push_back([events](const uint8_t* bytes, size_t available) {
                    return GameplayArea::MeasureRecord(bytes, available, events);
                });
                scene.areas.push_back({scene.record.entities.size() - 1, events, {"key"}});
                ++scene.areaCount;
            }
        }
        shape.scenes.push_back(std::move(scene));
    }
    if (pos > size) return 0;
    // The stream in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> stream(data + pos, data + size);
    GameplayStateBlob blob;
    std::string problem;
    if (!blob.Read(stream.data(), stream.size(), shape, problem)) {
        if (problem.empty()) __builtin_trap();
        return 0;
    }
    auto inside = [&](const GameplayStateBlob::Span& s) {
        return s.offset <= stream.size() && s.size <= stream.size() - s.offset;
    };
    if (!inside(blob.hud) || !inside(blob.conversation) || !inside(blob.gamePart)) __builtin_trap();
    for (const auto& s : blob.inventory)
        if (!inside(s)) __builtin_trap();
    for (const auto& s : blob.scenes)
        if (!inside(s)) __builtin_trap();
    if (blob.sceneIndex >= std::max<size_t>(1, shape.scenes.size())) __builtin_trap();
    std::vector<uint8_t> again;
    blob.Write(stream.data(), again);
    if (again != stream) __builtin_trap();
    return 0;
}
