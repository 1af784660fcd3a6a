#pragma once

#include <cstdint>
#include <memory>

#include "core/sound/TSoundDataSource.h"

namespace VO50 {

// A whole sound decoded into memory.
class TMemDataSource : public TSoundDataSource {
public:
    // Larger sounds are not copied into memory: they keep streaming.
    static constexpr int64_t kMaxBytes = int64_t(256) << 20;
    // The most a sound is copied for being short: what 2 seconds of stereo
    // at the highest rate take. A short sound of more channels or a higher
    // rate would be a copy of up to 196 MB (255 channels): it streams.
    static constexpr int64_t kMaxShortBytes = int64_t(2) * kMaxSoundRate * 2 * 2;

    // Decodes the whole of source (one read from position 0) and lets it go.
    // Bytes the source does not deliver stay zero. The size is the source's
    // length, at most kMaxBytes (IsValid false above that, or when the memory
    // cannot be had).
    explicit TMemDataSource(std::shared_ptr<TSoundDataSource> source);

    bool IsValid() const { return mValid; }

    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override;
    int64_t GetLength() override { return mSize; }
    int GetRate() override { return mRate; }
    int GetChannels() override { return mChannels; }
    double GetDuration() override { return mDuration; }

private:
    std::unique_ptr<uint8_t[]> mData;
    uint32_t mSize = 0;
    int mChannels = 0;
    int mRate = 0;
    double mDuration = 0.0;
    bool mValid = false;
};

// The memory copy of source when it is valid, else source itself.
std::shared_ptr<TSoundDataSource> MakeMemoryCopy(const std::shared_ptr<TSoundDataSource>& source);

}  // namespace VO50
