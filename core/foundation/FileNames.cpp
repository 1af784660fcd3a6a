/*
 * Maps engine file names to disk paths, memory blocks and pack entries through one process-wide
 * map with lower-case keys. ScanFileSystem reads the hidden-name list first and then fills the map
 * folder by folder; ResolveFileEntry answers from the map and works out prefixed names itself. The
 * folder settings and the map share the name-map lock, and the hidden set has its own. Code that
 * needs both takes the name-map lock first, and nested calls rely on the locks being recursive.
 */
#include "core/foundation/FileNames.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "core/foundation/DirectoryIterator.h"
#include "core/foundation/SystemCursorImage.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TFileMapHandler.h"
#include "core/foundation/TMutex.h"
#include "core/host/folders/Folders.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"

namespace VO50 {

namespace {

// Deep enough for any content tree; stops a loop of folder links.
constexpr int kMaxScanDepth = 32;
// A hidden-name list this long or longer is not read.
constexpr int64_t kMaxFileListSize = 100000;

// Read and written under FileNameMapLock. An empty folder switches its prefix off.
struct FolderSet {
    str user, common, desktop;
    bool preRelease = false;
};

// Never freed, like the locks, the map and the hidden set below, so code that runs during static
// destruction can still use it.
FolderSet& Folders() {
    static FolderSet* folders = new FolderSet;
    return *folders;
}

TMutex* HiddenSetLock() {
    static TMutex* lock = new TMutex;
    return lock;
}

std::set<str, StrLessOrder>& HiddenSet() {
    static auto* hidden = new std::set<str, StrLessOrder>;
    return *hidden;
}

str Lower(const str& text) {
    str copy = str::FromBytes(text.CStr(), text.ByteLength());
    copy.ToLower();
    return copy;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool StartsWith(const str& text, std::string_view prefix) {
    return std::string_view(text.CStr(), size_t(text.ByteLength())).substr(0, prefix.size()) == prefix;
}

// The bytes of text after its first n bytes.
str After(const str& text, int n) {
    const int len = text.ByteLength();
    return n >= len ? str() : str::FromBytes(text.CStr() + n, len - n);
}

// Stops at one character, so the root "/" stays as it is; "/data//" becomes "/data".
str StripTrailingSeparator(const str& folder) {
    int n = folder.ByteLength();
    const char* p = folder.CStr();
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) --n;
    return str::FromBytes(p, n);
}

// A relative name below a data folder: no zero byte, no backslash, no
// leading "/", no ".." component.
bool IsSafeRelativeName(const str& rest) {
    const char* p = rest.CStr();
    const size_t n = std::strlen(p);
    // strlen stops at the first zero byte, so a length that differs from ByteLength means there is
    // one inside the name.
    if (n == 0 || int(n) != rest.ByteLength()) return false;
    if (p[0] == '/' || std::memchr(p, '\\', n)) return false;
    std::string_view view(p, n);
    size_t start = 0;
    while (start <= view.size()) {
        size_t slash = view.find('/', start);
        if (slash == std::string_view::npos) slash = view.size();
        // Whole components are compared: "a/../b" is refused, "a..b/c" is allowed.
        if (view.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

// One folder name taken from a setting: not empty, no separator, no zero
// byte, not "." or "..".
bool IsFolderName(const str& name) {
    const char* p = name.CStr();
    const size_t n = std::strlen(p);
    if (n == 0 || int(n) != name.ByteLength()) return false;
    if (std::strpbrk(p, "/\\")) return false;
    return std::string_view(p) != "." && std::string_view(p) != "..";
}

// Expects a lower-case name, since the set holds only lower-case tokens and the lookup is exact.
bool IsHiddenLocked(const str& lowerName) {
    TMutexLock lock(HiddenSetLock());
    return HiddenSet().count(lowerName) > 0;
}

// Adds one folder level to the map and calls itself for each subfolder, holding the name-map lock
// throughout. In the asset scan keyPrefix stays empty and the key is worked out from the folder;
// in the other scans the prefix grows with each level, as in "user:" and then "user:saves/".
void ScanFolder(const str& folder, const str& keyPrefix, int depth) {
    if (depth > kMaxScanDepth) return;
    TMutexLock lock(FileNameMapLock());
    TFileNameMap& map = FileNameMap();
    const str lowerFolder = Lower(folder);
    const str prefix = Lower(keyPrefix);

    // Packs lie directly in the asset folder; they go in first, so the loose
    // files scanned below replace their entries.
    if (prefix.IsEmpty() && lowerFolder == str("assets")) RegisterPackFolder(folder, map);

    // The key part that comes from the folder itself: "assets/Gfx" gives "gfx/", so its Hero.png
    // gets the key "gfx/hero.png". "assets" alone adds nothing, and a folder elsewhere keeps its
    // whole name.
    str relative;
    if (prefix.IsEmpty()) {
        if (StartsWith(lowerFolder, "assets/") || StartsWith(lowerFolder, "assets\\")) {
            relative = After(lowerFolder, 7);
        } else if (!(lowerFolder == str("assets"))) {
            relative = lowerFolder;
        }
        if (relative.IsNotEmpty()) relative.Append(str("/"));
    }

    DirectoryIterator it(folder);
    str name;
    bool isDirectory = false;
    while (it.Next(name, &isDirectory)) {
        const str lowerName = Lower(name);
        const str key = prefix + relative + lowerName;
        // Tested before the folder branch, so a hidden folder name leaves out its whole tree.
        if (IsHiddenLocked(key)) continue;
        const str path = folder + str("/") + name;
        if (isDirectory) {
            if (lowerName == str(".svn") || lowerName == str(".cvs")) continue;
            // An empty prefix is passed on empty because the child finds its place from path;
            // adding the name here would put it into the key twice.
            ScanFolder(path, prefix.IsEmpty() ? str() : prefix + lowerName + str("/"), depth + 1);
        } else {
            map[key] = TFileNameEntry{path, FilePathKind::kDisk};
        }
    }
}

}  // namespace

void InitFileLocks() {
    FileNameMapLock();
    HiddenSetLock();
}

TMutex* FileNameMapLock() {
    static TMutex* lock = new TMutex;
    return lock;
}

TFileNameMap& FileNameMap() {
    static auto* map = new TFileNameMap;
    return *map;
}

void SetFileFolders(const str& user, const str& common, const str& desktop) {
    TMutexLock lock(FileNameMapLock());
    FolderSet& f = Folders();
    f.user = StripTrailingSeparator(user);
    f.common = StripTrailingSeparator(common);
    f.desktop = StripTrailingSeparator(desktop);
}

void GetFileFolders(str& user, str& common, str& desktop) {
    TMutexLock lock(FileNameMapLock());
    const FolderSet& f = Folders();
    user = f.user;
    common = f.common;
    desktop = f.desktop;
}

void SetPreReleaseFileList(bool on) {
    TMutexLock lock(FileNameMapLock());
    Folders().preRelease = on;
}

str ResolveFileName(const str& name, bool mustExist) {
    return ResolveFileEntry(name, mustExist, nullptr);
}

// Tries the map, then the literal "::" form, the folder prefixes, and last the name without
// "assets/". An asset name that is not in the map therefore has no path, even if a file of that
// name lies on disk.
str ResolveFileEntry(const str& name, bool mustExist, FilePathKind* kind) {
    if (kind) *kind = FilePathKind::kDisk;
    const str key = Lower(name);
    TMutexLock lock(FileNameMapLock());
    TFileNameMap& map = FileNameMap();

    // A hit is returned as it stands, whatever mustExist says: neither the disk nor the hidden set
    // is asked again.
    const auto hit = map.find(key);
    if (hit != map.end() && hit->second.path.IsNotEmpty()) {
        if (kind) *kind = hit->second.kind;
        return hit->second.path;
    }

    // A literal path: only ever a disk file, never cached.
    if (StartsWith(key, "::")) {
        // Cut from name and not from key, so the path keeps the case the caller gave.
        const str rest = After(name, 2);
        if (int(std::strlen(rest.CStr())) != rest.ByteLength()) return str();
        return FileAccessible(rest, 4) ? rest : str();
    }

    // Hidden names are refused for reading only; a lookup for writing goes on.
    if (mustExist && !IsFileVisible(key)) return str();

    const FolderSet& folders = Folders();
    const std::pair<std::string_view, const str*> prefixes[] = {
        {"user:", &folders.user}, {"common:", &folders.common}, {"desktop:", &folders.desktop}};
    for (const auto& [prefix, folder] : prefixes) {
        if (!StartsWith(key, prefix)) continue;
        if (folder->IsEmpty()) return str();
        const str rest = After(name, int(prefix.size()));
        if (!IsSafeRelativeName(rest)) return str();
        const str path = *folder + str("/") + rest;
        if (mustExist && !FileAccessible(path, 6)) return str();
        // The next lookup of this key ends at the map hit above.
        map[key] = TFileNameEntry{path, FilePathKind::kDisk};
        return path;
    }

    if (StartsWith(key, "assets/") || StartsWith(key, "assets\\")) {
        // Takes the lock a second time, which works because it is recursive.
        return ResolveFileEntry(After(name, 7), mustExist, kind);
    }
    return str();
}

// The order matters: ScanFolder asks the hidden set while it adds names, so the list has to be
// parsed before the first scan.
void ScanFileSystem() {
    InitFileLocks();
    RegisterSystemCursorImage();

    bool preRelease = false;
    str user, common, desktop;
    {
        TMutexLock lock(FileNameMapLock());
        preRelease = Folders().preRelease;
    }
    GetFileFolders(user, common, desktop);

    // The list lies beside the program, not among the assets.
    TFile list;
    if (list.Open(str(preRelease ? "::foreglance.txt" : "::final.txt"), kFileRead)) {
        const int64_t size = list.GetSize();
        if (size < kMaxFileListSize) {
            // The extra byte keeps the buffer non-empty for a list of size zero.
            std::vector<char> text(size_t(size) + 1, 0);
            // A short read leaves no complete list: nothing is hidden then.
            if (size > 0 && list.Read(text.data(), size_t(size)) == size_t(size)) {
                ParseFileList(str::FromBytes(text.data(), int(size)), true);
            }
        }
        list.Close();
    }

    ScanAssetFolder(str("assets"), str());
    if (GetSetting(SettingKeys::kActiveX, str()) == str("1")) return;
    if (user.IsNotEmpty()) ScanAssetFolder(user, str("user:"));
    if (common.IsNotEmpty()) ScanAssetFolder(common, str("common:"));
}

void ScanAssetFolder(const str& folder, const str& keyPrefix) {
    ScanFolder(folder, keyPrefix, 0);
}

// Tokens take effect in order: adding "a -* b" leaves only "b" hidden. Reading stops at the first
// zero byte. A token has to equal a whole key, so a file in the user folder needs its "user:" in
// the list.
bool ParseFileList(const str& text, bool add) {
    TMutexLock lock(HiddenSetLock());
    auto& hidden = HiddenSet();
    bool cleared = false;
    std::string_view view(text.CStr());
    size_t start = 0;
    while (start < view.size()) {
        const size_t begin = view.find_first_not_of(" \t\n\r", start);
        if (begin == std::string_view::npos) break;
        size_t end = view.find_first_of(" \t\n\r", begin);
        if (end == std::string_view::npos) end = view.size();
        str token = Lower(str::FromBytes(view.data() + begin, int(end - begin)));
        start = end;
        if (token == str("-*")) {
            hidden.clear();
            cleared = true;
        } else if (add) {
            hidden.insert(token);
        } else {
            hidden.erase(token);
        }
    }
    return cleared;
}

bool IsFileVisible(const str& name) {
    return !IsHiddenLocked(Lower(name));
}

// Keeps no iterator between calls, only the last key. The map may therefore change during a walk:
// if the cursor's key has gone, lower_bound lands on the one after it.
bool FindNextAssetFile(const str& prefix, str& cursor, bool includeSubFolders) {
    const str lowerPrefix = Lower(prefix);
    TMutexLock lock(FileNameMapLock());
    TFileNameMap& map = FileNameMap();
    const str& start = cursor.IsNotEmpty() ? cursor : lowerPrefix;
    auto it = map.lower_bound(start);
    // Steps past the key returned last time, which would otherwise come back for ever.
    if (it != map.end() && cursor.IsNotEmpty() && it->first == cursor) ++it;
    if (!includeSubFolders) {
        // The extra one covers the "/" behind a prefix without one. With "gfx" the skip is 4:
        // "gfx/a/b.png" leaves "a/b.png" and is passed over, while "gfx/b.png" leaves "b.png" and
        // is returned. The loop may run beyond the prefix's keys; the prefix check below then ends
        // the walk.
        const int skip = lowerPrefix.Length() + 1;
        while (it != map.end() && it->first.Substring(skip).FindChar('/') >= 0) ++it;
    }
    if (it == map.end()) return false;
    if (!StartsWith(it->first, std::string_view(lowerPrefix.CStr(), size_t(lowerPrefix.ByteLength())))) {
        return false;
    }
    cursor = it->first;
    return true;
}

void RegisterMemoryFile(const str& name, const void* data, size_t length) {
    TMutexLock lock(FileNameMapLock());
    const str key = Lower(name);
    if (!data) {
        FileNameMap().erase(key);
        return;
    }
    // The path holds the address and the length in decimal, such as "&4096,20"; the bytes are not
    // copied. An existing entry of that name is replaced.
    FileNameMap()[key] =
        TFileNameEntry{str::Format("&%lu,%lu", (unsigned long)uintptr_t(data), (unsigned long)length),
                       FilePathKind::kMemory};
}

bool RemoveFile(const str& name) {
    FilePathKind kind = FilePathKind::kDisk;
    const str path = ResolveFileEntry(name, true, &kind);
    // Refuses pack entries, and names that are hidden or resolve to nothing.
    if (path.IsEmpty() || kind == FilePathKind::kPack) return false;
    const str key = Lower(name);
    TMutexLock lock(FileNameMapLock());
    if (kind == FilePathKind::kMemory) {
        FileNameMap().erase(key);
        return true;
    }
    // Stricter than the resolver: ".." anywhere in the name is refused, even inside a component
    // such as "a..b".
    if (!StartsWith(key, "user:") || key.Find(str("..")) >= 0) return false;
    if (std::remove(path.CStr()) != 0) return false;
    // Reached only once the file is gone, so a failed delete keeps its map entry.
    FileNameMap().erase(key);
    return true;
}

void ClearFileMap() {
    TMutexLock lock(FileNameMapLock());
    FileNameMap().clear();
}

str GetDataFolder(host::Folders& folders, const str& gameFolder, bool common, str* error) {
    // A default that stands for "not set", which tells a missing setting from one that is present
    // but empty.
    static const char* kAbsent = "\x01<absent>";
    str publisher = GetSetting(SettingKeys::kPublisher, str(kAbsent));
    if (publisher == str(kAbsent) || (publisher.IsNotEmpty() && !IsFolderName(publisher))) {
        publisher = str("Farrowmint");
    }
    // Unlike the publisher, an empty game name also falls back to its default, as IsFolderName
    // refuses it.
    const str game = IsFolderName(gameFolder) ? gameFolder : str(SettingDefaults::kGameName);
    const host::FolderResult result = common ? folders.CommonDataFolder(publisher.CStr(), game.CStr())
                                             : folders.UserDataFolder(publisher.CStr(), game.CStr());
    // Written on success as well, so the returned path, not this text, tells whether the call
    // worked.
    if (error) *error = str(result.error.c_str());
    return result.Ok() ? str(result.path.c_str()) : str();
}

str GetDesktopFolder(host::Folders& folders) {
    const host::FolderResult result = folders.DesktopFolder();
    return result.Ok() ? str(result.path.c_str()) : str();
}

}  // namespace VO50
