#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/str.h"

namespace VO50 {

class TFile;

// Flat pack files (".zvp"): many asset files in one, never compressed.
//   0  "ZVPK"
//   4  entry count, int32 LE (0 or less: none)
//   8  entries: name length (u8), name bytes, data offset (int32 LE from the
//      start of the pack), data length (int32 LE)
// Each pack is mapped read-only once; an entry is a pointer and a length into
// the view, reached through the file-name map as "@<pack>:<offset>,<length>".
// The directory is outside data: every entry is checked against the file.

// The mapped view of one pack. Unmapped when the last owner lets go, so an
// entry that is open keeps its view even when its pack is registered again.
class TFileMapData {
public:
    TFileMapData(const uint8_t* view, size_t size) : mView(view), mSize(size) {}
    ~TFileMapData();
    TFileMapData(const TFileMapData&) = delete;
    TFileMapData& operator=(const TFileMapData&) = delete;

    const uint8_t* GetView() const { return mView; }
    size_t GetSize() const { return mSize; }

private:
    const uint8_t* mView;
    size_t mSize;
};

// One registered pack: its path and its mapping (none when mapping failed).
class TFileMapHandler {
public:
    virtual ~TFileMapHandler() = default;

    // Maps the whole file read-only; a leading "::" is dropped. false leaves
    // the handler without a mapping.
    bool Open(const str& path);
    void Release();
    const uint8_t* GetData() const { return mData ? mData->GetView() : nullptr; }
    const std::shared_ptr<TFileMapData>& GetMapping() const { return mData; }
    const str& GetPath() const { return mPath; }

private:
    std::shared_ptr<TFileMapData> mData;
    str mPath;
};

struct TPackEntry {
    str name;  // as written in the pack
    int32_t offset = 0;
    int32_t length = 0;
};

// Reads and checks the directory of the pack open in file (fileSize bytes):
// entries whose name is empty, holds a zero byte or a ':', or whose data lies
// outside the file are skipped; a count the file cannot hold and a directory
// cut short stop the reading; one log line each, naming packName. false, with
// a log line, for a file without the magic.
bool ReadPackDirectory(TFile& file, int64_t fileSize, const str& packName, std::vector<TPackEntry>& entries);

// Reads one pack's directory into map and maps the pack. A pack already
// registered under path is read again in place and keeps its index.
// Returns the pack index, or -1 when nothing was registered.
int RegisterPack(TFileNameMap& map, const str& path);

// Registers every plain file of folder whose name contains ".zvp", in
// str::Less order of the names, so a later pack wins.
void RegisterPackFolder(const str& folder, TFileNameMap& map);

// The mapping of a registered pack, for an entry being opened; empty for an
// unknown index or a pack that could not be mapped.
std::shared_ptr<TFileMapData> GetPackMapping(int index);

}  // namespace VO50
