/*
 * Keeps a pool of fixed-size float records on two doubly linked lists, free and live, that share
 * one pair of index arrays. Setup puts every record on the free list, TakeFree unlinks the head,
 * AppendLive adds it to the live tail, and Free moves it back to the free tail.
 */
#include "core/particles/TParticleCollection.h"

#include <new>

namespace VO50 {

float* TParticleLiveList::Iterator::operator*() const {
    return mOwner->Record(mIndex);
}

TParticleLiveList::Iterator& TParticleLiveList::Iterator::operator++() {
    // Reads the link as it is now. Free rewrites that link, so a loop that frees a record must go
    // on from the iterator Free returns instead of incrementing its own.
    mIndex = mOwner->mNext[size_t(mIndex)];
    return *this;
}

TParticleLiveList::Iterator TParticleLiveList::begin() const {
    return Iterator(mOwner, mOwner->mLiveHead);
}

bool TParticleLiveList::IsEmpty() const {
    return mOwner->mLiveHead < 0;
}

TParticleCollection::~TParticleCollection() {
    Reset();
}

bool TParticleCollection::Setup(int n, int k, float* storage) {
    Reset();
    if (n < 0 || k < 0) return false;
    const size_t floats = size_t(n) * size_t(k);
    if (!storage && floats > 0) {
        mOwned.reset(new (std::nothrow) float[floats]);
        if (!mOwned) return false;
        storage = mOwned.get();
    }
    mStorage = storage;
    mCapacity = n;
    mFloatsPerRecord = k;
    mNext.assign(size_t(n), -1);
    mPrev.assign(size_t(n), -1);
    // Three records give next 1, 2, -1 and prev -1, 0, 1.
    for (int32_t i = 0; i < n; ++i) {
        mPrev[size_t(i)] = i - 1;
        mNext[size_t(i)] = i + 1 < n ? i + 1 : -1;
    }
    mFreeHead = n > 0 ? 0 : -1;
    mFreeTail = n - 1;
    return true;
}

void TParticleCollection::Reset() {
    mOwned.reset();
    mStorage = nullptr;
    mCapacity = 0;
    mFloatsPerRecord = 0;
    mNext.clear();
    mPrev.clear();
    mLiveHead = mLiveTail = mFreeHead = mFreeTail = -1;
    mLiveCount = 0;
}

int32_t TParticleCollection::IndexOf(const float* record) const {
    if (!record || !mStorage || mFloatsPerRecord == 0) return -1;
    const ptrdiff_t at = record - mStorage;
    // With 4 floats per record, offset 8 is record 2, while offset 6 points inside a record and is
    // refused.
    if (at < 0 || at % mFloatsPerRecord != 0) return -1;
    const ptrdiff_t i = at / mFloatsPerRecord;
    return i < mCapacity ? int32_t(i) : -1;
}

float* TParticleCollection::TakeFree() {
    const int32_t i = mFreeHead;
    if (i < 0) return nullptr;
    mFreeHead = mNext[size_t(i)];
    if (mFreeHead >= 0)
        mPrev[size_t(mFreeHead)] = -1;
    else
        mFreeTail = -1;
    // The record is now on neither list; it can be freed only after AppendLive has linked it.
    mNext[size_t(i)] = mPrev[size_t(i)] = -1;
    return Record(i);
}

void TParticleCollection::AppendLive(float* record) {
    const int32_t i = IndexOf(record);
    if (i < 0) return;
    mPrev[size_t(i)] = mLiveTail;
    mNext[size_t(i)] = -1;
    if (mLiveTail >= 0)
        mNext[size_t(mLiveTail)] = i;
    else
        mLiveHead = i;
    mLiveTail = i;
    ++mLiveCount;
}

TParticleLiveList::Iterator TParticleCollection::Free(TParticleLiveList::Iterator at) {
    const int32_t i = at.GetIndex();
    if (i < 0 || i >= mCapacity) return TParticleLiveList::Iterator(this, -1);
    // Both links are read before the free list overwrites them. Only the range of the index is
    // checked, so the caller must pass a live record.
    const int32_t next = mNext[size_t(i)], prev = mPrev[size_t(i)];
    if (prev >= 0)
        mNext[size_t(prev)] = next;
    else
        mLiveHead = next;
    if (next >= 0)
        mPrev[size_t(next)] = prev;
    else
        mLiveTail = prev;
    --mLiveCount;

    mPrev[size_t(i)] = mFreeTail;
    mNext[size_t(i)] = -1;
    if (mFreeTail >= 0)
        mNext[size_t(mFreeTail)] = i;
    else
        mFreeHead = i;
    mFreeTail = i;
    return TParticleLiveList::Iterator(this, next);
}

}  // namespace VO50
