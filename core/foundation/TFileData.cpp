/*
 * Implements the memory and disk backends behind TFile, apart from the open of a pack entry. The
 * three kinds that read from memory share ClampedSeek and CopyOut, which keep the position between
 * 0 and the size, so a read stays inside the block. The growable block and the pack entry raise an
 * end flag on a short read and lower it on a seek, as stdio does, while TMemoryFile derives its
 * end from the position. The disk kind relies on a FILE and remembers the last byte read so that
 * it can be pushed back.
 */
#include "core/foundation/TFileData.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"

namespace VO50 {

namespace {

// Position after a seek in a block of size bytes: a result past the end, or
// negative (which wraps as unsigned), is clamped to the size.
size_t ClampedSeek(size_t position, size_t size, int64_t offset, int origin) {
    // kSeekStart leaves base at 0. With size 10 and position 3, offset -2 gives 1, while offset -5
    // wraps to a huge number and lands at 10, not at 0.
    uint64_t base = 0;
    if (origin == kSeekCurrent) base = position;
    if (origin == kSeekEnd) base = size;
    const uint64_t target = base + uint64_t(offset);
    return target > uint64_t(size) ? size : size_t(target);
}

size_t CopyOut(const uint8_t* data, size_t size, size_t& position, void* buffer, size_t count) {
    const size_t left = position < size ? size - position : 0;
    const size_t n = count < left ? count : left;
    // An empty block has a null data pointer, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(buffer, data + position, n);
    position += n;
    return n;
}

}  // namespace

// --- TStringFileData --------------------------------------------------------

TStringFileData::~TStringFileData() {
    std::free(mData);
}

bool TStringFileData::Open(const str&, int mode) {
    // Opening again discards earlier contents; the name plays no part.
    std::free(mData);
    mData = nullptr;
    mCapacity = mSize = mPosition = 0;
    mEnd = false;
    mMode = mode;
    return true;
}

void TStringFileData::Close() {
    std::free(mData);
    mData = nullptr;
    mMode = 0;
    mSize = mCapacity = mPosition = 0;
    mEnd = true;
}

void TStringFileData::UngetChar() {
    Seek(-1, kSeekCurrent);
    mEnd = false;
}

void TStringFileData::Seek(int64_t offset, int origin) {
    mPosition = ClampedSeek(mPosition, mSize, offset, origin);
    mEnd = false;
}

size_t TStringFileData::Read(void* buffer, size_t count) {
    const size_t n = CopyOut(mData, mSize, mPosition, buffer, count);
    // Reading exactly up to the end does not raise the flag. With 10 bytes, Read of 10 returns 10
    // and Eof stays false; the next read returns 0 and sets it.
    if (n < count) mEnd = true;
    return n;
}

size_t TStringFileData::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    if (count > SIZE_MAX / 4 - mPosition) return 0;  // would overflow the growth rule
    const size_t needed = mPosition + count;
    if (needed > mCapacity) {
        size_t capacity = mCapacity * 2;
        // Doubling keeps many small writes cheap, and the extra term covers a write that doubling
        // cannot hold. A first write of 100 bytes allocates 200. With those 200 full, 50 more give
        // 400, whereas 1000 more need 1200 and give 400 + 2000 = 2400.
        if (capacity < needed) capacity += 2 * count;
        auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
        // The old block is freed only after the copy, so a failed allocation leaves contents and
        // position as they were. Growth moves the data, so a pointer taken from GetBuffer earlier
        // is no longer valid.
        if (!grown) return 0;
        if (mSize > 0) std::memcpy(grown, mData, mSize);
        std::free(mData);
        mData = grown;
        mCapacity = capacity;
    }
    std::memcpy(mData + mPosition, buffer, count);
    mPosition += count;
    // Overwriting in the middle keeps the size: 3 bytes written at position 2 of a 10-byte block
    // leave it at 10.
    if (mPosition > mSize) mSize = mPosition;
    return count;
}

// --- TMemoryFile ------------------------------------------------------------

bool TMemoryFile::Open(const str& name, int mode) {
    Close();
    if (mode > 0) return false;
    const char* text = name.CStr();
    if (text[0] != '&') return false;
    // strtoull reports overflow only through errno and never clears it, so an old value would look
    // like a failure. Text without digits yields 0 and is refused by the address test.
    errno = 0;
    char* end = nullptr;
    const unsigned long long address = std::strtoull(text + 1, &end, 10);
    if (address == 0 || errno != 0) return false;
    const char* comma = std::strchr(text, ',');
    // A reference without a comma opens as an empty file.
    const unsigned long long length = comma ? std::strtoull(comma + 1, nullptr, 10) : 0;
    mData = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    mSize = size_t(length);
    mPosition = 0;
    mMode = mode;
    return true;
}

void TMemoryFile::Close() {
    // The block is borrowed, not owned, so it is not freed here and must outlive the open handle.
    mData = nullptr;
    mSize = mPosition = 0;
}

void TMemoryFile::Seek(int64_t offset, int origin) {
    mPosition = ClampedSeek(mPosition, mSize, offset, origin);
}

size_t TMemoryFile::Read(void* buffer, size_t count) {
    return CopyOut(mData, mSize, mPosition, buffer, count);
}

// --- TFlatFileMap (open in TFileMapHandler.cpp) --------------------------

void TFlatFileMap::Close() {
    // mData points into the mapping that mView keeps alive, so the two are dropped together.
    mView.reset();
    mData = nullptr;
    mSize = mPosition = 0;
    mEnd = true;
}

void TFlatFileMap::UngetChar() {
    Seek(-1, kSeekCurrent);
    mEnd = false;
}

void TFlatFileMap::Seek(int64_t offset, int origin) {
    mPosition = ClampedSeek(mPosition, mSize, offset, origin);
    mEnd = false;
}

size_t TFlatFileMap::Read(void* buffer, size_t count) {
    const size_t n = CopyOut(mData, mSize, mPosition, buffer, count);
    if (n < count) mEnd = true;
    return n;
}

// --- TDiskFileData ----------------------------------------------------------

TDiskFileData::~TDiskFileData() {
    Close();
}

bool TDiskFileData::Open(const str& name, int mode) {
    Close();
    if (name.IsEmpty()) return false;
    // A mode other than the three below also opens for reading.
    const char* how = "rb";
    if (mode == kFileWrite) how = "wb";
    if (mode == kFileAppend) how = "ab";
    if (mode == kFileReadWrite) how = "rb+";
    mFile = std::fopen(name.CStr(), how);
    mLastChar = -1;
    // The C library opens a folder for reading; its reads then fail and its
    // size is whatever the file system says.
    struct stat info {};
    if (mFile && fstat(fileno(mFile), &info) == 0 && S_ISDIR(info.st_mode)) {
        WriteLog(str::Format("%s is a folder, not a file; not opened", PrintableText(name, 200).CStr()));
        Close();
    }
    return mFile != nullptr;
}

void TDiskFileData::Close() {
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
    mLastChar = -1;
}

void TDiskFileData::UngetChar() {
    // One step back is possible per read: the remembered byte is used up, and a second call in a
    // row does nothing. A successful ungetc also clears the end-of-file state.
    if (mFile && mLastChar >= 0) std::ungetc(mLastChar, mFile);
    mLastChar = -1;
}

void TDiskFileData::Seek(int64_t offset, int origin) {
    if (!mFile) return;
    // Translates the engine's origin numbers, where 0 means the current position, to the stdio
    // ones.
    const int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekEnd ? SEEK_END : SEEK_CUR;
    fseeko(mFile, off_t(offset), whence);
}

int64_t TDiskFileData::GetSize() {
    if (!mFile) return 0;
    const off_t here = ftello(mFile);
    // The size is found by moving to the end and back. This keeps the position but clears the
    // stream's end-of-file state, so Eof can turn false after this call.
    fseeko(mFile, 0, SEEK_END);
    const off_t size = ftello(mFile);
    fseeko(mFile, here, SEEK_SET);
    return size < 0 ? 0 : int64_t(size);
}

int64_t TDiskFileData::Tell() {
    return mFile ? int64_t(ftello(mFile)) : -1;
}

size_t TDiskFileData::Read(void* buffer, size_t count) {
    if (!mFile || count == 0) return 0;
    const size_t n = std::fread(buffer, 1, count, mFile);
    // Kept for UngetChar; a read that returns nothing leaves the earlier byte in place.
    if (n > 0) mLastChar = static_cast<const uint8_t*>(buffer)[n - 1];
    return n;
}

size_t TDiskFileData::Write(const void* buffer, size_t count) {
    if (!mFile || count == 0) return 0;
    return std::fwrite(buffer, 1, count, mFile);
}

bool TDiskFileData::Eof() {
    // feof turns true only after a read has tried to pass the end, so a freshly opened empty file
    // is not yet at its end.
    return !mFile || std::feof(mFile) != 0;
}

}  // namespace VO50
