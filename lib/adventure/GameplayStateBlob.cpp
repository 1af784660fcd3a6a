/*
 * Parses a location's saved byte stream and writes it back. Read walks the stream front to back
 * with one reader, checks each part against the Shape built from the live location, and keeps the
 * opaque records as offset and size only, so restoring them still needs the original bytes. The
 * first misfit ends the read with a reason in problem. Write joins the same parts in the same
 * order, and the static writers also serve the code that builds a stream from the running game.
 */
#include "lib/adventure/GameplayStateBlob.h"

#include <algorithm>
#include <utility>

#include "lib/adventure/ConversationState.h"

namespace zvlib {

namespace {

// A name from the stream as it may appear in the log: bytes outside
// printable ASCII are shown as \xNN.
std::string Quoted(const str& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char* p = s.CStr(); *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // The backslash is escaped as well, so one in the name cannot be mistaken for the start of
        // an escape: it appears as \x5c.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "\"";
}

// The held-item name at the end of an area's record (flags, used bits,
// rollover byte, the name); false when the record does not end with it.
bool HeldName(const std::vector<uint8_t>& record, size_t eventCount, str& name) {
    // q is the index of the rollover byte: one flags byte, then one used bit per event rounded up
    // to whole bytes. With 9 events q is 3, the name's length is at 4 and its text starts at 5, so
    // a 3-byte name needs a record of exactly 8 bytes. The first size test must come first, as it
    // makes the length byte readable.
    const size_t q = 1 + (eventCount + 7) / 8;
    if (record.size() < q + 2 || record.size() != q + 2 + record[q + 1]) return false;
    name = str::FromBytes(reinterpret_cast<const char*>(record.data() + q + 2), record[q + 1]);
    return true;
}

}  // namespace

bool GameplayStateBlob::Read(const uint8_t* bytes, size_t size, const Shape& shape, std::string& problem) {
    StateReader r(bytes, size);
    // Everything is collected in this local and moved into the object at the very end, so a failed
    // read leaves the previous contents as they were.
    GameplayStateBlob b;
    auto fail = [&](const std::string& why) {
        problem = why;
        return false;
    };
    auto span = [&](size_t n, const char* what, Span& out) {
        // Noted before Take moves the reader on, because both the message and the span need the
        // record's start.
        const size_t at = r.Position();
        if (!r.Take(n)) return fail(std::string("it ends inside ") + what + " at byte " + std::to_string(at));
        out = {at, n};
        return true;
    };

    const uint8_t* t = r.Take(4);
    if (!t) return fail("it is shorter than the play time");
    // Most significant byte first, as WritePlayTime stores it: 0, 0, 3, 232 reads as 1000 ms.
    b.playTime = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
    // The window keeps its play time in a signed 32-bit count.
    if (b.playTime > 0x7FFFFFFFu)
        return fail("its play time " + std::to_string(b.playTime) + " ms reads negative");
    b.sceneIndex = r.Byte();
    b.lastClickedArea = r.Byte();
    if (!r.Ok()) return fail("it ends inside its header");
    // A location without scenes accepts only index 0, which is what the writer stores when no
    // scene is current.
    if (shape.scenes.empty() ? b.sceneIndex != 0 : b.sceneIndex >= shape.scenes.size())
        return fail("scene index " + std::to_string(b.sceneIndex) + " names no scene (the location has " +
                    std::to_string(shape.scenes.size()) + ")");
    const size_t areaCount = shape.scenes.empty() ? 0 : shape.scenes[b.sceneIndex].areaCount;
    // The field is one-based with 0 for none, so it may equal the count: a scene with 3 areas
    // takes 0 to 3.
    if (b.lastClickedArea > areaCount)
        return fail("last clicked area " + std::to_string(b.lastClickedArea) +
                    " names no area (the scene has " + std::to_string(areaCount) + ")");

    size_t hudSize = shape.hudSize;
    if (shape.hudRecord && !shape.hudRecord(r.Here(), r.Remaining(), hudSize))
        return fail("the HUD record at byte " + std::to_string(r.Position()) + " does not fit the HUD");
    // The span helper has already filled in problem, so its failure is passed on as it is.
    if (!span(hudSize, "the HUD record", b.hud)) return false;
    if (shape.hasConversation) {
        size_t used = 0;
        std::string why;
        bool read = false;
        if (shape.conversationRecord) {
            read = shape.conversationRecord(r.Here(), r.Remaining(), used, why);
        } else {
            ConversationStateRecord c;
            read = c.Read(r.Here(), r.Remaining(), &used, &why);
        }
        if (!read) return fail("conversation record: " + why);
        if (!span(used, "the conversation record", b.conversation)) return false;
    }
    // The stream carries no count here; the number of records comes from the location, and span i
    // belongs to the inventory object at the same position in its list.
    b.inventory.resize(shape.inventoryCount);
    for (size_t i = 0; i < shape.inventoryCount; ++i)
        if (!span(kInventoryRecordSize, ("inventory record " + std::to_string(i)).c_str(), b.inventory[i]))
            return false;

    for (size_t i = 0; i < shape.scenes.size(); ++i) {
        const SceneShape& s = shape.scenes[i];
        SceneState state;
        size_t used = 0;
        const size_t at = r.Position();
        if (!(s.read ? s.read(r.Here(), r.Remaining(), state, used)
                     : state.Read(r.Here(), r.Remaining(), s.record, used)))
            return fail("scene record " + std::to_string(i) + " at byte " + std::to_string(at) +
                        " does not fit the scene");
        // The scene's reader worked from Here() and did not move r, so the record is stepped over
        // now; this also rejects a reported length beyond the stream's end.
        if (!r.Take(used)) return fail("scene record " + std::to_string(i) + " is longer than the stream");
        for (const SceneState::DeferredAnimation& a : state.deferred)
            if (!shape.layerNames.count(a.layer))
                return fail("scene record " + std::to_string(i) + " waits to start an animation on layer " +
                            Quoted(a.layer) + ", which the location does not have");
        for (const AreaShape& a : s.areas) {
            str held;
            // The entity index is tested first, since the saved state may hold fewer entities than
            // the area's position calls for.
            if (a.entity >= state.entities.size() || !HeldName(state.entities[a.entity], a.eventCount, held))
                return fail("scene record " + std::to_string(i) + " has a malformed area record");
            if (held.IsEmpty()) continue;
            // The item must exist in the location and also be one that this particular area can
            // hold.
            if (!shape.inventoryNames.count(held) ||
                std::find(a.holdable.begin(), a.holdable.end(), held) == a.holdable.end())
                return fail("scene record " + std::to_string(i) + " has an area holding " + Quoted(held) +
                            ", which it cannot hold");
        }
        // Both lists grow together, so a scene's span and its parsed state share one index.
        b.scenes.push_back({at, used});
        b.sceneStates.push_back(std::move(state));
    }

    const uint8_t count = r.Byte();
    for (uint8_t i = 0; i < count && r.Ok(); ++i) {
        StartedAnimation a;
        a.index = r.Byte();
        a.layer = r.String();
        // Leaves before the checks below, so a cut-off entry is reported as a short stream and not
        // as a wrong index or layer.
        if (!r.Ok()) break;
        if (a.index >= shape.animationCount)
            return fail("started animation " + std::to_string(a.index) +
                        " names no animation (the location has " + std::to_string(shape.animationCount) +
                        ")");
        if (!shape.layerNames.count(a.layer))
            return fail("an animation was started on layer " + Quoted(a.layer) +
                        ", which the location does not have");
        b.started.push_back(std::move(a));
    }
    if (!r.Ok()) return fail("it ends inside the started animations");
    b.pendingConversation = r.String();
    b.pendingEvent = r.String();
    if (!r.Ok()) return fail("it ends inside the pending conversation or event");

    // Whatever is left belongs to the game. Without a check of the game's own, only an empty rest
    // is accepted.
    b.gamePart = {r.Position(), r.Remaining()};
    const bool accepted =
        shape.acceptsGamePart ? shape.acceptsGamePart(r.Here(), r.Remaining()) : r.Remaining() == 0;
    if (!accepted)
        return fail(std::to_string(r.Remaining()) + (r.Remaining() == 1 ? " byte follows" : " bytes follow") +
                    " the location's state that the game does not take");
    *this = std::move(b);
    return true;
}

// Appends to out. The bytes must be those the spans were read from and must not lie inside out,
// whose storage may move as it grows.
void GameplayStateBlob::Write(const uint8_t* bytes, std::vector<uint8_t>& out) const {
    auto put = [&](const Span& s) { out.insert(out.end(), bytes + s.offset, bytes + s.offset + s.size); };
    uint8_t t[4];
    WritePlayTime(t, int32_t(playTime));
    out.insert(out.end(), t, t + 4);
    out.push_back(sceneIndex);
    out.push_back(lastClickedArea);
    put(hud);
    put(conversation);
    for (const Span& s : inventory) put(s);
    for (const Span& s : scenes) put(s);
    std::vector<uint8_t> indices;
    std::vector<str> layers;
    for (const StartedAnimation& a : started) {
        indices.push_back(a.index);
        layers.push_back(a.layer);
    }
    WriteStartedAnimations(out, indices, layers);
    WriteName(out, pendingConversation);
    WriteName(out, pendingEvent);
    put(gamePart);
}

// These four bytes open the stream, which lets a save while a step is under way overwrite the time
// in place and leave the last settled state behind it untouched.
void GameplayStateBlob::WritePlayTime(uint8_t out[4], int32_t playTime) {
    const uint32_t t = uint32_t(playTime);
    out[0] = uint8_t(t >> 24);
    out[1] = uint8_t(t >> 16);
    out[2] = uint8_t(t >> 8);
    out[3] = uint8_t(t);
}

bool GameplayStateBlob::WriteStartedAnimations(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices,
                                               const std::vector<str>& layers) {
    const size_t n = std::min(indices.size(), layers.size());
    std::vector<size_t> kept;
    // Walks from the newest entry back, so that the oldest are dropped when there are too many:
    // with 300 fitting entries and a limit of 255, entries 45 to 299 stay. Names that do not fit
    // use up no place.
    for (size_t i = n; i-- > 0 && kept.size() < kMaxStateCount;)
        if (FitsStateString(layers[i])) kept.push_back(i);
    // Back to starting order, because loading activates the animations one after another as they
    // are listed.
    std::reverse(kept.begin(), kept.end());
    out.push_back(uint8_t(kept.size()));
    for (size_t i : kept) {
        out.push_back(indices[i]);
        WriteStateString(out, layers[i]);
    }
    // False tells the caller that entries were left out; the stream is still complete and
    // readable.
    return kept.size() == n;
}

bool GameplayStateBlob::WriteName(std::vector<uint8_t>& out, const str& name) {
    if (WriteStateString(out, name)) return true;
    // A zero length stands in for a name that does not fit. It reads back as an empty name and
    // keeps the fields after it in place.
    out.push_back(0);
    return false;
}

}  // namespace zvlib
