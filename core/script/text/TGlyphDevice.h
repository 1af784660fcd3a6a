#pragma once

#include <cstdint>
#include <vector>

namespace VO50 {

// One vertex of a span line: a pre-transformed, lit vertex (screen pixels,
// z, reciprocal w, packed colour 0xAARRGGBB, texture coordinates).
struct TSpanVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.1f;
    float rhw = 0.5f;
    uint32_t color = 0;
    float u = 0.0f;
    float v = 0.0f;
};

// Engine pixels the rasteriser writes into: 0xAARRGGBB, rows top to bottom,
// pitch in pixels (>= width). The owner keeps the memory alive and unchanged
// in size between Begin and End.
struct TPixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// What the glyph rasteriser needs of the renderer and the window manager:
// drawing span lines to the screen, the calibration target and the redraw
// request. All calls on the main thread. The renderer's implementation lands
// with the renderer; tests use a software one.
class TGlyphDevice {
public:
    virtual ~TGlyphDevice() = default;

    // Draws count vertices (an even number) as a line list, untextured, with
    // source-alpha blending, into the current target (the screen or the
    // calibration target while it is begun).
    virtual void DrawLines(const TSpanVertex* vertices, int count) = 0;
    // Spans are drawn without a texture from now on (a Begin without target).
    virtual void UseUntextured() {}

    // Makes a width x height render target and begins a pass on it; false
    // when no target can be made (nothing to end then).
    virtual bool BeginCalibrationTarget(int width, int height) = 0;
    // Fills right- and bottom-exclusive pixels of the begun target.
    virtual void FillRect(int left, int top, int right, int bottom, uint32_t argb) = 0;
    // Ends the pass.
    virtual void EndCalibrationTarget() = 0;
    // A copy of the target's pixels after the pass; false when unreadable.
    virtual bool ReadCalibrationTarget(std::vector<uint32_t>& pixels, int& width, int& height,
                                       int& pitch) = 0;
    // Frees the target.
    virtual void ReleaseCalibrationTarget() = 0;

    // The glyph atlas: pages, square textures of engine pixels (0xAARRGGBB,
    // row 0 on top) that glyphs are copied into once and drawn from as
    // textured quads. A device without one answers false and nothing else
    // is called.
    //
    // Whether quads drawn now from the atlas, with texels of the spans'
    // colours, change exactly the pixels the span lines would: a 2D block,
    // alpha blending with the alpha test that drops alpha 0.
    virtual bool CanDrawAtlas() { return false; }
    // Makes page `page` (0, 1, ...) an empty size x size texture, in place
    // of any it was; false when none can be made (or its texels would not
    // keep 8 bits a channel).
    virtual bool MakeAtlasPage(int page, int size) { return false; }
    // The page's texels to write into (pitch in pixels), until UnlockAtlasPage.
    virtual bool LockAtlasPage(int page, uint32_t*& pixels, int& pitch) { return false; }
    virtual void UnlockAtlasPage(int page) {}
    // Draws count vertices (a multiple of 3) as a triangle list textured
    // from the page with point sampling, into the current target.
    virtual void DrawAtlasQuads(int page, const TSpanVertex* vertices, int count) {}
    // Lets go of every page (device loss, a new device).
    virtual void ReleaseAtlas() {}
    // A number that changes when a frame or a render-target pass ends.
    virtual uint64_t GetFrameSerial() { return 0; }

    // Fills the root window's rectangle with transparent black.
    virtual void ClearRootWindow() {}
    // A pixel target changed: the window manager should draw again.
    virtual void RequestRedraw() {}
};

}  // namespace VO50
