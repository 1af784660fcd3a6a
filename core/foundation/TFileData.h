#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/foundation/str.h"

namespace VO50 {

// Open modes of the file layer.
enum FileMode : int {
    kFileRead = 0,       // an existing file, read only ("rb")
    kFileWrite = 1,      // create or truncate for writing ("wb")
    kFileAppend = 2,     // append ("ab")
    kFileReadWrite = 3,  // an existing file, read and write ("rb+")
};

// Seek origins. Not the stdio numbering: 0 is the current position.
enum FileSeekOrigin : int {
    kSeekCurrent = 0,
    kSeekStart = 1,
    kSeekEnd = 2,
};

// One open file behind a TFile: the backend chosen by the resolved path.
// Positions and sizes are bytes. A backend is used by one thread at a time.
// Operations on a closed backend answer neutral values (0, null, end of file).
class TFileData {
public:
    virtual ~TFileData() = default;

    // name is already resolved (a disk path or a registered reference).
    virtual bool Open(const str& name, int mode) = 0;
    virtual void Close() = 0;
    // Steps back over the last byte read.
    virtual void UngetChar() = 0;
    virtual void Seek(int64_t offset, int origin) = 0;
    virtual int64_t GetSize() = 0;
    virtual int64_t Tell() = 0;
    // Bytes copied into buffer / written from it.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual bool Eof() = 0;
    // The backend's own bytes where it has them in memory; null otherwise.
    virtual uint8_t* GetBuffer() { return nullptr; }
};

// "buffer:": a growable block in memory that any mode may read and write.
class TStringFileData : public TFileData {
public:
    ~TStringFileData() override;
    bool Open(const str& name, int mode) override;
    void Close() override;
    void UngetChar() override;
    void Seek(int64_t offset, int origin) override;
    int64_t GetSize() override { return int64_t(mSize); }
    int64_t Tell() override { return int64_t(mPosition); }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    bool Eof() override { return mEnd; }
    uint8_t* GetBuffer() override { return mData; }

private:
    int mMode = 0;
    uint8_t* mData = nullptr;
    size_t mCapacity = 0;
    size_t mSize = 0;
    size_t mPosition = 0;
    bool mEnd = true;
};

// A block of memory registered with RegisterMemoryFile; read only. The
// reference is "&<address>,<length>" as the file-name map stores it; only the
// file layer opens one, and only for a name the map holds as a memory file.
class TMemoryFile : public TFileData {
public:
    bool Open(const str& name, int mode) override;
    void Close() override;
    void UngetChar() override { Seek(-1, kSeekCurrent); }
    void Seek(int64_t offset, int origin) override;
    int64_t GetSize() override { return int64_t(mSize); }
    int64_t Tell() override { return int64_t(mPosition); }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    bool Eof() override { return mPosition == mSize; }

private:
    const uint8_t* mData = nullptr;
    size_t mPosition = 0;
    size_t mSize = 0;
    int mMode = 0;
};

class TFileMapData;

// One entry of a flat pack file, read straight from the pack's read-only
// mapping. The reference is "@<pack>:<offset>,<length>"; the open checks the
// range against the mapped view, and keeps the view alive while open.
class TFlatFileMap : public TFileData {
public:
    bool Open(const str& name, int mode) override;
    void Close() override;
    void UngetChar() override;
    void Seek(int64_t offset, int origin) override;
    int64_t GetSize() override { return int64_t(mSize); }
    int64_t Tell() override { return int64_t(mPosition); }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    bool Eof() override { return mEnd; }

private:
    int mMode = 0;
    std::shared_ptr<TFileMapData> mView;
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    size_t mPosition = 0;
    bool mEnd = true;
};

// A file on disk through the C runtime. The path is UTF-8, as Linux takes it.
class TDiskFileData : public TFileData {
public:
    ~TDiskFileData() override;
    bool Open(const str& name, int mode) override;
    void Close() override;
    void UngetChar() override;
    void Seek(int64_t offset, int origin) override;
    int64_t GetSize() override;
    int64_t Tell() override;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    bool Eof() override;

private:
    FILE* mFile = nullptr;
    int mLastChar = -1;
};

}  // namespace VO50
