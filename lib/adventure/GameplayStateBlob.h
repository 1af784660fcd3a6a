#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/str.h"
#include "lib/adventure/SceneState.h"

namespace zvlib {

using VO50::str;

// The play window's saved state of a location, as one byte stream: the play
// time (4 bytes, most significant first), the current scene's index, the
// last clicked area (its index among the current scene's areas + 1, 0 for
// none), the HUD record, the conversation record (only when the window has
// a conversation controller), one 11-byte record per inventory object, one
// record per scene, the started animations (a count, then per entry the
// animation's index and its layer's name), the pending conversation, the
// pending event, and whatever is left: the game's part.
//
// Names are a byte count and the name's UTF-8 bytes. A name longer than 255
// bytes is never shortened: the writer leaves it out (an empty pending name,
// no started-animation entry) and says so in the log.
//
// The stream comes back from the player's profile. Read checks all of it
// against the location it is meant for (its Shape) before anything uses it,
// so a caller applies either the whole stream or nothing.
struct GameplayStateBlob {
    struct StartedAnimation {
        uint8_t index = 0;
        str layer;
    };
    // Where an area's held-item name sits among its scene's entity records,
    // and what may be held there.
    struct AreaShape {
        size_t entity = 0;      // position in the scene's entity records
        size_t eventCount = 0;  // its click events
        std::vector<str> holdable;
    };
    struct SceneShape {
        // The library's part of the scene's record.
        SceneState::Shape record;
        // Reads the scene's whole record at bytes (with available bytes),
        // for a scene that writes bytes of its own before or after the
        // library's part: state = the library's part, used = the whole
        // record's length; false when it does not fit. Null: the library's
        // part, read with record, is all.
        std::function<bool(const uint8_t* bytes, size_t available, SceneState& state, size_t& used)> read;
        // Areas in the scene's area order: the last clicked area field may
        // name one of them.
        size_t areaCount = 0;
        std::vector<AreaShape> areas;
    };
    // What the location's description says the stream must hold.
    struct Shape {
        size_t hudSize = 2;
        // The HUD record's length at bytes, for a HUD whose record is not of
        // a fixed size; false when the bytes are not its record. Null: it
        // is hudSize long.
        std::function<bool(const uint8_t* bytes, size_t available, size_t& used)> hudRecord;
        bool hasConversation = true;
        // The conversation record's reader, for a controller that writes
        // bytes of its own; null: the library's record.
        std::function<bool(const uint8_t* bytes, size_t available, size_t& used, std::string& problem)>
            conversationRecord;
        size_t inventoryCount = 0;
        std::vector<SceneShape> scenes;
        size_t animationCount = 0;
        // Names that animations may be started on, and that may be held.
        std::set<str> layerNames;
        std::set<str> inventoryNames;
        // Whether the bytes after the pending event are a game part the
        // window can read; null: only no bytes at all.
        std::function<bool(const uint8_t* bytes, size_t size)> acceptsGamePart;
    };
    // A part of the stream that Read found: offset and length.
    struct Span {
        size_t offset = 0;
        size_t size = 0;
    };

    static constexpr size_t kInventoryRecordSize = 11;

    uint32_t playTime = 0;
    uint8_t sceneIndex = 0;
    uint8_t lastClickedArea = 0;
    Span hud;
    Span conversation;  // empty without a controller
    std::vector<Span> inventory;
    std::vector<Span> scenes;
    std::vector<SceneState> sceneStates;
    std::vector<StartedAnimation> started;
    str pendingConversation;
    str pendingEvent;
    Span gamePart;

    // Reads and checks a whole stream. False, with the reason in problem and
    // this left as it was, when it is truncated, longer than the location
    // and the game part take, holds a play time that reads negative, or
    // names a scene, area, animation, layer or inventory object the location
    // does not have.
    bool Read(const uint8_t* bytes, size_t size, const Shape& shape, std::string& problem);
    // Writes what Read found back as a stream (bytes: the stream it read).
    void Write(const uint8_t* bytes, std::vector<uint8_t>& out) const;

    static void WritePlayTime(uint8_t out[4], int32_t playTime);
    // Appends the count and the entries. Entries whose layer name does not
    // fit, and the oldest beyond 255, are left out; false when any was.
    static bool WriteStartedAnimations(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices,
                                       const std::vector<str>& layers);
    // Appends the name, or an empty name (false) when it does not fit.
    static bool WriteName(std::vector<uint8_t>& out, const str& name);
};

}  // namespace zvlib
