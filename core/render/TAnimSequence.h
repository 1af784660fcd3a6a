#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/AssetNames.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"

class TiXmlElement;

namespace VO50 {

class TTexture;
class TKeyFramedAnimation;

// A named point of a frame.
struct TAnimAnchor {
    str name;
    int32_t x = 0;
    int32_t y = 0;
};

// One frame of an animation: a rectangle of the source image, its
// registration point, an optional 2D transform, an opacity and anchors.
struct TAnimFrame {
    // xform.a of a frame without a transform.
    static constexpr float kNoTransform = -10000000.0f;

    str name;
    int32_t x = 0, y = 0, w = 0, h = 0;  // in the source image, pixels
    int32_t regX = 0, regY = 0;          // inside the frame rectangle
    int32_t anchorCount = 0;
    std::vector<TAnimAnchor> anchors;
    // Rows (a, b, 0), (c, d, 0), (e, f, 1).
    float xform[6] = {kNoTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;

    bool HasTransform() const { return xform[0] != kNoTransform; }
    TMat3 GetTransform() const;
};

// The description of an animated texture, as read from an XML or a packed
// ".anm" file, with the frame textures and time lines that the texture makes
// from it. Readers run on the loader thread (or the caller's, for an urgent
// load); everything else on the main thread.
//
// The readers check what they read: counts against the bytes left, sizes and
// coordinates against a sane range (kMaxCoordinate), key-frame frame numbers
// against the frames. A bad description fails with one log line naming the
// asset and leaves the sequence without frames.
struct TAnimSequence {
    // Largest coordinate or size a frame may state (either sign).
    static constexpr int32_t kMaxCoordinate = 1 << 20;
    // Largest description file read.
    static constexpr int64_t kMaxFileBytes = 16 << 20;

    using TimelineMap = std::map<str, std::shared_ptr<TKeyFramedAnimation>, TAssetNameLess>;

    explicit TAnimSequence(const str& assetName);
    ~TAnimSequence();
    TAnimSequence(const TAnimSequence&) = delete;
    TAnimSequence& operator=(const TAnimSequence&) = delete;

    str sequenceName;
    str source;
    str name;  // the asset name as requested, options included
    str imageName;
    str maskName;
    str folder;
    str script;
    int32_t maxFrameWidth = 0;
    int32_t maxFrameHeight = 0;
    int32_t frameCount = 0;
    int32_t currentFrame = 0;
    int32_t regX = 0;
    int32_t regY = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::vector<TAnimFrame> frames;
    std::vector<std::shared_ptr<TTexture>> frameTextures;
    bool hasAlpha = false;
    bool noRotate = false;
    bool keepSurface = false;
    std::shared_ptr<TTexture> image;
    TimelineMap timelines;

    bool IsValidFrame(int index) const { return index >= 0 && index < frameCount; }
    // The frame rectangle relative to its registration point; (0,0,0,0)
    // outside 0..frameCount-1.
    TRect GetFrameRect(int index) const;
    // The frame rectangle in the image; (0,0,0,0) outside the range.
    TRect GetFrameSourceRect(int index) const;
    // The frame's registration point; (0, 0) outside the range.
    void GetFrameRegistration(int index, int* x, int* y) const;

    // Reads an XML description file (empties the time lines first). With
    // readOldScript the root's "script" element fills `script`. False with a
    // log line on any fault.
    bool ReadXml(const str& file, bool readOldScript);
    bool ReadXmlText(const char* text, size_t size, bool readOldScript);
    // Reads a packed ".anm" description. False with a log line on any fault.
    bool ReadAnm(const str& file);
    bool ReadAnmBytes(const uint8_t* data, size_t size);

    // The time line "main": frame time 50 ms, one default-timed key frame per
    // frame, its duration computed. Owners are set by the texture.
    void BuildDefaultTimeline();

private:
    bool ReadTimeline(const TiXmlElement* element, std::shared_ptr<TKeyFramedAnimation>* out);
    void Fail();
};

// The picture and the mask an XML description names (its "img" node's
// "name" and "mask"), read without its frames and without a log line: false
// when the file cannot be read as one (its loader says why).
bool ReadAnimationImageNames(const str& file, str& image, str& mask);

}  // namespace VO50
