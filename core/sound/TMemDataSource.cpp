/*
 * Holds a whole sound as decoded bytes, filled by a single read in the constructor and served by
 * plain copies after that. MakeMemoryCopy hands back the source itself when the copy did not
 * become valid.
 */
#include "core/sound/TMemDataSource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VO50 {

TMemDataSource::TMemDataSource(std::shared_ptr<TSoundDataSource> source) {
    if (!source) return;
    mChannels = source->GetChannels();
    mRate = source->GetRate();
    mDuration = source->GetDuration();
    const int64_t length = source->GetLength();
    if (length < 0 || length > kMaxBytes) return;
    mSize = static_cast<uint32_t>(length);
    // At least one byte is asked for, so an empty sound still becomes valid.
    mData.reset(new (std::nothrow) uint8_t[mSize ? mSize : 1]);
    if (!mData) {
        mSize = 0;
        return;
    }
    const uint32_t got = mSize ? source->Read(mData.get(), 0, mSize) : 0;
    // A length promised by the file but not decoded plays as silence.
    if (got < mSize) std::memset(mData.get() + got, 0, mSize - got);
    mValid = true;
}

uint32_t TMemDataSource::Read(uint8_t* buffer, uint32_t position, uint32_t bytes) {
    if (position >= mSize) return 0;
    // The check above keeps this subtraction from wrapping, while position + bytes could pass 32
    // bits.
    const uint32_t n = std::min(bytes, mSize - position);
    std::memcpy(buffer, mData.get() + position, n);
    return n;
}

std::shared_ptr<TSoundDataSource> MakeMemoryCopy(const std::shared_ptr<TSoundDataSource>& source) {
    auto copy = std::make_shared<TMemDataSource>(source);
    if (copy->IsValid()) return copy;
    return source;
}

}  // namespace VO50
