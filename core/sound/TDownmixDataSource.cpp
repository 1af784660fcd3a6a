/*
 * Presents a sound of many channels as 16-bit stereo, folding it while it is read. The constructor
 * works out a left and a right gain for each source channel through GainsOf. Read then turns a
 * byte position in the stereo output into source frames, fetches them step by step into mScratch
 * and writes their weighted sums. Since every Read reuses mScratch, two reads of one object must
 * not overlap.
 */
#include "core/sound/TDownmixDataSource.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace VO50 {

namespace {

// Source frames read and folded per step.
constexpr uint32_t kDownmixStepFrames = 1024;

enum FoldPlace { kFoldLeft, kFoldRight, kFoldCentre, kFoldLowFrequency };

// Where each channel of the Vorbis channel order sits.
FoldPlace FoldPlaceOf(int channels, int c) {
    static const FoldPlace k3[] = {kFoldLeft, kFoldCentre, kFoldRight};
    static const FoldPlace k4[] = {kFoldLeft, kFoldRight, kFoldLeft, kFoldRight};
    static const FoldPlace k5[] = {kFoldLeft, kFoldCentre, kFoldRight, kFoldLeft, kFoldRight};
    static const FoldPlace k6[] = {kFoldLeft, kFoldCentre, kFoldRight,
                                   kFoldLeft, kFoldRight,  kFoldLowFrequency};
    static const FoldPlace k7[] = {kFoldLeft,  kFoldCentre, kFoldRight,       kFoldLeft,
                                   kFoldRight, kFoldCentre, kFoldLowFrequency};
    static const FoldPlace k8[] = {kFoldLeft,  kFoldCentre, kFoldRight, kFoldLeft,
                                   kFoldRight, kFoldLeft,   kFoldRight, kFoldLowFrequency};
    static const FoldPlace* const kOrders[] = {k3, k4, k5, k6, k7, k8};
    // The tables start at three channels, so channels must be 3 to 8 and c below it: 6 channels
    // pick kOrders[3], which is k6.
    return kOrders[channels - 3][c];
}

// Puts the sample together from its low byte and then its high byte, so neither the alignment of p
// nor the byte order of the machine matters.
int16_t DownmixSample(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

void TDownmixDataSource::GainsOf(int channels, int c, float& left, float& right) {
    left = right = 0.0f;
    if (channels > 8) {
        left = right = 1.0f / static_cast<float>(channels);
        return;
    }
    const float kCentreGain = std::sqrt(0.5f);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int k = 0; k < channels; ++k) {
        const FoldPlace place = FoldPlaceOf(channels, k);
        const float l = place == kFoldLeft ? 1.0f : place == kFoldCentre ? kCentreGain : 0.0f;
        const float r = place == kFoldRight ? 1.0f : place == kFoldCentre ? kCentreGain : 0.0f;
        sumLeft += l;
        sumRight += r;
        if (k == c) {
            left = l;
            right = r;
        }
    }
    // Neither sum can be zero, as each table has a left and a right channel. With 6 channels the
    // left side sums 1 + 0.707 + 1 = 2.707, which makes its gains about 0.369, 0.261 and 0.369.
    left /= sumLeft;
    right /= sumRight;
}

TDownmixDataSource::TDownmixDataSource(std::shared_ptr<TSoundDataSource> source)
    : mSource(std::move(source)) {
    // At least 1, because the frame size made from it is used as a divisor.
    mChannels = std::max(mSource->GetChannels(), 1);
    const int64_t length = mSource->GetLength();
    mFrames = length > 0 ? length / (2 * int64_t(mChannels)) : 0;
    // A source is addressed by 32-bit byte positions: the frames past them
    // cannot be read, so the length ends there.
    mFrames = std::min<int64_t>(mFrames, UINT32_MAX / (2 * int64_t(mChannels)));
    mLeft.resize(size_t(mChannels));
    mRight.resize(size_t(mChannels));
    for (int c = 0; c < mChannels; ++c) GainsOf(mChannels, c, mLeft[size_t(c)], mRight[size_t(c)]);
    mScratch.resize(size_t(kDownmixStepFrames) * size_t(mChannels) * 2);
}

uint32_t TDownmixDataSource::Read(uint8_t* buffer, uint32_t position, uint32_t bytes) {
    const int64_t length = GetLength();
    if (int64_t(position) >= length || bytes == 0) return 0;
    bytes = static_cast<uint32_t>(std::min<int64_t>(bytes, length - position));
    const uint32_t sourceFrameBytes = 2 * static_cast<uint32_t>(mChannels);
    uint32_t done = 0;
    while (done < bytes) {
        const uint32_t at = position + done;
        const uint32_t frame = at / 4;
        const uint32_t skip = at % 4;  // a read may start inside a frame
        // Rounded up to cover each frame the request touches: 10 bytes from position 6 give frame
        // 1, skip 2 and (2 + 10 + 3) / 4 = 3 frames.
        const uint32_t frames = static_cast<uint32_t>(
            std::min<uint64_t>(kDownmixStepFrames, (uint64_t(skip) + bytes - done + 3) / 4));
        const uint32_t got =
            mSource->Read(mScratch.data(), frame * sourceFrameBytes, frames * sourceFrameBytes) /
            sourceFrameBytes;
        if (got == 0) break;
        uint8_t folded[4];
        for (uint32_t i = 0; i < got && done < bytes; ++i) {
            const uint8_t* in = mScratch.data() + size_t(i) * sourceFrameBytes;
            float left = 0.0f, right = 0.0f;
            for (int c = 0; c < mChannels; ++c) {
                const float s = DownmixSample(in + 2 * c);
                left += s * mLeft[size_t(c)];
                right += s * mRight[size_t(c)];
            }
            // The gains add up to 1 only within float rounding; the clamp keeps an overshoot at
            // full scale from wrapping to the opposite sign.
            const int16_t l = static_cast<int16_t>(std::clamp<long>(std::lrint(left), INT16_MIN, INT16_MAX));
            const int16_t r = static_cast<int16_t>(std::clamp<long>(std::lrint(right), INT16_MIN, INT16_MAX));
            folded[0] = static_cast<uint8_t>(l & 0xFF);
            folded[1] = static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8);
            folded[2] = static_cast<uint8_t>(r & 0xFF);
            folded[3] = static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8);
            // Only the first frame of a step can start part way in, and only the last of the
            // request can be cut short. The 10 bytes from position 6 are delivered as 2, 4 and 4.
            const uint32_t from = i == 0 ? skip : 0;
            const uint32_t n = std::min(4 - from, bytes - done);
            std::memcpy(buffer + done, folded + from, n);
            done += n;
        }
        if (got < frames) break;  // the source ended early
    }
    return done;
}

std::shared_ptr<TSoundDataSource> MakePlayableSource(const std::shared_ptr<TSoundDataSource>& source) {
    // Null comes back as null, and a source the mixer can play is shared rather than wrapped.
    if (!source || source->GetChannels() <= kMaxPlayedChannels) return source;
    return std::make_shared<TDownmixDataSource>(source);
}

}  // namespace VO50
