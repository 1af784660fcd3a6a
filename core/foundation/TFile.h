#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/foundation/TFileData.h"
#include "core/foundation/str.h"

namespace VO50 {

// A handle on one file of the engine, opened by engine file name:
//   "buffer:"                          a growable block in memory (any mode)
//   "user:", "common:", "desktop:" ... a name resolved by ResolveFileName
// The resolved entry picks the backend: a registered memory block, an entry
// of a flat pack, or a disk file. Names never reach raw memory: only a name
// that the file-name map holds as a memory file or pack entry opens as one.
//
// Opening for writing (modes 1 to 3) creates the missing folders of the path
// first. A closed handle answers neutral values: 0 bytes, -1 from Tell, true
// from Eof, null from GetBuffer. One thread uses a handle at a time.
class TFile {
public:
    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Closes any open file first; false leaves the handle closed.
    bool Open(const str& name, int mode = kFileRead);
    void Close();
    bool IsOpen() const { return mData != nullptr; }

    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    // The bytes of text, without a terminator.
    size_t WriteString(const str& text);
    // origin: kSeekCurrent, kSeekStart or kSeekEnd.
    void Seek(int64_t offset, int origin);
    int64_t Tell();
    int64_t GetSize();
    bool Eof();
    void UngetChar();
    // The bytes of a "buffer:" file; null for other kinds.
    uint8_t* GetBuffer();

private:
    std::unique_ptr<TFileData> mData;
};

// The stdio-like forms over a heap TFile. Every one accepts null and then
// answers as a closed handle would.
TFile* FileOpen(const str& name, int mode = kFileRead);  // null on failure
TFile* FileOpenChars(const char* name, int mode = kFileRead);
void FileClose(TFile* file);  // closes and deletes
size_t FileRead(TFile* file, void* buffer, size_t count);
size_t FileWrite(TFile* file, const void* buffer, size_t count);
void FileSeek(TFile* file, int64_t offset, int origin);
int64_t FileTell(TFile* file);
bool FileEof(TFile* file);
// One byte 0..255, or -1 at the end.
int FileGetChar(TFile* file);
void FileUngetChar(TFile* file);
bool FileIsClosed(TFile* file);

// Reads one line of at most size - 1 bytes into buffer and terminates it.
// "\n" and "\r\n" end a line and are stored as one "\n"; a lone "\r" (one
// not followed by "\n") also ends a line and stays in it. Returns a pointer to the terminating zero, or
// null when nothing was read and the file is at its end. A last line without
// a line end is returned like any other.
char* FileGetLine(TFile* file, char* buffer, int size);

// True when the engine name resolves for reading.
bool FileExists(const str& name);
bool FileExistsChars(const char* name);

// Direct test of a real path: mode 4 readable, 6 readable and writable.
bool FileAccessible(const str& path, int mode);

}  // namespace VO50
