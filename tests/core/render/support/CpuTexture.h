#pragma once

// A texture held in system memory for tests that need pixels but no device.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TTexture.h"

namespace VO50::test {

class CpuTexture : public TTexture {
public:
    // The pitch is wider than the image so that pitch handling is exercised.
    CpuTexture(int w, int h, const char* name = "", int extraPitch = 3)
        : mW(w), mH(h), mPitch(w + extraPitch), mName(name), pixels(size_t(mPitch) * size_t(h), 0u) {}

    static std::shared_ptr<CpuTexture> Make(int w, int h, const char* name = "") {
        return std::make_shared<CpuTexture>(w, h, name);
    }

    bool Lock(uint32_t** p, int* pitch, int mode) override {
        if (failLock || mLocked) return false;
        mLocked = true;
        lastMode = mode;
        *p = pixels.data();
        *pitch = mPitch;
        return true;
    }
    void Unlock() override { mLocked = false; }
    bool IsLocked() const override { return mLocked; }
    unsigned GetWidth() const override { return unsigned(mW); }
    unsigned GetHeight() const override { return unsigned(mH); }
    str GetName() const override { return mName; }
    bool IsRenderTarget() const override { return false; }

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(mPitch) + size_t(x)]; }
    void Set(int x, int y, uint32_t v) { pixels[size_t(y) * size_t(mPitch) + size_t(x)] = v; }
    // Every pixel a value of its own: 0xFF000000 | tag << 16 | y << 8 | x
    // (coordinates below 256).
    void FillPattern(uint32_t tag) {
        for (int y = 0; y < mH; ++y)
            for (int x = 0; x < mW; ++x) Set(x, y, 0xFF000000u | (tag & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF));
    }

    bool failLock = false;
    int lastMode = -1;

private:
    int mW, mH, mPitch;
    str mName;
    bool mLocked = false;

public:
    std::vector<uint32_t> pixels;
};

}  // namespace VO50::test
