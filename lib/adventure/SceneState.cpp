/*
 * Converts one scene's saved state to and from a flat run of bytes. Read parses through a
 * StateReader whose failure sticks, fills a temporary and replaces this object only when every
 * check has passed. Write emits the same fields in the same order and Size adds up their lengths,
 * so a change to the layout has to be made in all three.
 */
#include "lib/adventure/SceneState.h"

namespace zvlib {

uint8_t StateReader::Byte() {
    const uint8_t* p = Take(1);
    return p ? *p : 0;
}

bool StateReader::Bool() {
    const uint8_t b = Byte();
    if (b > 1) mOk = false;
    return b == 1;
}

str StateReader::String() {
    const uint8_t n = Byte();
    const uint8_t* p = Take(n);
    return p ? str::FromBytes(reinterpret_cast<const char*>(p), n) : str();
}

const uint8_t* StateReader::Take(size_t n) {
    // mPos never passes mSize, so the subtraction cannot wrap; testing mPos + n instead could
    // overflow for a huge n.
    if (!mOk || mSize - mPos < n) {
        mOk = false;
        return nullptr;
    }
    const uint8_t* p = mBytes + mPos;
    mPos += n;
    return p;
}

bool WriteStateString(std::vector<uint8_t>& blob, const str& s) {
    if (!FitsStateString(s)) return false;
    const size_t n = size_t(s.ByteLength());
    blob.push_back(uint8_t(n));
    const char* c = s.CStr();
    blob.insert(blob.end(), c, c + n);
    return true;
}

bool SceneState::Read(const uint8_t* bytes, size_t size, const Shape& shape, size_t& used) {
    StateReader r(bytes, size);
    SceneState s;
    s.active = r.Bool();
    const uint8_t n = r.Byte();
    // Testing Ok() stops a large count in a short record from filling the list with empty entries.
    for (uint8_t i = 0; i < n && r.Ok(); ++i) {
        DeferredAnimation a;
        a.index = r.Byte();
        a.layer = r.String();
        if (a.index >= shape.animationCount) r.Fail();
        s.deferred.push_back(std::move(a));
    }
    for (size_t i = 0; i < shape.soundCount && r.Ok(); ++i) {
        const uint8_t* p = r.Take(shape.soundRecordSize);
        if (p) s.sounds.emplace_back(p, p + shape.soundRecordSize);
    }
    const uint8_t m = r.Byte();
    for (uint8_t i = 0; i < m && r.Ok(); ++i) s.events.push_back(r.String());
    for (const auto& measure : shape.entities) {
        if (!r.Ok()) break;
        // An entity without a measure function counts as length 0, and length 0 refuses the whole
        // record.
        const uint32_t length = measure ? measure(r.Here(), r.Remaining()) : 0;
        const uint8_t* p = length ? r.Take(length) : nullptr;
        if (!p) {
            r.Fail();
            break;
        }
        s.entities.emplace_back(p, p + length);
    }
    if (!r.Ok()) return false;
    used = r.Position();
    *this = std::move(s);
    return true;
}

bool SceneState::Write(std::vector<uint8_t>& blob) const {
    // Every limit is tested before the first push_back, so a refusal leaves blob untouched.
    if (deferred.size() > kMaxStateCount || events.size() > kMaxStateCount) return false;
    for (const DeferredAnimation& a : deferred)
        if (!FitsStateString(a.layer)) return false;
    for (const str& e : events)
        if (!FitsStateString(e)) return false;
    blob.push_back(active ? 1 : 0);
    blob.push_back(uint8_t(deferred.size()));
    for (const DeferredAnimation& a : deferred) {
        blob.push_back(a.index);
        WriteStateString(blob, a.layer);
    }
    for (const auto& record : sounds) blob.insert(blob.end(), record.begin(), record.end());
    blob.push_back(uint8_t(events.size()));
    for (const str& e : events) WriteStateString(blob, e);
    for (const auto& record : entities) blob.insert(blob.end(), record.begin(), record.end());
    return true;
}

uint32_t SceneState::Size() const {
    // The flag and the two counts take 3 bytes. One deferred layer "ab" adds 4 and one event "go"
    // adds 3, making 10.
    uint32_t size = 3;
    for (const DeferredAnimation& a : deferred) size += 2 + uint32_t(a.layer.ByteLength());
    for (const auto& record : sounds) size += uint32_t(record.size());
    for (const str& e : events) size += 1 + uint32_t(e.ByteLength());
    for (const auto& record : entities) size += uint32_t(record.size());
    return size;
}

}  // namespace zvlib
