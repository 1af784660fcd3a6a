// The player's "gamedata" holds a location's stream: the library's part,
// with the play screen's HUD record in it, and the game's part behind it
// (the journal's magic board, then the journal request). The library's
// reader takes the game's part only when the game's own reader does; what
// it takes must then read as the game reads it: a HUD record that fills its
// place, a board that is refused or loads and saves back to itself, and a
// request that ends the stream. The first bytes pick the location's layout:
//   byte 0: the board's largest size: 0 no magic tab, else 1 + bits 0-2
//           columns and 1 + bits 3-5 rows; bit 6 a conversation record;
//   byte 1: inventory count (bits 0-1), animation count (bits 2-3), scene
//           count (bits 4-5), each scene with one area of 1 + bits 6-7
//           click events.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/magic/MagicBoardState.h"
#include "game/play/QLNHudRecord.h"
#include "game/play/QLNJournalRequestRecord.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayStateBlob.h"
#include "tests/game/magic/MagicTestSupport.h"

using namespace velmora;
using zvlib::GameplayArea;
using zvlib::GameplayStateBlob;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    MagicBoardLimits limits = test::TestLimits();
    limits.colMin = limits.rowMin = 1;
    limits.colMax = 1 + (data[0] & 7);
    limits.rowMax = 1 + ((data[0] >> 3) & 7);
    const size_t tabs = (data[0] & 0x3F) == 0 ? 0 : size_t(limits.StateSize());

    GameplayStateBlob::Shape shape;
    shape.hudRecord = [](const uint8_t* bytes, size_t available, size_t& used) {
        used = QLNHudRecord::Measure(bytes, available);
        return used != 0;
    };
    shape.hasConversation = (data[0] & 0x40) != 0;
    shape.inventoryCount = data[1] & 3;
    shape.animationCount = (data[1] >> 2) & 3;
    shape.layerNames = {"lamp"};
    shape.inventoryNames = {"key"};
    const size_t events = 1 + (data[1] >> 6);
    for (size_t i = 0; i < size_t((data[1] >> 4) & 3); ++i) {
        GameplayStateBlob::SceneShape scene;
        scene.record.animationCount = shape.animationCount;
        scene.record.entities.push_back([events](const uint8_t* bytes, size_t available) {
            return GameplayArea::MeasureRecord(bytes, available, events);
        });
        scene.areas.push_back({0, events, {"key"}});
        scene.areaCount = 1;
        shape.scenes.push_back(std::move(scene));
    }
    // As the play screen checks its part.
    shape.acceptsGamePart = [tabs](const uint8_t* bytes, size_t size) {
        QLNJournalRequestRecord record;
        return record.ReadGamePart(bytes, size, tabs);
    };

    // The stream in a buffer of its own, so a read past it is caught.
    const std::vector<uint8_t> stream(data + 2, data + size);
    GameplayStateBlob blob;
    std::string problem;
    if (!blob.Read(stream.data(), stream.size(), shape, problem)) {
        if (problem.empty()) __builtin_trap();
        return 0;
    }
    auto inside = [&](const GameplayStateBlob::Span& s) {
        return s.offset <= stream.size() && s.size <= stream.size() - s.offset;
    };
    if (!inside(blob.hud) || !inside(blob.gamePart)) __builtin_trap();

    QLNHudRecord hud;
    if (!hud.Read(stream.data() + blob.hud.offset, blob.hud.size) ||
        QLNHudRecord::Measure(stream.data() + blob.hud.offset, blob.hud.size) != blob.hud.size)
        __builtin_trap();

    const uint8_t* part = stream.data() + blob.gamePart.offset;
    QLNJournalRequestRecord request;
    if (!request.ReadGamePart(part, blob.gamePart.size, tabs)) __builtin_trap();
    if (tabs > 0) {
        static const MagicPrototypes prototypes = test::StandardPrototypes();
        MagicBoard board;
        if (MagicBoardState::Load(part, tabs, limits, prototypes, board) ==
            MagicBoardState::LoadResult::kRestored) {
            std::vector<uint8_t> saved;
            MagicBoardState::Save(board, limits, saved);
            MagicBoard again;
            std::vector<uint8_t> twice;
            if (MagicBoardState::Load(saved.data(), saved.size(), limits, prototypes, again) !=
                MagicBoardState::LoadResult::kRestored)
                __builtin_trap();
            MagicBoardState::Save(again, limits, twice);
            if (saved.size() != tabs || twice != saved) __builtin_trap();
        }
    }
    std::vector<uint8_t> again;
    blob.Write(stream.data(), again);
    if (again != stream) __builtin_trap();
    return 0;
}
