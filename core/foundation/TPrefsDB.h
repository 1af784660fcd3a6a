#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TEncryptor.h"
#include "core/foundation/str.h"

namespace VO50 {

class PrefsStorage;

// The game's small named values in "user:prefsdb.dat": values global to the
// installation, and values of numbered users (player profiles), one of which
// is the current user (the global "curuser"). Every value is enciphered
// under the setting "encryptionkey"; keys are plain text. Installations that
// share the file each have their own row, chosen by the installation key
// (from "install.txt", else the setting "installkey"). The text of
// "install.txt" is the key without the blanks around it (a file of blanks
// is an empty one, which follows the key last used); it also finds the row
// an earlier release made of the same text with its blanks, and "unknown"
// the row an empty file made first. A text written with its blanks, as an
// earlier release kept them, shows the players that release made of it. A start that leaves players of other
// installations unseen names them, by their keys, in one line.
//
// User numbers: -1 the installation's globals; -2 the current user (the
// globals when there is none); 0..1023 that user. Writing to a user past the
// user count adds the users in between; numbers from 1024 up are refused.
//
// The current user is this process's own: "curuser" as the file held it
// when first read, then whatever this process writes there. Another process
// on the file (a second copy of the game) that writes "curuser" changes the
// stored value, which the next start reads, but not the user this one
// plays; that user is followed by its row wherever the other's removals
// move its number, and is none (-1) once the other removed it.
//
// User numbers are those of the list as last read: GetUserCount and
// GetCurrentUser read it again when another process has committed since;
// the other calls take a number as the caller saw it, and a write reaches
// that user wherever the list has moved it meanwhile (or fails when it is
// gone).
//
// Writes go into a transaction (begun by the first write after a commit
// point) and reach the file only at a commit point: a write with commit =
// true, a new installation row, RemoveUser and destruction, each only when
// constructed with autoCommit. Between commit points the file is not locked,
// so several processes can share it; each reads again what another one
// has committed since (the user list, the cached values). A commit point
// does not wait for the disk: what it committed survives a kill of the
// process at once, and a power cut once the storage's own thread has
// synced it, moments later (PrefsStorage).
//
// A file this process may not write is read: its values are there, writes
// are refused with a log line. A damaged file is moved aside (logged with
// its new name) and a new one started, so later sessions save again. A file
// that could not be opened at all (another process held it locked past the
// busy time-out) is opened again by each later write until it opens.
//
// Failures: a missing key, an unknown user or a stored value that does not
// decipher gives the default (text) or -1 (data); the last with a log line.
// Storage errors are logged and make the write calls return false; a failed
// write leaves the cache as it was. A failed save says which save and why,
// once for a run of them: the next is said after a save has reached the
// file. The key text is never logged.
//
// Main thread only; no locks.
class TPrefsDB {
public:
    explicit TPrefsDB(bool autoCommit);
    // The same with the file and "install.txt" taken from folder (tests).
    TPrefsDB(bool autoCommit, const str& folder);
    ~TPrefsDB();
    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    str GetValue(const str& key, const str& defaultValue, int user);
    bool SetValue(const str& key, const str& value, int user, bool commit);
    int GetInt(const str& key, int defaultValue, int user);
    bool SetInt(const str& key, int value, int user, bool commit);

    // Two-call length protocol: 0 when the value was copied to buffer, the
    // length needed when buffer is null or capacity too small, -1 when the
    // key is missing, the user unknown or the value unreadable.
    int GetData(const str& key, void* buffer, int capacity, int user);
    bool SetData(const str& key, const void* data, int length, int user, bool commit);

    // This process's current user (above); -1 = none.
    int GetCurrentUser();
    // The user list as the file holds it now: a list another process has
    // changed since it was read is read again.
    int GetUserCount();
    // Adds a user after the last one, whatever other processes added
    // meanwhile, and answers its number (-1 when it cannot be added: the
    // list is full or the write failed). The new user reaches the file with
    // the next commit point, so a first value written with commit = true
    // stores both at once.
    int AddUser();
    // Removes user index (nothing when out of range, or when another process
    // removed that user meanwhile); later users move down.
    bool RemoveUser(int index);

    // Moves whenever the user list may have changed: another process
    // committed (seen by GetUserCount or GetCurrentUser), or a user was added
    // or removed here. A view of the list compares it to know it is stale.
    uint64_t GetUserListVersion() const { return mUserListVersion; }

    // False when the file could not be opened; every call then fails softly.
    bool IsOpen() const;

    static constexpr int kMaxUsers = 1024;

    // A commit point of the caller's own, for writes made with commit =
    // false that belong together.
    bool Commit();

private:
    void Construct();
    bool OpenStorage(bool quiet);
    void ReopenForWrite();
    // The two places that reach the file layer.
    str ResolvePrefsPath() const;
    bool ReadInstallFile(std::string* bytes) const;

    // followedLast: install.txt holds no key, and the file's "lastkey" was
    // taken.
    str InstallationKey(bool* followedLast);
    str KnownInstallation(const str& k);
    str PlayedInstallation(const str& raw, const str& k);
    str KeyName(const std::string& key);
    void SayOtherInstallations(const str& k, bool followedLast, bool added);
    // -1 globals, else a user number the storage knows (or will create).
    bool ReadPair(int user, const str& key, std::vector<uint8_t>* plain, bool* found);
    bool WritePair(int user, const str& key, const void* data, int length);
    bool CheckUser(int user) const;
    static int WriteTarget(int user, int current);
    void LogStorageError() const;
    void AfterStorageFailure();
    // what: which save, as the log names it.
    void SaveFailed(const str& what, const std::string& why);
    static str SaveName(const str& key, int user);
    bool CommitSave(const std::function<str()>& what);
    // Values cached from the file are dropped when another process changed it.
    void FollowOtherProcesses();
    // The current user in the list as last read, without reading it again.
    int CurrentUserAsSeen();
    // Takes user index (-1 none) as the current one, with its row.
    void AdoptCurrentUser(int index);

    TEncryptor mEncryptor;
    str mKeyText;
    bool mAutoCommit;
    str mFolder;
    std::unique_ptr<PrefsStorage> mStorage;
    str mCurrentUserKey;
    int mCurrentUser = -2;         // -2: not read yet
    int64_t mCurrentUserRow = -1;  // its row in the storage; -1 none or not yet there
    std::map<str, str> mUserCache;
    uint64_t mUserListVersion = 0;
    bool mReopenLogged = false;
    bool mSaveFailing = false;  // the last save failed, and was said
};

}  // namespace VO50
