/*
 * Reads the directories of flat pack files, enters their contents in the file-name map, and opens
 * single entries from a read-only mapping of the pack. RegisterPack writes references such as
 * "@2:120,30", where 2 is the pack's slot in a process-wide registry, and TFlatFileMap::Open
 * parses them back. Slots are never removed and a path registered again reuses its own, so the
 * numbers in the map stay meaningful. Mappings are held by shared_ptr, so an open entry keeps its
 * bytes even when its slot is released or replaced. The pack lock guards the registry.
 */
#include "core/foundation/TFileMapHandler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/foundation/DirectoryIterator.h"
#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/WideStr.h"

namespace VO50 {

namespace {

// Smallest entry: the length byte, a one-byte name, offset and length.
constexpr int64_t kMinEntrySize = 1 + 1 + 4 + 4;
// Four magic bytes and the four-byte entry count.
constexpr int64_t kHeaderSize = 8;

TMutex* PackLock() {
    // Allocated once and never destroyed, so it remains usable while other static objects are
    // being torn down.
    static TMutex* lock = new TMutex;
    return lock;
}

// Callers must hold PackLock while they use the returned reference.
std::vector<TFileMapHandler>& Registry() {
    static auto* registry = new std::vector<TFileMapHandler>;
    return *registry;
}

bool ReadInt32(TFile& file, int32_t& value) {
    uint8_t b[4];
    if (file.Read(b, 4) != 4) return false;
    // The bytes are little-endian whatever the host: 01 02 00 00 gives 513. Widening to uint32_t
    // first keeps a high byte of 128 or more from being shifted into the sign bit of an int.
    value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

}  // namespace

// --- TFileMapData / TFileMapHandler ----------------------------------------

TFileMapData::~TFileMapData() {
    // munmap needs the same length that was given to mmap, which is why the size is stored with
    // the view.
    if (mView) munmap(const_cast<uint8_t*>(mView), mSize);
}

bool TFileMapHandler::Open(const str& path) {
    Release();
    // The path is kept as given, with any "::" prefix and even if the open fails, because
    // RegisterPack finds an existing slot by comparing it.
    mPath = path;
    str real = path;
    if (std::strncmp(real.CStr(), "::", 2) == 0) real = str(real.CStr() + 2);
    const str full = FullPath(real);
    if (full.IsEmpty()) return false;
    const int fd = ::open(full.CStr(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    void* view = MAP_FAILED;
    // mmap refuses a length of zero, so an empty file leaves view at MAP_FAILED and the open
    // fails.
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        view = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);  // the mapping keeps the file
    if (view == MAP_FAILED) return false;
    mData = std::make_shared<TFileMapData>(static_cast<const uint8_t*>(view), size_t(info.st_size));
    return true;
}

void TFileMapHandler::Release() {
    // Gives up this handler's share only; unmapping happens when the last holder lets go.
    mData.reset();
}

// --- directory --------------------------------------------------------------

bool ReadPackDirectory(TFile& file, int64_t fileSize, const str& packName, std::vector<TPackEntry>& entries) {
    char magic[4] = {'X', 'X', 'X', 'X'};
    // A missing header is the only case that returns false. A damaged directory still returns
    // true, with the entries that could be used.
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, "ZVPK", 4) != 0) {
        WriteLog(TypedFormat("Flat file %s is not a pack (no ZVPK header), not used", packName));
        return false;
    }
    int32_t count = 0;
    if (!ReadInt32(file, count) || count <= 0) return true;

    // The file size bounds the loop, whatever the header claims. A 108-byte file has room for (108
    // - 8) / 10 = 10 entries, so a count of 5000 is cut to 10.
    const int64_t room = fileSize > kHeaderSize ? (fileSize - kHeaderSize) / kMinEntrySize : 0;
    if (count > room) {
        WriteLog(TypedFormat("Flat file %1%: directory claims %2% entries, the file holds at most %3%",
                             packName, int(count), int(room)));
        count = int32_t(room);
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t nameLength = 0;
        char name[256];
        int32_t offset = 0, length = 0;
        // A length byte is at most 255, so the name fits the buffer; it has no terminator and is
        // always used with its length. After a short read the start of the next entry is unknown,
        // so the loop ends instead of skipping.
        if (file.Read(&nameLength, 1) != 1 || file.Read(name, nameLength) != nameLength ||
            !ReadInt32(file, offset) || !ReadInt32(file, length)) {
            WriteLog(TypedFormat("Flat file %1%: directory cut short after %2% entries", packName, int(i)));
            break;
        }
        const str entryName = str::FromBytes(name, nameLength);
        // The whole entry has been read by now, so skipping it leaves the file at the start of the
        // next one.
        if (nameLength == 0 || std::memchr(name, 0, nameLength) || std::memchr(name, ':', nameLength)) {
            WriteLog(TypedFormat("Flat file %1%: entry %2% has no usable name, skipped", packName, int(i)));
            continue;
        }
        // The sum is made in 64 bits because two large 32-bit values would overflow. In a 108-byte
        // file, offset 90 with length 20 ends at 110 and is skipped.
        if (offset < 0 || length < 0 || int64_t(offset) + int64_t(length) > fileSize) {
            WriteLog(TypedFormat("Flat file %1%: entry '%2%' lies outside the file, skipped", packName,
                                 entryName));
            continue;
        }
        entries.push_back(TPackEntry{entryName, offset, length});
    }
    return true;
}

// --- registry ---------------------------------------------------------------

int RegisterPack(TFileNameMap& map, const str& path) {
    // Same order as the scan: the name-map lock, then the pack lock.
    TMutexLock mapLock(FileNameMapLock());
    TMutexLock lock(PackLock());
    auto& registry = Registry();
    // A new pack gets the next free slot unless the loop finds its path already registered.
    int index = int(registry.size());
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry[i].GetPath() == path) {
            registry[i].Release();
            index = int(i);
            break;
        }
    }

    TFile file;
    if (!file.Open(path, kFileRead)) return -1;
    std::vector<TPackEntry> entries;
    if (!ReadPackDirectory(file, file.GetSize(), path, entries)) return -1;
    file.Close();

    for (const TPackEntry& entry : entries) {
        str key = str::FromBytes(entry.name.CStr(), entry.name.ByteLength());
        key.ToLower();
        // The reference holds slot, offset and length in decimal. Assigning to an existing key
        // replaces it, so the pack registered last provides a name that several packs contain.
        map[key] = TFileNameEntry{str::Format("@%d:%ld,%ld", index, long(entry.offset), long(entry.length)),
                                  FilePathKind::kPack};
    }

    TFileMapHandler handler;
    // A pack that could not be mapped is still stored, because the references just written already
    // carry its index. Leaving it out would hand that number to the next pack.
    if (!handler.Open(path)) WriteLog(TypedFormat("Failed to open flat file %s", path));
    if (index == int(registry.size())) {
        registry.push_back(handler);
    } else {
        registry[size_t(index)] = handler;
    }
    return index;
}

void RegisterPackFolder(const str& folder, TFileNameMap& map) {
    std::vector<str> names;
    DirectoryIterator it(folder);
    str name;
    bool isFolder = false;
    while (it.Next(name, &isFolder)) {
        if (!std::strstr(name.CStr(), ".zvp")) continue;
        if (isFolder) {
            WriteLog(TypedFormat("Flat file %s is a folder, not a pack; not used", folder + str("/") + name));
            continue;
        }
        names.push_back(name);
    }
    // Folder listings come in no fixed order. Sorting makes slot numbers repeatable and settles
    // duplicates: with "a.zvp" and "b.zvp", the entry from "b.zvp" wins.
    std::sort(names.begin(), names.end(), [](const str& a, const str& b) { return a.Less(b); });
    // The result is ignored, so one unusable pack does not stop the others.
    for (const str& pack : names) RegisterPack(map, str("::") + folder + str("/") + pack);
}

// The caller receives its own share of the mapping and can go on using it after the lock is
// released. The result is null for an index out of range or a slot without a mapping.
std::shared_ptr<TFileMapData> GetPackMapping(int index) {
    TMutexLock lock(PackLock());
    const auto& registry = Registry();
    if (index < 0 || size_t(index) >= registry.size()) return nullptr;
    return registry[size_t(index)].GetMapping();
}

// --- TFlatFileMap::Open -----------------------------------------------------

bool TFlatFileMap::Open(const str& name, int mode) {
    Close();
    const char* text = name.CStr();
    if (text[0] != '@') return false;
    const long index = std::strtol(text + 1, nullptr, 10);
    {
        TMutexLock lock(PackLock());
        // The index is checked as a long, before it is narrowed to int below, so a huge number
        // cannot turn into a valid slot. The block ends the lock before GetPackMapping takes it.
        if (index < 0 || size_t(index) >= Registry().size()) return false;
    }
    std::shared_ptr<TFileMapData> view = GetPackMapping(int(index));
    if (!view || !view->GetView()) {
        WriteLog(TypedFormat("error reading %s from flat file", name));
        return false;
    }
    // For "@2:120,30", strtol stopped at the colon with 2; the text after the colon gives offset
    // 120 and the text after the comma gives length 30.
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    const long long offset = std::strtoll(colon + 1, nullptr, 10);
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    const long long length = std::strtoll(comma + 1, nullptr, 10);
    // The view may be shorter than when the directory was read.
    if (offset < 0 || length < 0 || uint64_t(offset) + uint64_t(length) > view->GetSize()) {
        WriteLog(TypedFormat("error reading %s from flat file", name));
        return false;
    }
    mMode = mode;
    // The view is moved into the member first, and mData is then computed through mView because
    // the local pointer is empty after the move. Holding it keeps mData valid until Close.
    mView = std::move(view);
    mData = mView->GetView() + offset;
    mSize = size_t(length);
    mPosition = 0;
    // An entry of length 0 also starts with the flag down; the first read that comes up short
    // raises it.
    mEnd = false;
    return true;
}

}  // namespace VO50
