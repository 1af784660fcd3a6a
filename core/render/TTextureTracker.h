#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace VO50 {

class TTexture;

// A bookkeeping model of video memory: every texture the renderer draws with
// is replayed through a least-recently-used set limited to the "virtualvram"
// budget (bytes), and the bytes of textures that would have had to enter
// video memory in the current frame are counted ("thrash"). Nothing real is
// evicted. An atlas rectangle counts as its page; a texture without device
// pixels counts as one shared entry of 0 bytes.
//
// Main thread.
class TTextureTracker {
public:
    TTextureTracker() = default;
    virtual ~TTextureTracker() = default;
    TTextureTracker(const TTextureTracker&) = delete;
    TTextureTracker& operator=(const TTextureTracker&) = delete;

    // The one tracker, made on first use.
    static TTextureTracker* Instance();

    // Rereads "virtualvram" (0 when absent); a changed budget forgets the
    // model. Starts the frame's count at 0.
    virtual void FrameStart();
    // A draw used this texture; empty does nothing.
    virtual void NoteUse(const std::shared_ptr<TTexture>& texture);
    // Bytes that entered the model since FrameStart.
    virtual int64_t ThrashBytes() const { return mFrameBytes; }
    // Forgets every entry.
    virtual void Reset();

    int64_t GetResidentBytes() const { return mResidentBytes; }
    int64_t GetBudget() const { return mBudget; }
    int GetEntryCount() const { return static_cast<int>(mUseList.size()); }
    // Whether the texture (resolved as NoteUse does) is in the model.
    bool IsResident(const std::shared_ptr<TTexture>& texture) const;

private:
    struct Entry {
        std::weak_ptr<TTexture> texture;
        const TTexture* address;  // the index's key; a freed texture's address may come again
        int64_t bytes;
    };
    using UseList = std::list<Entry>;
    using Index = std::unordered_map<const TTexture*, UseList::iterator>;

    // The entry of exactly this texture (not of an earlier one at its address).
    Index::const_iterator Find(const std::shared_ptr<TTexture>& resolved) const;

    static std::shared_ptr<TTexture> Resolve(const std::shared_ptr<TTexture>& texture);
    static int64_t BytesOf(const std::shared_ptr<TTexture>& texture);

    UseList mUseList;  // least recently used first
    Index mIndex;      // every draw looks its texture up: hashed by address
    int64_t mResidentBytes = 0;
    int64_t mBudget = 0;
    int64_t mFrameBytes = 0;
};

}  // namespace VO50
