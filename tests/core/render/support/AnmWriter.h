/*
 * Builds an animation description in memory by appending to one growing byte string. The small
 * writers return the object itself, so calls chain in file order, and the whole-description writer
 * is made of them. Nothing is checked or padded, which lets a test also compose damaged or partial
 * input by hand.
 */
#pragma once

// Writes packed ".anm" animation descriptions for the tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VO50::test {

struct AnmAnchor {
    int32_t x, y;
    std::string name;
};

struct AnmFrame {
    int32_t regX, regY, x, y, w, h;
    float alpha;
    float xform[6];
    std::string name;
    std::vector<AnmAnchor> anchors;
};

class AnmWriter {
public:
    // Exactly four bytes are taken, with no terminator written.
    AnmWriter& Tag(const char* t) {
        mBytes.append(t, 4);
        return *this;
    }
    AnmWriter& Int(int32_t v) {
        const uint32_t u = uint32_t(v);
        // Lowest byte first whatever the host's order: 5 becomes 05 00 00 00.
        for (int i = 0; i < 4; ++i) mBytes.push_back(char((u >> (8 * i)) & 0xFF));
        return *this;
    }
    AnmWriter& Float(float f) {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return Int(bits);
    }
    AnmWriter& String(const std::string& s) {
        // The length goes first as a 4-byte integer, so an empty string is four zero bytes.
        Int(int32_t(s.size()));
        mBytes += s;
        return *this;
    }
    // A whole description; script is written after "SCRP" when withScript.
    AnmWriter& Description(int32_t version, const std::vector<AnmFrame>& frames, bool withScript = false,
                           const std::string& script = "") {
        Tag("ANIM").Int(0).Int(version).String("seq").String("src.psd");
        Tag("IMGN").Int(5).Int(6).Int(128).Int(64);
        // Only version 1 has these four floats; the per-frame alpha below starts with version 2.
        if (version == 1)
            for (int i = 0; i < 4; ++i) Float(9.0f);
        String("sheet.png").String("mask.png");
        Tag("FRMS").Int(int32_t(frames.size()));
        for (const AnmFrame& f : frames) {
            Int(f.regX).Int(f.regY).Int(f.x).Int(f.y).Int(f.w).Int(f.h);
            if (version >= 2) Float(f.alpha);
            for (float v : f.xform) Float(v);
            String(f.name);
            Int(int32_t(f.anchors.size()));
            for (const AnmAnchor& a : f.anchors) Int(a.x).Int(a.y).String(a.name);
        }
        if (withScript) Tag("SCRP").String(script);
        return *this;
    }

    const std::string& Bytes() const { return mBytes; }
    // The pointer holds only until the next append, which may move the bytes.
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(mBytes.data()); }
    size_t Size() const { return mBytes.size(); }

private:
    std::string mBytes;
};

}  // namespace VO50::test
