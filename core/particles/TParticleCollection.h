#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace VO50 {

class TParticleCollection;

// The live records of a collection in creation order, oldest first. A
// light view: iterating allocates nothing.
class TParticleLiveList {
public:
    class Iterator {
    public:
        Iterator(const TParticleCollection* owner, int32_t index) : mOwner(owner), mIndex(index) {}
        float* operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& o) const { return mIndex == o.mIndex; }
        bool operator!=(const Iterator& o) const { return mIndex != o.mIndex; }
        int32_t GetIndex() const { return mIndex; }

    private:
        const TParticleCollection* mOwner;
        int32_t mIndex;
    };

    explicit TParticleLiveList(const TParticleCollection* owner) : mOwner(owner) {}
    Iterator begin() const;
    Iterator end() const { return Iterator(mOwner, -1); }
    bool IsEmpty() const;

private:
    const TParticleCollection* mOwner;
};

// The pool of particle records of one system: capacity records of equal
// size in one block, each free or live. Records are handed out first in
// storage order; a freed record goes to the end of the free list, so it is
// reused only after every record freed before it. The live list keeps
// creation order. Both lists are linked through index arrays made by Setup,
// so spawning and freeing allocate nothing. Main thread only.
class TParticleCollection {
public:
    TParticleCollection() = default;
    virtual ~TParticleCollection();
    TParticleCollection(const TParticleCollection&) = delete;
    TParticleCollection& operator=(const TParticleCollection&) = delete;

    // n records of k floats over the storage given (borrowed: the caller
    // keeps it at least n * k floats long and frees it) or a new owned
    // block. Drops every record there was. False (and an empty collection)
    // when n or k is negative or the block cannot be had.
    bool Setup(int n, int k, float* storage = nullptr);
    // Frees owned storage; no records afterwards.
    void Reset();

    int GetCount() const { return mLiveCount; }
    int GetCapacity() const { return mCapacity; }
    int GetFloatsPerRecord() const { return mFloatsPerRecord; }
    float* GetStorage() const { return mStorage; }
    bool HasFree() const { return mFreeHead >= 0; }

    // The first free record, taken off the free list; null when none.
    float* TakeFree();
    // Appends a record taken with TakeFree to the live list.
    void AppendLive(float* record);
    // Frees the live record at the iterator (it moves to the end of the
    // free list); answers the iterator after it.
    TParticleLiveList::Iterator Free(TParticleLiveList::Iterator at);

    TParticleLiveList GetLiveList() const { return TParticleLiveList(this); }

private:
    friend class TParticleLiveList;

    float* Record(int32_t i) const { return mStorage + size_t(i) * size_t(mFloatsPerRecord); }
    int32_t IndexOf(const float* record) const;

    float* mStorage = nullptr;
    std::unique_ptr<float[]> mOwned;
    int32_t mCapacity = 0;
    int32_t mFloatsPerRecord = 0;
    // Per record: the next and previous record of its list (-1 at the ends).
    std::vector<int32_t> mNext;
    std::vector<int32_t> mPrev;
    int32_t mLiveHead = -1, mLiveTail = -1;
    int32_t mFreeHead = -1, mFreeTail = -1;
    int32_t mLiveCount = 0;
};

}  // namespace VO50
