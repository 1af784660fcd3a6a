/*
 * Implements a UTF-8 string whose copies share a reference-counted block until one of them
 * changes. Characters are addressed by index, and the block's cursor remembers the last index and
 * byte offset so that nearby reads walk a short way. In-place changes call MakeUnique first, then
 * keep byteLength, charCount (-1 when unknown) and the cursor in step with the bytes. Because
 * reading moves the cursor too, ReadBlock gives a thread its own copy of a shared block that
 * another thread made. A null block stands for the empty string.
 */
#include "core/foundation/str.h"

#include "core/foundation/ThreadIndex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VO50 {

namespace {

constexpr int kMinCapacity = 16;
// Output of up to 4095 bytes is formatted once, on the stack; longer output takes a second pass
// straight into its block.
constexpr int kFormatStackBytes = 4096;

// Goes by the lead byte alone. A stray continuation byte counts as a character of one byte, so a
// walk over malformed text still advances.
int LeadLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of the character at text: its lead byte's length, cut at a zero.
int CharSpan(const char* text) {
    // The following bytes are not checked to be continuation bytes; just the terminator cuts the
    // span short. Each walk in this class steps by this rule, which keeps counts and offsets in
    // agreement.
    const int len = LeadLength(static_cast<unsigned char>(text[0]));
    int k = 1;
    while (k < len && text[k] != 0) ++k;
    return k;
}

// Folds ASCII and returns other code points unchanged.
unsigned AsciiLower(unsigned c) {
    return c < 128 ? unsigned(std::tolower(int(c))) : c;
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Byte order of two C strings, optionally ASCII case-insensitive. This is
// where a locale collation would plug in; no such library exists on this
// platform, so byte order is the order everywhere.
int Collate(const char* a, const char* b, bool ignoreCase) {
    // Bytes are compared unsigned; as signed chars, those from 0x80 up would sort before ASCII.
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        unsigned cx = *x, cy = *y;
        if (ignoreCase) {
            cx = AsciiLower(cx);
            cy = AsciiLower(cy);
        }
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

}  // namespace

// --- UTF-8 -----------------------------------------------------------------

int Utf8Encode(unsigned cp, char* out) {
    // out needs room for four bytes and gets no terminator. U+20AC, for example, becomes E2 82 AC.
    // A return of 0 means the code point was refused and nothing was written, which callers have
    // to test.
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp <= 0x7F) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp <= 0x7FF) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

// Goes by size alone, so it also gives a length for code points that Utf8Encode refuses, such as 3
// for U+FEFF.
int Utf8EncodedLength(unsigned cp) {
    if (cp <= 0x7F) return 1;
    if (cp <= 0x7FF) return 2;
    if (cp <= 0xFFFF) return 3;
    return 4;
}

int Utf8CharCount(const char* text) {
    if (!text) return 0;
    int count = 0;
    while (*text) {
        text += CharSpan(text);
        ++count;
    }
    return count;
}

int Utf8ByteSpan(const char* text, int n) {
    if (!text) return 0;
    const char* p = text;
    // Stops at the terminator when the text has fewer than n characters, so the span ends inside
    // the text.
    for (int i = 0; i < n && *p; ++i) p += CharSpan(p);
    return int(p - text);
}

unsigned CodePointToLower(unsigned cp) {
    // Gives 0 outside ASCII, where AsciiLower would return the code point itself.
    return cp < 128 ? unsigned(std::tolower(int(cp))) : 0;
}

bool CodePointIsDigit(unsigned cp) {
    return cp < 128 && std::isdigit(int(cp)) != 0;
}

// --- StrBlock ----------------------------------------------------------------

int StrBlock::ByteOffset(int index) {
    // Walks from whichever known point is near: forward from the cursor, back from it, or forward
    // from the start. With the cursor at 100, index 120 takes 20 steps, 60 takes 40 steps back and
    // 30 takes 30 from the start. index must not exceed the character count, since it is stored in
    // the cursor as given.
    if (index <= 0) return 0;
    const int c = cursorIndex;
    const int b = cursorByte;
    int result;
    if (index >= c) {
        result = b + Utf8ByteSpan(chars + b, index - c);
    } else if (index > c / 2) {
        result = b;
        for (int k = c - index; k > 0 && result > 0; --k) {
            // Steps back one byte and then over continuation bytes, which ends on the lead byte of
            // the previous character.
            --result;
            while (result > 0 && IsContinuation(static_cast<unsigned char>(chars[result]))) --result;
        }
    } else {
        result = Utf8ByteSpan(chars, index);
    }
    // This write happens on plain reads too, which is why a block shared between threads needs the
    // check in ReadBlock.
    cursorIndex = index;
    cursorByte = result;
    return result;
}

// --- blocks --------------------------------------------------------------------

StrBlock* str::NewBlock(int capacity) {
    auto* b = new StrBlock;
    b->capacity = std::max(capacity, kMinCapacity);
    b->chars = new char[size_t(b->capacity)];
    b->chars[0] = 0;
    // ReadBlock compares this index to tell whether the calling thread may move the cursor of a
    // shared block.
    b->creatorThread = GetThreadIndex();
    return b;
}

void str::FreeBlock(StrBlock* b) {
    // The index hangs off the block, so it has to be freed before the block itself goes.
    DropCharIndex(b);
    delete[] b->chars;
    delete b;
}

namespace {

// A private block holding n bytes, capacity exactly n + 1 (or more).
StrBlock* BlockFromBytes(StrBlock* (*make)(int), const char* bytes, int n, int capacity) {
    // The extra byte holds the terminator, whatever capacity the caller asked for.
    StrBlock* b = make(std::max(capacity, n + 1));
    if (n > 0) std::memcpy(b->chars, bytes, size_t(n));
    b->chars[n] = 0;
    b->byteLength.store(n, std::memory_order_relaxed);
    return b;
}

}  // namespace

str::str(const char* text) {
    if (!text) {
        // A null text still gets a real, empty block with known counts.
        mBlock = NewBlock(kMinCapacity);
        mBlock->byteLength.store(0, std::memory_order_relaxed);
        mBlock->charCount.store(0, std::memory_order_relaxed);
        return;
    }
    const size_t len = std::strlen(text);
    // The length is capped so that n + 1, the capacity, still fits an int.
    const int n = len > size_t(INT_MAX - 1) ? INT_MAX - 1 : int(len);
    // A C string's block is exactly its size, even below the usual minimum.
    auto* b = new StrBlock;
    b->capacity = n + 1;
    b->chars = new char[size_t(n) + 1];
    std::memcpy(b->chars, text, size_t(n));
    b->chars[n] = 0;
    b->byteLength.store(n, std::memory_order_relaxed);
    // Text of no or one byte has that many characters; for longer text the count waits for
    // RawLength.
    b->charCount.store(n <= 1 ? n : -1, std::memory_order_relaxed);
    b->creatorThread = GetThreadIndex();
    mBlock = b;
}

str& str::operator=(str&& other) noexcept {
    if (this != &other) {
        Release(mBlock);
        mBlock = other.mBlock;
        // The block changes hands without touching its reference count, so other must let go of it
        // and becomes empty.
        other.mBlock = nullptr;
    }
    return *this;
}

str str::FromBytes(const char* bytes, int n) {
    // A null pointer or negative length gives an empty text. Zero bytes within n are copied and
    // counted in byteLength.
    if (!bytes || n < 0) n = 0;
    str s;
    s.mBlock = BlockFromBytes(&str::NewBlock, bytes, n, n + 1);
    return s;
}

str str::FromCodePoint(unsigned cp) {
    char buf[4];
    const int n = Utf8Encode(cp, buf);
    // Code points that the encoder refuses, such as U+FFFF, give an empty string.
    if (n == 0) return str();
    str s = FromBytes(buf, n);
    s.mBlock->charCount.store(1, std::memory_order_relaxed);
    return s;
}

str& str::Assign(const str& other) {
    if (other.mBlock == mBlock) return *this;
    // The new block is held before the old one is let go.
    AddRef(other.mBlock);
    Release(mBlock);
    mBlock = other.mBlock;
    return *this;
}

str& str::AssignChars(const char* text) {
    // The copy is finished before the old block is released, so text may point into this string's
    // own characters.
    str tmp(text);
    return *this = std::move(tmp);
}

str& str::AssignBytes(const char* bytes, int n) {
    str tmp = FromBytes(bytes, n);
    return *this = std::move(tmp);
}

void str::Reserve(int capacity) {
    // Moves the text to a new private block each time, even if the old one was large enough, so
    // callers test the capacity first. Block pointers taken before the call are stale afterwards.
    const int len = ByteLength();
    StrBlock* b = BlockFromBytes(&str::NewBlock, CStr(), len, std::max(capacity, len + 1));
    b->charCount.store(mBlock ? mBlock->charCount.load(std::memory_order_relaxed) : 0,
                       std::memory_order_relaxed);
    Release(mBlock);
    mBlock = b;
}

void str::DropCharIndex(StrBlock* b) {
    // The index is a table of decoded code points for the old text. It must be dropped before the
    // bytes change, or indexed reads would return characters that are gone.
    b->walkSteps = 0;
    if (!b->charIndex) return;
    delete[] b->charIndex->codePoints;
    delete b->charIndex;
    b->charIndex = nullptr;
}

void str::MakeUnique() {
    // Every change comes through here: a private block's index goes first.
    if (mBlock && mBlock->refcount.load(std::memory_order_acquire) == 1) DropCharIndex(mBlock);
    // A shared block is left as it is, index included, for its other owners, and this string goes
    // on with a copy that the calling thread has made. A null block stays null, so callers must
    // still allow for it.
    if (mBlock && mBlock->refcount.load(std::memory_order_acquire) > 1) {
        const int len = ByteLength();
        StrBlock* b = BlockFromBytes(&str::NewBlock, mBlock->chars, len, len + 1);
        b->charCount.store(mBlock->charCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
        Release(mBlock);
        mBlock = b;
    }
}

StrBlock* str::ReadBlock() const {
    // Call this before taking offsets or pointers, and use the block it returns: mBlock may be
    // replaced here although the method is const. The text itself stays the same.
    StrBlock* b = mBlock;
    if (b && b->refcount.load(std::memory_order_acquire) > 1 && b->creatorThread != GetThreadIndex()) {
        // Only the maker moves a shared block's cursor: take a private copy.
        const_cast<str*>(this)->MakeUnique();
        b = mBlock;
    }
    return b;
}

// --- queries --------------------------------------------------------------------

int str::ByteLength() const {
    if (!mBlock) return 0;
    int n = mBlock->byteLength.load(std::memory_order_relaxed);
    // A negative value marks an unknown length; it is measured once and stored for later calls.
    if (n < 0) {
        n = int(std::strlen(mBlock->chars));
        mBlock->byteLength.store(n, std::memory_order_relaxed);
    }
    return n;
}

int str::Length() const {
    return mBlock ? RawLength() : 0;
}

int str::RawLength() const {
    // Needs a block, which Length checks for and other callers have to ensure. Changes that cannot
    // work out the new count store -1, and the next call here counts again.
    int n = mBlock->charCount.load(std::memory_order_relaxed);
    if (n < 0) {
        n = Utf8CharCount(mBlock->chars);
        mBlock->charCount.store(n, std::memory_order_relaxed);
    }
    return n;
}

bool str::IsAscii() const {
    const int n = ByteLength();
    const char* p = CStr();
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) & 0x80) return false;
    return true;
}

int str::ResolveIndex(int i) const {
    if (i >= 0) return i;
    // Negative indexes count from the end and stop at the front: in "abc", -1 is 2 and -5 is 0.
    // Indexes past the end pass through unchanged, so callers check the upper limit.
    return std::max(0, i + Length());
}

int str::StartIndex(int start, Flags flags) const {
    // The default start depends on the direction: the last character for a reverse search, the
    // first otherwise.
    if (start == kStartIndex) return flags.Has(Flags::kReverse) ? std::max(0, Length() - 1) : 0;
    // The result can equal Length(), which is no character; the searches test for that themselves.
    return std::min(ResolveIndex(start), Length());
}

unsigned str::CharAtSlow(int i) const {
    StrBlock* b = ReadBlock();
    if (!b) return 0;
    const int len = RawLength();
    i = ResolveIndex(i);
    // Reading past the end gives 0, not an error, so callers can look ahead without a length
    // check.
    if (i >= len) return 0;
    return Utf8Decode(b->chars + b->ByteOffset(i));
}

unsigned str::CharAtIndexed(int i) const {
    // Called from CharAt's private fast path only: 0 < i < charCount.
    StrBlock* b = mBlock;
    const int n = b->charCount.load(std::memory_order_relaxed);
    // Builds a table of decoded code points that the block owns and DropCharIndex frees. The loop
    // asks for ascending positions, so after the first ones each offset is a single step from the
    // cursor.
    auto* x = new StrCharIndex;
    x->codePoints = new uint32_t[size_t(n)];
    x->count = n;
    // The same walk as the cursor's, so a text cut inside a sequence or
    // holding zero bytes is stepped exactly as every other read steps it.
    for (int k = 0; k < n; ++k) x->codePoints[k] = Utf8Decode(b->chars + b->ByteOffset(k));
    b->charIndex = x;
    return x->codePoints[i];
}

str str::Substring(int start, int count) const {
    StrBlock* b = ReadBlock();
    if (!b) return str();
    const int len = RawLength();
    start = ResolveIndex(start);
    if (start >= len) return str();
    // Compares against len - start, because start + count could overflow for a huge count.
    if (count == -1 || count > len - start) count = len - start;
    if (count <= 0) return str();
    const int from = b->ByteOffset(start);
    // Continues from the cursor that the line above left at start. For start 1 and count 2 in
    // "héllo" the offsets are 1 and 4, which copies the three bytes of "él".
    const int to = b->ByteOffset(start + count);
    return FromBytes(b->chars + from, to - from);
}

namespace {

// The text of s from character i, or null when the rules give 0.
template <typename F>
auto ConvertFrom(const str& s, int i, StrBlock* b, int len, F convert) -> decltype(convert("")) {
    if (!b || len == 0) return 0;
    // A negative index is resolved from the end. The conversion then reads on from that character
    // and stops by its own rules, not at a given length.
    const int r = s.ResolveIndex(i);
    if (i != 0 && r >= len) return 0;
    return convert(b->chars + b->ByteOffset(r));
}

}  // namespace

int str::ToInt(int i) const {
    // ReadBlock comes first, since it may swap the block whose characters and length are used
    // next.
    StrBlock* b = ReadBlock();
    return ConvertFrom(*this, i, b, Length(), [](const char* p) -> int {
        // atoi without its undefined overflow: clamp like strtol does.
        const long v = std::strtol(p, nullptr, 10);
        return int(std::clamp<long>(v, INT_MIN, INT_MAX));
    });
}

unsigned str::ToUInt(int i, int base) const {
    StrBlock* b = ReadBlock();
    return ConvertFrom(*this, i, b, Length(), [base](const char* p) -> unsigned {
        // Other bases give 0. Base 0 lets the prefix choose: "0x1F" reads as 31 and "017" as 15.
        if (base != 0 && (base < 2 || base > 36)) return 0;
        return unsigned(std::strtoul(p, nullptr, base));
    });
}

float str::ToFloat(int i) const {
    StrBlock* b = ReadBlock();
    return ConvertFrom(*this, i, b, Length(), [](const char* p) -> float {
        const double d = std::atof(p);
        // Converting a finite double beyond float's range would be undefined, so "1e39" becomes
        // infinity with its sign kept.
        if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX)) return d < 0 ? -HUGE_VALF : HUGE_VALF;
        return float(d);
    });
}

// --- searches --------------------------------------------------------------------

namespace {

// Bytes of text (at off, of a block with byteLength len) that match needle,
// or -1. With ignoreCase the needle is already lowered.
int MatchAt(const char* text, int off, int len, const char* needle, int needleBytes, bool ignoreCase) {
    if (!ignoreCase) {
        // Keeps memcmp inside the text when fewer bytes remain than the needle has.
        if (len - off < needleBytes) return -1;
        return std::memcmp(text + off, needle, size_t(needleBytes)) == 0 ? needleBytes : -1;
    }
    int p = off, q = 0;
    while (q < needleBytes && needle[q] != 0) {
        // The folded comparison goes character by character and relies on the terminator to end
        // it, not on len.
        if (text[p] == 0) return -1;
        const unsigned tc = AsciiLower(Utf8Decode(text + p));
        const unsigned nc = Utf8Decode(needle + q);
        if (tc != nc) return -1;
        p += CharSpan(text + p);
        q += CharSpan(needle + q);
    }
    return p - off;
}

}  // namespace

int str::Find(const str& needle, Flags flags, int start) const {
    int offset = 0, matched = 0;
    return FindSpan(needle, flags, start, &offset, &matched);
}

int str::FindSpan(const str& needleIn, Flags flags, int start, int* matchOffset, int* matchedBytes) const {
    // Also ensures that there is a block, which RawLength needs below.
    if (IsEmpty()) return -1;
    StrBlock* b = ReadBlock();
    const int len = RawLength();
    const bool reverse = flags.Has(Flags::kReverse);
    int n = StartIndex(start, flags);
    if (n >= len) {
        if (!reverse) return -1;
        // A reverse search from beyond the end starts at the last character.
        n = len - 1;
    }
    const bool ignoreCase = flags.Has(Flags::kIgnoreCase);
    // Lowering changes the text, so it is done on a copy; the caller's needle keeps its case.
    str needle = needleIn;
    if (ignoreCase) needle.ToLower();
    const char* nd = needle.CStr();
    const int needleBytes = needle.ByteLength();
    const int needleChars = needle.Length();
    const int textBytes = ByteLength();
    // With kAfterMatch the result is the index behind the match: "cd" in "abcdef" gives 4 instead
    // of 2. The reported byte offset still names the match's start.
    const int after = flags.Has(Flags::kAfterMatch) ? needleChars : 0;
    const bool anchored = flags.Has(Flags::kAnchored);

    if (!reverse) {
        int off = b->ByteOffset(n);
        // Ends at the last position where the needle still fits: 6 characters and a needle of 2
        // give 4 as the last n. An empty needle matches right at the start with 0 bytes.
        for (; n < len - needleChars + 1 && b->chars[off] != 0; ++n) {
            const int m = MatchAt(b->chars, off, textBytes, nd, needleBytes, ignoreCase);
            if (m >= 0) {
                *matchOffset = off;
                *matchedBytes = m;
                return n + after;
            }
            if (anchored) break;
            // The offset is carried along with n, so the forward search needs no new index lookup
            // per character.
            off += CharSpan(b->chars + off);
        }
        return -1;
    }
    for (; n >= 0; --n) {
        const int off = b->ByteOffset(n);
        const int m = MatchAt(b->chars, off, textBytes, nd, needleBytes, ignoreCase);
        if (m >= 0) {
            *matchOffset = off;
            *matchedBytes = m;
            return n + after;
        }
        // An anchored search tries just the starting position, in either direction.
        if (anchored) break;
    }
    return -1;
}

int str::FindChar(unsigned cp, Flags flags, int start) const {
    if (IsEmpty() || cp == 0) return -1;
    StrBlock* b = ReadBlock();
    const int len = RawLength();
    const bool reverse = flags.Has(Flags::kReverse);
    int n = StartIndex(start, flags);
    if (n >= len) {
        if (!reverse) return -1;
        n = len - 1;
    }
    // Case is folded just when the character sought is ASCII; otherwise code points are compared
    // exactly.
    const bool fold = flags.Has(Flags::kIgnoreCase) && cp < 128;
    if (fold) cp = AsciiLower(cp);
    const int after = flags.Has(Flags::kAfterMatch) ? 1 : 0;
    const bool anchored = flags.Has(Flags::kAnchored);
    auto matches = [&](int off) {
        unsigned c = Utf8Decode(b->chars + off);
        if (fold) c = AsciiLower(c);
        return c == cp;
    };
    if (!reverse) {
        for (int off = b->ByteOffset(n); n < len && b->chars[off] != 0; ++n) {
            if (matches(off)) return n + after;
            if (anchored) break;
            off += CharSpan(b->chars + off);
        }
        return -1;
    }
    // n is where a match begins, so the search runs from the start position down to the first
    // character, included.
    for (; n >= 0; --n) {
        if (matches(b->ByteOffset(n))) return n + after;
        if (anchored) break;
    }
    return -1;
}

int str::FindFirstOfImpl(const str& set, int start, bool wantIn) const {
    if (IsEmpty()) return -1;
    StrBlock* b = ReadBlock();
    const int len = RawLength();
    int n = StartIndex(start, Flags());
    if (n >= len) return -1;
    // Nothing is in an empty set, so FindFirstOf fails, while for FindFirstNotOf the starting
    // character already qualifies.
    if (set.IsEmpty()) return wantIn ? -1 : n;
    std::vector<unsigned> cps;
    for (const char* p = set.CStr(); *p; p += CharSpan(p)) cps.push_back(Utf8Decode(p));
    // binary_search requires sorted input. The set is decoded once, not again for each character
    // of the text.
    std::sort(cps.begin(), cps.end());
    for (int off = b->ByteOffset(n); n < len && b->chars[off] != 0; ++n) {
        const bool in = std::binary_search(cps.begin(), cps.end(), Utf8Decode(b->chars + off));
        if (in == wantIn) return n;
        off += CharSpan(b->chars + off);
    }
    return -1;
}

int str::FindFirstOf(const str& set, int start) const {
    return FindFirstOfImpl(set, start, true);
}

int str::FindFirstNotOf(const str& set, int start) const {
    return FindFirstOfImpl(set, start, false);
}

// --- changes -----------------------------------------------------------------------

void str::EnsureCapacity(int needed) {
    // needed includes the terminator. A string without a block gets one here.
    if (!mBlock || mBlock->capacity < needed) Reserve(needed);
}

void str::Append(const str& otherIn) {
    if (otherIn.IsEmpty()) return;
    const str other = otherIn;  // keeps the text alive if it is our own block
    // If the string is appended to itself, the copy above makes the block shared, so this call
    // splits off a private one and other still holds the source text.
    MakeUnique();
    const int len = ByteLength();
    const int add = other.ByteLength();
    const int thisCount = mBlock ? mBlock->charCount.load(std::memory_order_relaxed) : 0;
    const int otherCount = other.mBlock->charCount.load(std::memory_order_relaxed);
    EnsureCapacity(len + add + 1);
    // The bytes before len do not move, so the cursor is left alone, unlike in Insert.
    std::memcpy(mBlock->chars + len, other.mBlock->chars, size_t(add));
    mBlock->chars[len + add] = 0;
    mBlock->byteLength.store(len + add, std::memory_order_relaxed);
    // The sum is right just when both counts are known; otherwise -1 asks for a recount on the
    // next use.
    mBlock->charCount.store(thisCount >= 0 && otherCount >= 0 ? thisCount + otherCount : -1,
                            std::memory_order_relaxed);
}

void str::AppendBytes(const char* bytes, int n) {
    if (!bytes || n <= 0) return;
    // FromBytes copies first, so bytes may point into this string's own text.
    Append(FromBytes(bytes, n));
}

void str::AppendChar(unsigned cp) {
    if (cp == 0) return;
    char buf[4];
    const int n = Utf8Encode(cp, buf);
    // A refused code point leaves the string unchanged, before any block is copied.
    if (n == 0) return;
    MakeUnique();
    const int len = ByteLength();
    const int count = mBlock ? mBlock->charCount.load(std::memory_order_relaxed) : 0;
    // Five bytes more are enough for the longest character and the terminator.
    if (!mBlock || mBlock->capacity < len + n + 1) Reserve(len + 5);
    std::memcpy(mBlock->chars + len, buf, size_t(n));
    mBlock->chars[len + n] = 0;
    mBlock->byteLength.store(len + n, std::memory_order_relaxed);
    mBlock->charCount.store(count >= 0 ? count + 1 : -1, std::memory_order_relaxed);
}

str str::Concat(const str& other) const {
    const int a = ByteLength();
    const int b = other.ByteLength();
    str s;
    s.mBlock = NewBlock(a + b + 1);
    std::memcpy(s.mBlock->chars, CStr(), size_t(a));
    std::memcpy(s.mBlock->chars + a, other.CStr(), size_t(b));
    s.mBlock->chars[a + b] = 0;
    s.mBlock->byteLength.store(a + b, std::memory_order_relaxed);
    const int ca = mBlock ? mBlock->charCount.load(std::memory_order_relaxed) : 0;
    const int cb = other.mBlock ? other.mBlock->charCount.load(std::memory_order_relaxed) : 0;
    s.mBlock->charCount.store(ca >= 0 && cb >= 0 ? ca + cb : -1, std::memory_order_relaxed);
    return s;
}

str str::ConcatChar(unsigned cp) const {
    // The copy shares this string's block until AppendChar splits it, so this string does not
    // change.
    str s = *this;
    s.AppendChar(cp);
    return s;
}

void str::Insert(int index, const str& sIn) {
    if (sIn.IsEmpty()) return;
    const str s = sIn;
    index = ResolveIndex(index);
    // Building a new text here also covers a string without a block, which the code below could
    // not handle.
    if (index == 0) {
        *this = s.Concat(*this);
        return;
    }
    if (index >= Length()) {
        Append(s);
        return;
    }
    MakeUnique();
    const int len = ByteLength();
    const int add = s.ByteLength();
    const int thisCount = mBlock->charCount.load(std::memory_order_relaxed);
    const int sCount = s.mBlock->charCount.load(std::memory_order_relaxed);
    EnsureCapacity(len + add + 1);
    // Taken after EnsureCapacity, which may have put another block in place.
    StrBlock* b = mBlock;
    const int off = b->ByteOffset(index);
    // The tail moves with its terminator before the gap is filled. Inserting "XY" at 2 in "abcd"
    // moves the 3 bytes from offset 2 to offset 4. The ranges can overlap, hence memmove.
    std::memmove(b->chars + off + add, b->chars + off, size_t(len - off + 1));
    std::memcpy(b->chars + off, s.mBlock->chars, size_t(add));
    b->byteLength.store(len + add, std::memory_order_relaxed);
    b->charCount.store(thisCount >= 0 && sCount >= 0 ? thisCount + sCount : -1, std::memory_order_relaxed);
    b->cursorIndex = 0;  // characters after index moved
    b->cursorByte = 0;
}

void str::Erase(int index, int count) {
    if (IsEmpty()) return;
    const int len = Length();
    if (index < 0) index = std::max(0, index + len);
    if (index >= len) return;
    // A count of -1 means up to the end; zero and other negative counts change nothing.
    if (count == 0 || count < -1) return;
    MakeUnique();
    StrBlock* b = mBlock;
    const int bytes = ByteLength();
    if (count == -1 || count >= len - index) {
        const int off = b->ByteOffset(index);
        // Cutting the end needs just a new terminator; the capacity stays.
        b->chars[off] = 0;
        b->byteLength.store(off, std::memory_order_relaxed);
        b->charCount.store(index, std::memory_order_relaxed);
    } else {
        const int from = b->ByteOffset(index);
        const int to = b->ByteOffset(index + count);
        // Closes the gap, terminator included: erasing 2 characters at 1 from "abcdef" moves the 4
        // bytes from offset 3 to 1 and leaves "adef".
        std::memmove(b->chars + from, b->chars + to, size_t(bytes - to + 1));
        b->byteLength.store(bytes - (to - from), std::memory_order_relaxed);
        b->charCount.store(len - count, std::memory_order_relaxed);
    }
    b->cursorIndex = 0;
    b->cursorByte = 0;
}

void str::SetCharAt(int index, unsigned cp) {
    index = ResolveIndex(index);
    if (cp == 0) {
        Erase(index);
        return;
    }
    const int len = Length();
    // Setting the position just behind the text appends to it; positions further on are ignored.
    if (index == len) {
        AppendChar(cp);
        return;
    }
    if (index > len) return;
    char buf[4];
    const int newLen = Utf8Encode(cp, buf);
    if (newLen == 0) return;  // a refused code point changes nothing
    MakeUnique();
    const int bytes = ByteLength();
    int off = mBlock->ByteOffset(index);
    if (off >= bytes) {
        // Only malformed text gets here: its counted end lies before index.
        AppendChar(cp);
        return;
    }
    const int oldLen = CharSpan(mBlock->chars + off);  // stops at the terminator
    if (oldLen == newLen) {
        // With equal lengths no other byte moves, so counts and cursor stay valid.
        std::memcpy(mBlock->chars + off, buf, size_t(newLen));
        return;
    }
    // Putting "é" in place of the "e" of "hey" gives 3 - 1 + 2 = 4 bytes. The character count does
    // not change, as one character replaces one.
    const int newBytes = bytes - oldLen + newLen;
    if (mBlock->capacity < newBytes + 1) {
        Reserve(newBytes + 1);
        off = mBlock->ByteOffset(index);
    }
    StrBlock* b = mBlock;
    // Moves the tail before the new bytes are written; a longer character would otherwise
    // overwrite its start.
    std::memmove(b->chars + off + newLen, b->chars + off + oldLen, size_t(bytes - off - oldLen + 1));
    std::memcpy(b->chars + off, buf, size_t(newLen));
    b->byteLength.store(newBytes, std::memory_order_relaxed);
    // The cursor sits on index (its offset unchanged); later positions moved.
    b->cursorIndex = index;
    b->cursorByte = off;
}

str& str::Replace(const str& findIn, const str& replacementIn, Flags flags, int start) {
    // An empty needle matches everywhere and would never end with kAll.
    if (findIn.IsEmpty() || IsEmpty()) return *this;
    // These copies keep both texts alive and unchanged when one of them is this very string.
    const str find = findIn;
    const str replacement = replacementIn;
    MakeUnique();
    // kAfterMatch would point past the match; Replace needs its start.
    const Flags searchFlags = Flags::FromValue(flags.Bits() & ~(Flags::kAfterMatch | Flags::kAll).Bits());
    const bool all = flags.Has(Flags::kAll);
    const bool reverse = flags.Has(Flags::kReverse);
    const int replBytes = replacement.ByteLength();
    const int replChars = replacement.Length();
    const int findChars = find.Length();
    for (;;) {
        // The match's own offset: on malformed text a second walk to i could
        // land elsewhere.
        int off = 0, matched = 0;
        const int i = FindSpan(find, searchFlags, start, &off, &matched);
        if (i < 0) break;
        StrBlock* b = mBlock;
        const int bytes = ByteLength();
        // Uses the bytes that really matched, as reported by FindSpan, not the length of the
        // search text.
        const int newBytes = bytes + replBytes - matched;
        const int count = b->charCount.load(std::memory_order_relaxed);
        if (b->capacity < newBytes + 1) Reserve(newBytes + 1);
        // Reserve may have replaced the block, so the pointer is fetched again before the bytes
        // move.
        b = mBlock;
        std::memmove(b->chars + off + replBytes, b->chars + off + matched, size_t(bytes - off - matched + 1));
        std::memcpy(b->chars + off, replacement.CStr(), size_t(replBytes));
        b->byteLength.store(newBytes, std::memory_order_relaxed);
        b->charCount.store(count >= 0 ? count + replChars - findChars : -1, std::memory_order_relaxed);
        b->cursorIndex = 0;
        b->cursorByte = 0;
        if (!all) break;
        if (reverse) {
            if (i == 0) break;  // -1 would wrap round to the end
            // Goes on one character before this match, so replaced text is not used as a new
            // starting point.
            start = i - 1;
        } else {
            // Goes on behind the inserted text. Replacing "a" by "aa" therefore ends, since the
            // new letters are not searched again.
            start = i + replChars;
            if (start >= Length()) break;
        }
    }
    return *this;
}

void str::ToLower() {
    if (!mBlock) return;
    MakeUnique();
    const int n = ByteLength();
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(mBlock->chars[i]);
        // Changes single ASCII bytes in place, so byte length, character count and cursor all
        // remain right.
        if (c < 128) mBlock->chars[i] = char(std::tolower(c));
    }
}

// --- comparison ------------------------------------------------------------------------

int str::Compare(const str& other, Flags flags) const {
    // Strings that share a block are equal without a look at the text; this also covers two null
    // blocks. Below, a null block equals an empty text and sorts before any other.
    if (mBlock == other.mBlock) return 0;
    if (!mBlock) return other.IsEmpty() ? 0 : -1;
    if (!other.mBlock) return IsEmpty() ? 0 : 1;
    return Sign(Collate(CStr(), other.CStr(), flags.Has(Flags::kIgnoreCase)));
}

bool str::Equals(const str& other) const {
    // The byte lengths are usually cached, so texts of different length are told apart without
    // reading them.
    return ByteLength() == other.ByteLength() && Compare(other) == 0;
}

bool str::NotEquals(const str& other) const {
    return Compare(other) != 0;
}

bool str::Less(const str& other) const {
    return Compare(other) < 0;
}

size_t str::Hash() const {
    // Eight bytes per step (names are hashed on every cache lookup), then a
    // final mix; the bytes hashed are those Compare sees.
    const char* p = CStr();
    size_t n = std::strlen(p);  // to the first zero, as Compare reads
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // The length goes into the seed, because the zero padding of the tail alone would not show how
    // many bytes it held.
    uint64_t h = uint64_t(n) * kMul;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        // memcpy allows a read at any alignment. The word depends on the machine's byte order, and
        // so does the hash.
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    // Takes the last 0 to 7 bytes: an 11-byte name makes one full step above and leaves 3 for
    // here.
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * kMul;
    h ^= h >> 32;
    return size_t(h);
}

// --- formatting ------------------------------------------------------------------------

str str::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    str s = FormatV(format, args);
    va_end(args);
    return s;
}

str str::FormatV(const char* format, va_list args) {
    if (!format) return str("");
    char buf[kFormatStackBytes];
    va_list again;
    // vsnprintf uses up the argument list it is given, so the second pass needs a copy taken
    // before the first.
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    str s;
    if (n < 0 || n >= INT_MAX - 1) {
        s = str("");  // an encoding error or an output past INT_MAX
    } else if (n < kFormatStackBytes) {
        // n leaves out the terminator, so a value below the buffer size means the text was not
        // cut.
        s = FromBytes(buf, n);
    } else {
        s.mBlock = NewBlock(n + 1);
        // The first call served to measure: an output of 5000 bytes gets a block for 5001 and is
        // written there in full.
        std::vsnprintf(s.mBlock->chars, size_t(n) + 1, format, again);
        // Counts are left to be taken on demand.
    }
    // Every path after va_copy runs through here. Ending args itself is left to the caller.
    va_end(again);
    return s;
}

}  // namespace VO50
