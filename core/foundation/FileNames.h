#pragma once

#include <map>

#include "core/foundation/str.h"

namespace VO50 {

class TMutex;
namespace host {
class Folders;
}

// Engine file names and the process-wide file-name map.
//
// An engine name is not an OS path. Prefixes (matched in lower case):
//   "user:", "common:", "desktop:"  a file below that folder (SetFileFolders)
//   "::"                            a real path, taken literally, when readable
//   "assets/" or "assets\"          dropped; the rest is resolved again
// Any other name is an asset name: a key of the map, filled at start-up by
// ScanFileSystem from the asset folder ("assets" below the current folder),
// its flat packs, and the user and common folders. Keys are lower case; the
// paths keep their case on disk. Lookups of prefixed names are cached.
//
// The part of a "user:", "common:" or "desktop:" name after its prefix is
// outside input: a ".." component, a leading "/", a backslash or a zero byte
// makes the name invalid (it resolves to nothing, so nothing opens and no
// folder is made).
//
// Threads: any. The name-map lock is taken before the hidden-set lock and
// before the pack-registry lock; all are recursive.

// What a resolved path is. Only map entries made by RegisterMemoryFile and by
// pack registration are memory or pack references.
enum class FilePathKind { kDisk, kMemory, kPack };

struct TFileNameEntry {
    str path;
    FilePathKind kind = FilePathKind::kDisk;
};

struct StrLessOrder {
    bool operator()(const str& a, const str& b) const { return a.Less(b); }
};

// The map from lower-case key to entry, in str::Less order. Only used under
// the name-map lock (FileNameMapLock).
using TFileNameMap = std::map<str, TFileNameEntry, StrLessOrder>;

// Makes sure the locks exist (TFile's constructor calls it).
void InitFileLocks();
TMutex* FileNameMapLock();
// The process-wide map; hold FileNameMapLock while using it.
TFileNameMap& FileNameMap();

// The folders of "user:", "common:" and "desktop:", replacing earlier ones.
// A trailing separator is dropped; an empty folder disables its prefix.
void SetFileFolders(const str& user, const str& common, const str& desktop);
void GetFileFolders(str& user, str& common, str& desktop);
// Makes ScanFileSystem read "foreglance.txt" in place of "final.txt".
void SetPreReleaseFileList(bool on);

// The path of an engine name, empty when it has none. mustExist is true for
// reading: the file must exist (and, for the folder prefixes, be writable).
str ResolveFileName(const str& name, bool mustExist);
// ResolveFileName that also tells the file layer what the path is.
str ResolveFileEntry(const str& name, bool mustExist, FilePathKind* kind);

// The start-up scan: the built-in cursor image, the hidden-name list, the
// asset folder, then (unless the setting "activex" is "1") the user and the
// common folder.
void ScanFileSystem();
// Adds one folder tree to the map. An empty keyPrefix scans the asset folder
// (keys relative to "assets"); a prefix such as "user:" starts every key.
void ScanAssetFolder(const str& folder, const str& keyPrefix);

// Adds (or with add false removes) the names of a list to the hidden set:
// tokens split at blanks and line ends, lower-cased; "-*" empties the set.
// True when a "-*" was met.
bool ParseFileList(const str& text, bool add);
bool IsFileVisible(const str& name);

// Ordered walk over the keys that start with prefix. cursor is in/out: start
// with an empty one and call until false. Without includeSubFolders, keys
// below a further folder are skipped.
bool FindNextAssetFile(const str& prefix, str& cursor, bool includeSubFolders);

// Maps name to a block of memory the caller keeps alive; null data removes
// the name.
void RegisterMemoryFile(const str& name, const void* data, size_t length);

// Deletes a "user:" file (or forgets a memory file). Pack entries and files
// outside the user folder are never removed.
bool RemoveFile(const str& name);

// Empties the map (at shutdown); the hidden set and the packs stay.
void ClearFileMap();

// The data folder of the game, made when missing: the user's
// (<data>/<publisher>/<game>) or, with common set, the one shared by every
// account (<data>/<publisher>/common/<game>). publisher is the setting
// "publisher" when present (an empty value adds no level), else
// "Farrowmint". Each becomes exactly one folder name: a value with a
// separator, a zero byte, "." or ".." falls back to its default
// ("Farrowmint", "Velmora Application"). Empty when the folder cannot be had,
// with the reason in error when given.
str GetDataFolder(host::Folders& folders, const str& gameFolder, bool common, str* error = nullptr);
// The user's desktop folder; empty when there is none.
str GetDesktopFolder(host::Folders& folders);

}  // namespace VO50
