#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace VO50 {

// The engine's one text type: a handle of one pointer to a shared,
// reference-counted block of UTF-8 text. Copies share the block; a change
// first gives the handle a private block (copy on write). A null handle is
// the empty text in every operation.
//
// Positions count UTF-8 characters, not bytes; a negative position counts
// from the end. Out-of-range positions give 0, -1 or an empty string; no
// operation reports an error. Malformed UTF-8 decodes to 0 at the bad
// character and is never read past its terminating zero.
//
// Threads: a handle is used by one thread at a time (even its const reads by
// index may swap its block for a private copy or move the block's cursor).
// Blocks are shared freely between threads: reference counts are atomic and a
// shared block is never changed.

// Every character of a long text decoded, for walks by index at O(1) a step
// with no chain of loads through the cursor (4 bytes a character; made only
// after a long walk, see str::CharAt).
struct StrCharIndex {
    uint32_t* codePoints = nullptr;  // Utf8Decode at each character
    int32_t count = 0;               // characters (the block's count when made)
};

// The shared block behind a `str`. Made and freed only by `str`; visible so
// that copies stay inline and tests can look at the cached counts.
struct StrBlock {
    char* chars = nullptr;                // UTF-8, always zero-terminated; owned
    std::atomic<int32_t> refcount{1};     // handles sharing the block
    std::atomic<int32_t> charCount{-1};   // characters; -1 = not counted yet
    std::atomic<int32_t> byteLength{-1};  // bytes before the terminator; -1 = not counted yet
    int32_t capacity = 0;                 // bytes in chars, terminator included
    int32_t cursorIndex = 0;              // character index of the cursor
    int32_t cursorByte = 0;               // byte offset of that character
    int32_t creatorThread = 0;            // engine thread index of the maker
    // Made for a private block after enough steps of a walk by index; read
    // only while the block is private, dropped before any change.
    StrCharIndex* charIndex = nullptr;
    int32_t walkSteps = 0;  // cursor steps forward since the last change

    // Byte offset of character index (0 <= index <= charCount), walking from
    // the cursor where that is shorter; the cursor then sits on index.
    int ByteOffset(int index);
};

// Search flags of str: the OR of up to five values.
class StrFlags {
public:
    enum Value : uint32_t {
        kNone = 0,
        kIgnoreCase = 1,  // ASCII case-insensitive; other characters compare exactly
        kAll = 2,         // every occurrence (Replace only)
        kReverse = 4,     // from the start position towards the beginning
        kAfterMatch = 8,  // give the index just after the match
        kAnchored = 16,   // test the start position only
    };
    constexpr StrFlags() = default;
    constexpr StrFlags(Value a, Value b = kNone, Value c = kNone, Value d = kNone, Value e = kNone)
        : mBits(uint32_t(a) | b | c | d | e) {}
    static constexpr StrFlags FromValue(uint32_t bits) {
        StrFlags f;
        f.mBits = bits;
        return f;
    }
    constexpr uint32_t Bits() const { return mBits; }
    constexpr bool Has(Value v) const { return (mBits & v) != 0; }
    constexpr StrFlags operator|(StrFlags o) const { return FromValue(mBits | o.mBits); }
    friend constexpr StrFlags operator|(Value a, Value b) { return StrFlags(a, b); }

private:
    uint32_t mBits = 0;
};

class str {
public:
    // Search flags: the OR of up to five values (str::Flags::kIgnoreCase, ...).
    using Flags = StrFlags;

    // Search start sentinel: 0 for a forward search, the last character for
    // a reverse one.
    static constexpr int kStartIndex = int(0xFA0A1F00u);

    // --- construction ---------------------------------------------------
    str() = default;        // null handle
    str(const char* text);  // NOLINT: implicit on purpose; null gives an empty block
    str(const str& other) noexcept : mBlock(other.mBlock) { AddRef(mBlock); }
    str(str&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
    ~str() { Release(mBlock); }
    str& operator=(const str& other) { return Assign(other); }
    str& operator=(str&& other) noexcept;
    str& operator=(const char* text) { return AssignChars(text); }

    // A block holding n bytes (a zero among them is kept; n < 0 counts as 0).
    static str FromBytes(const char* bytes, int n);
    // One character; a code point the encoder refuses gives a null handle.
    static str FromCodePoint(unsigned cp);
    // printf into a new string. Outputs under 4096 bytes need no heap buffer
    // beyond the result's block. The format is the caller's own text: never
    // pass outside text here (see TypedFormat).
    static str Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static str FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

    str& Assign(const str& other);
    str& AssignChars(const char* text);
    str& AssignBytes(const char* bytes, int n);
    // Moves the text into a new private block of max(capacity, 16) bytes.
    void Reserve(int capacity);

    // --- queries --------------------------------------------------------
    const char* CStr() const { return mBlock && mBlock->chars ? mBlock->chars : ""; }
    int Length() const;      // characters, cached
    int ByteLength() const;  // bytes, cached
    bool IsEmpty() const { return !mBlock || !mBlock->chars || mBlock->chars[0] == 0; }
    bool IsNotEmpty() const { return !IsEmpty(); }
    bool IsAscii() const;
    // Code point at character i; at or past the end 0; negative from the end.
    unsigned CharAt(int i) const;  // inline below: a walk by index stays cheap
    // count characters from start (count -1: to the end; cut at the end). A
    // start at or past the end or a count <= 0 gives a null handle.
    str Substring(int start, int count = -1) const;
    // atoi / strtoul / atof of the text from character i; 0 for an empty
    // string or for an index other than 0 at or past the end.
    int ToInt(int i = 0) const;
    unsigned ToUInt(int i = 0, int base = 10) const;
    float ToFloat(int i = 0) const;
    // i when i >= 0, else i + Length() clamped at 0.
    int ResolveIndex(int i) const;
    // Start of a search: the sentinel gives 0 (the last character with
    // kReverse); any other start is resolved and capped at Length().
    int StartIndex(int start, Flags flags) const;

    // --- searches: a character index or -1 -------------------------------
    int Find(const str& needle, Flags flags = {}, int start = kStartIndex) const;
    int FindChar(unsigned cp, Flags flags = {}, int start = kStartIndex) const;
    int FindFirstOf(const str& set, int start = 0) const;
    int FindFirstNotOf(const str& set, int start = 0) const;

    // --- changes (copy on write first) -----------------------------------
    void Append(const str& other);
    void AppendBytes(const char* bytes, int n);
    void AppendChar(unsigned cp);  // 0 and refused code points append nothing
    str Concat(const str& other) const;
    str ConcatChar(unsigned cp) const;
    // Index 0 prepends, an index at or past the end appends.
    void Insert(int index, const str& s);
    // count -1: to the end. An index at or past the end changes nothing.
    void Erase(int index, int count = -1);
    // cp 0 cuts the text at index; index == Length() appends; past the end
    // nothing changes.
    void SetCharAt(int index, unsigned cp);
    // Replaces the first occurrence (every one with kAll); replaced text is
    // never searched again. Returns this string.
    str& Replace(const str& find, const str& replacement, Flags flags = {}, int start = kStartIndex);
    void ToLower();  // ASCII letters only

    // --- comparison (byte order) -----------------------------------------
    // Negative, zero or positive; only kIgnoreCase is read. A null handle
    // equals an empty text.
    int Compare(const str& other, Flags flags = {}) const;
    bool Equals(const str& other) const;
    bool NotEquals(const str& other) const;
    // The key order of every str-keyed map.
    bool Less(const str& other) const;

    // --- C++ conveniences over the operations above ----------------------
    unsigned operator[](int i) const { return CharAt(i); }
    str& operator+=(const str& other) {
        Append(other);
        return *this;
    }
    friend str operator+(const str& a, const str& b) { return a.Concat(b); }
    friend bool operator==(const str& a, const str& b) { return a.Equals(b); }
    friend bool operator!=(const str& a, const str& b) { return a.NotEquals(b); }
    friend bool operator<(const str& a, const str& b) { return a.Less(b); }

    // Hash that agrees with Equals (a null handle hashes like "").
    size_t Hash() const;

    // The block, or null for a null handle. For tests and diagnostics.
    const StrBlock* GetBlock() const { return mBlock; }

private:
    static void AddRef(StrBlock* b) {
        if (b) b->refcount.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(StrBlock* b) {
        if (b && b->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(b);
    }
    static void FreeBlock(StrBlock* b);
    static StrBlock* NewBlock(int capacity);

    unsigned CharAtSlow(int i) const;
    unsigned CharAtIndexed(int i) const;  // builds the character index first
    static void DropCharIndex(StrBlock* b);
    int FindSpan(const str& needle, Flags flags, int start, int* matchOffset, int* matchedBytes) const;
    int FindFirstOfImpl(const str& set, int start, bool wantIn) const;
    void EnsureCapacity(int needed);
    void MakeUnique();            // copy on write
    StrBlock* ReadBlock() const;  // cross-thread rule for reads through the cursor
    int RawLength() const;        // Length() without the null check

    static constexpr int kIndexAfterSteps = 256;

    mutable StrBlock* mBlock = nullptr;
};

// Character classes for code points (C locale below 128).
unsigned CodePointToLower(unsigned cp);  // 0 at or above 128
bool CodePointIsDigit(unsigned cp);      // false at or above 128

// UTF-8 coding. Sequence length from the lead byte: >= 0xF0 four, >= 0xE0
// three, >= 0xC0 two, else one. Walks stop at a zero byte, also inside a
// sequence cut short.
unsigned Utf8Decode(const char* text);      // 0 for empty or malformed; inline below
int Utf8Encode(unsigned cp, char* out);     // bytes written (0 = refused); out holds 4
int Utf8EncodedLength(unsigned cp);         // 1..4
int Utf8CharCount(const char* text);        // characters before the zero
int Utf8ByteSpan(const char* text, int n);  // bytes of the first n characters

inline unsigned Utf8Decode(const char* text) {
    if (!text) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned lead = p[0];
    if (lead < 0x80) return lead;
    if (lead < 0xC0) return 0;  // a lone continuation byte
    // Unrolled by length; each byte is read only after the one before it
    // passed, and a zero byte fails the test, so a cut sequence stops there.
    if (!(p[1] & 0x80)) return 0;
    const unsigned two = lead * 64 + p[1];
    if (lead < 0xE0) return two - 0x3080u;
    if (!(p[2] & 0x80)) return 0;
    const unsigned three = two * 64 + p[2];
    if (lead < 0xF0) return three - 0xE2080u;
    if (!(p[3] & 0x80)) return 0;
    return three * 64 + p[3] - 0x3C82080u;
}

inline unsigned str::CharAt(int i) const {
    // Fast path: a private block read at the cursor or one character past it.
    StrBlock* b = mBlock;
    if (!b) return 0;
    if (const StrCharIndex* x = b->charIndex;
        x && unsigned(i) < unsigned(x->count) && b->refcount.load(std::memory_order_acquire) == 1)
        return x->codePoints[i];
    if (i > 0 && i < b->charCount.load(std::memory_order_relaxed) &&
        b->refcount.load(std::memory_order_acquire) == 1) {
        int off = b->cursorByte;
        if (i == b->cursorIndex + 1) {
            // A long walk by index: an index makes every further step O(1)
            // without a chain of loads through the cursor. Made after steps
            // worth a sixteenth of the text, so its cost stays amortised.
            if (++b->walkSteps >= kIndexAfterSteps &&
                b->walkSteps * 16 >= b->charCount.load(std::memory_order_relaxed))
                return CharAtIndexed(i);
            const auto* p = reinterpret_cast<const unsigned char*>(b->chars + off);
            // The lead byte's length, stopping at a zero like Utf8ByteSpan.
            if (p[0] == 0) {
            } else if (p[0] < 0xC0) {
                off += 1;
            } else {
                const int len = p[0] >= 0xF0 ? 4 : (p[0] >= 0xE0 ? 3 : 2);
                int k = 1;
                while (k < len && p[k] != 0) ++k;
                off += k;
            }
        } else if (i != b->cursorIndex) {
            return CharAtSlow(i);
        }
        b->cursorIndex = i;
        b->cursorByte = off;
        return Utf8Decode(b->chars + off);
    }
    return CharAtSlow(i);
}

}  // namespace VO50

template <>
struct std::hash<VO50::str> {
    size_t operator()(const VO50::str& s) const noexcept { return s.Hash(); }
};
