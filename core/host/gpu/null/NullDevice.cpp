/*
 * Implements a device in plain memory: colour targets are arrays of 32-bit pixels, draws are only
 * logged, and cursor and mouse state are stored for reading back. Clears and read-backs reach
 * their pixels through ColorOf, which picks the back buffer or a texture's array, made on first
 * use. The texture holds the id of its array, and releasing it drops both.
 */
#include "core/host/gpu/null/NullDevice.h"

#include <algorithm>

namespace VO50::gpu {

// The Created event fires last, when formats, back buffer and listener are in place.
NullDevice::NullDevice(uint32_t width, uint32_t height, DeviceEventListener listener) {
    for (uint32_t f = static_cast<uint32_t>(Format::A8R8G8B8); f <= static_cast<uint32_t>(Format::A8); ++f)
        if (static_cast<Format>(f) != Format::A8R3G3B2) mFormatBits[0] |= 1u << f;
    mFormatBits[1] =
        (1u << static_cast<uint32_t>(Format::A8R8G8B8)) | (1u << static_cast<uint32_t>(Format::X8R8G8B8));
    SetBackBufferSize(width, height);
    mBack.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    SetEventListener(std::move(listener));
    Fire(DeviceEvent::Created);
}

// Must happen here: once this destructor is done, the target map and its mutex are gone and
// virtual calls no longer reach this class.
NullDevice::~NullDevice() {
    FireShutdownEvents();
    DetachTextures();
}

void NullDevice::SetFormatSupported(Format format, bool renderTarget, bool supported) {
    uint32_t bit = 1u << static_cast<uint32_t>(format);
    uint32_t& bits = mFormatBits[renderTarget ? 1 : 0];
    bits = supported ? (bits | bit) : (bits & ~bit);
}

// A format without a pixel size is refused whatever its bit says.
bool NullDevice::FormatSupported(Format format, uint32_t usage) const {
    if (FormatBytesPerPixel(format) == 0) return false;
    return (mFormatBits[(usage & Usage::RenderTarget) ? 1 : 0] >> static_cast<uint32_t>(format)) & 1u;
}

// Id 0 means no array yet, so ids start at 1. The lock covers the lookup only; map entries do not
// move when others are added, so the pointer holds until that target is released.
std::vector<uint32_t>* NullDevice::ColorOf(GpuTexture* target) {
    if (!target) return &mBack;
    std::lock_guard<std::mutex> lock(mTargetsMutex);
    uint32_t& id = target->mObjects.texture;
    if (id == 0) {
        id = mNextTarget++;
        mTargets[id].assign(static_cast<size_t>(target->GetWidth()) * target->GetHeight(), 0);
    }
    return &mTargets[id];
}

// Resetting the ids makes a later ColorOf start with a fresh, zeroed array.
void NullDevice::DoReleaseTexture(GpuTexture::DeviceObjects& objects) {
    std::lock_guard<std::mutex> lock(mTargetsMutex);
    if (objects.texture) mTargets.erase(objects.texture);
    objects = GpuTexture::DeviceObjects();
}

// Old contents are dropped; the new buffer is opaque black.
bool NullDevice::DoResizeBackBuffer(uint32_t width, uint32_t height) {
    mBack.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return true;
}

Result NullDevice::DoPresent() {
    return Result::Ok;
}

Result NullDevice::DoClear(uint32_t flags, uint32_t color, float) {
    if (!(flags & ClearFlag::Target)) return Result::Ok;
    GpuTexture* target = GetState().renderTarget;
    std::vector<uint32_t>* pixels = ColorOf(target);
    uint32_t w = 0, h = 0;
    GetTargetSize(target, w, h);
    if (!target) color |= 0xFF000000u;  // the back buffer keeps no alpha
    // The fill is clipped to the target: a viewport at x = 700, 200 wide, on an 800 wide target
    // fills columns 700 to 799.
    const Viewport& v = GetState().viewport;
    for (uint32_t y = v.y; y < std::min(h, v.y + v.height); ++y)
        for (uint32_t x = v.x; x < std::min(w, v.x + v.width); ++x)
            (*pixels)[static_cast<size_t>(y) * w + x] = color;
    return Result::Ok;
}

// The record copies the state of this moment, but its texture pointers do not keep the textures
// alive.
Result NullDevice::DoDraw(const DrawCall& c) {
    const State& s = GetState();
    mDraws.push_back(DrawRecord{c.type, c.primitiveCount, c.elementCount, c.vertexCount, c.indices != nullptr,
                                s.vertexFormat, s.textures[0], s.renderTarget, s.toonProgram, s.toon,
                                s.textures[2], s.textures[3]});
    return Result::Ok;
}

Result NullDevice::DoReadTarget(GpuTexture* target, uint8_t* dst, uint32_t pitch) {
    std::vector<uint32_t>* pixels = ColorOf(target);
    uint32_t w = 0, h = 0;
    GetTargetSize(target, w, h);
    // pitch is in bytes: with w = 100 and pitch = 512, each row writes 400 bytes and leaves 112
    // untouched.
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(pixels->data() + static_cast<size_t>(y) * w, w,
                    reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * pitch));
    return Result::Ok;
}

Result NullDevice::DoSetCursor(uint32_t hotX, uint32_t hotY, uint32_t width, uint32_t height,
                               const uint32_t* argb) {
    mCursorHotX = hotX;
    mCursorHotY = hotY;
    mCursorImage.assign(argb, argb + static_cast<size_t>(width) * height);
    return Result::Ok;
}

// The mouse position is kept.
void NullDevice::DoResetCursor() {
    mCursorHotX = mCursorHotY = 0;
    mCursorImage.clear();
}

void NullDevice::SetCursorPosition(int32_t x, int32_t y) {
    mMouseX = x;
    mMouseY = y;
}

void NullDevice::GetCursorPosition(int32_t& x, int32_t& y) const {
    x = mMouseX;
    y = mMouseY;
}

}  // namespace VO50::gpu
