/*
 * Builds protocol-buffer messages one field at a time. Calls append to one byte buffer and return
 * the object, so fields chain in the order they are to appear. Nested messages are built as
 * separate objects first, because their length precedes their bytes. Nothing checks field numbers
 * or types against a schema.
 */
#pragma once

// Protocol-buffer wire bytes written by hand, so that the tests check the
// reader against the format rather than against the library's own writer.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VO50::test {

class Wire {
public:
    // Seven bits per byte, lowest first, the top bit meaning that more follow: 300 gives AC 02.
    // Zero still writes one byte, and a negative value from Int takes ten.
    Wire& Varint(uint64_t v) {
        while (v >= 0x80) {
            mBytes.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        mBytes.push_back(uint8_t(v));
        return *this;
    }
    // Field 1 with wire type 2 gives 0x0A.
    Wire& Tag(int field, int wireType) { return Varint(uint64_t(field) << 3 | unsigned(wireType)); }
    // Wire type 0.
    Wire& Int(int field, int64_t v) { return Tag(field, 0).Varint(uint64_t(v)); }
    // Wire type 5.
    Wire& Float(int field, float f) {
        Tag(field, 5);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Low byte first whatever the host's order: 1.0f gives 00 00 80 3F.
        for (int i = 0; i < 4; ++i) mBytes.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    // Wire type 2.
    Wire& Bytes(int field, const std::string& s) {
        Tag(field, 2).Varint(s.size());
        mBytes.insert(mBytes.end(), s.begin(), s.end());
        return *this;
    }
    Wire& Message(int field, const Wire& inner) {
        Tag(field, 2).Varint(inner.mBytes.size());
        mBytes.insert(mBytes.end(), inner.mBytes.begin(), inner.mBytes.end());
        return *this;
    }
    // A packed repeated varint field.
    Wire& Packed(int field, const std::vector<uint64_t>& values) {
        // Packed values carry no tags of their own, only one shared length, so the framing is that
        // of a nested message.
        Wire inner;
        for (uint64_t v : values) inner.Varint(v);
        return Message(field, inner);
    }
    // Adds no tag or length, so malformed input can be written too.
    Wire& Raw(std::initializer_list<uint8_t> bytes) {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    const std::vector<uint8_t>& Data() const { return mBytes; }
    std::string String() const { return std::string(mBytes.begin(), mBytes.end()); }

private:
    std::vector<uint8_t> mBytes;
};

inline Wire Vec2(float x, float y) {
    return Wire().Float(1, x).Float(2, y);
}
inline Wire Vec3(float x, float y, float z) {
    return Wire().Float(1, x).Float(2, y).Float(3, z);
}
inline Wire Vec4(float x, float y, float z, float w) {
    return Wire().Float(1, x).Float(2, y).Float(3, z).Float(4, w);
}
inline Wire Quat(float x, float y, float z, float w) {
    return Wire().Message(1, Vec4(x, y, z, w));
}
// Rows become fields 1 to 4.
inline Wire Mat4(const float m[4][4]) {
    Wire w;
    for (int r = 0; r < 4; ++r) w.Message(r + 1, Vec4(m[r][0], m[r][1], m[r][2], m[r][3]));
    return w;
}
// A Vertex with a position and, when given, a normal.
inline Wire Vertex(float x, float y, float z) {
    return Wire().Message(1, Vec3(x, y, z));
}

}  // namespace VO50::test
