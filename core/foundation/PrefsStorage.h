#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_file;

namespace VO50 {

// The SQLite file behind TPrefsDB. Its tables mirror the stored views:
//   metaglobals(key, value)            pairs of no installation ("lastkey")
//   install(id, key)                   one row per installation key
//   globals(install, key, value)       an installation's global pairs
//   users(id, install)                 an installation's users; user number n
//                                      is the n-th row by id
//   userpairs(user, key, value)        each user's pairs
// Values are stored as given (the caller enciphers them). Every statement
// binds its keys and values; none is ever part of the SQL text.
//
// The first write after a commit point begins a write transaction and
// Commit() ends it; closing without a commit drops what was written since
// the last one. Between commit points no lock is held, so other processes
// on the same file read and commit in between; a lock another one holds is
// waited for a bounded time.
//
// While a writer has the file open, a commit appends the pages it changed
// to the write-ahead log beside it ("<path>-wal", indexed in "<path>-shm")
// with plain writes and returns without waiting for the disk: once
// Commit() has returned, a kill of the process loses none of it. A thread
// of the storage's own then syncs the log, so that a power cut loses at
// most the commits of the last moments, and from time to time copies the
// log into the file and starts it again. Whatever moment the process or
// the machine dies, the next open finds the file as one commit left it,
// never part of one. Closing copies everything into the file and takes
// the log away when no other process has the file open; the file at rest
// is then a plain database with a rollback journal. A file system that
// cannot keep such a log gets the rollback journal with full syncs, and
// each commit waits for the disk.
//
// A log lying beside a file whose header says it keeps none is not the
// file's own (another home's, or a later session's beside a copy put
// back): it is renamed aside with its index, "<path>-wal.stray" and
// "<path>-shm.stray" (LogSetAside() tells where and why), and the file is
// opened alone. So is a log with which the file fails its full integrity
// check, or lacks the tables or the installation's row that every session
// leaves (another database's log), and the file alone is then checked
// again; while another process has the file open, that log is left to it
// and the open fails (or, where the log lacks only what a copy that has
// just made the file has not yet written, the file is opened with it). A
// log with which the file loses an installation's row that it holds alone
// (another installation's home's log) is not its own either.
//
// Every file holds an identity: a mark made once, a count of its saves
// that every save moves on (so every commit of a save in a log carries
// it; making the tables and the identity itself do not), and the count the file held when its log was last
// started. A log that carries another file's mark (another home's, from any session), or takes the file's
// away, or whose count is below the file's (a log of an earlier moment, after the file went on) or was
// started past it (a copy of the file alone put back beside a later log) is not its own either. A file
// written before files had an identity takes one when it is next opened for writing; until then, a log beside
// it is judged by the rest alone (its own carries none), unless it carries an identity that its own file
// already held when the log was started (another home's). So does a file that holds anything but the game's
// own table under the identity's name (a damaged or hand-edited file: a view, an index, a table of other
// columns, triggers on it), which every save would fail on: the open keeps that under another name
// (SetAside() tells which) and makes the file a new identity.
//
// Every other table a save writes, and the game's index, is kept aside so
// too when it is of another kind, and made again with the rows of it that
// fit: every save goes on, with the players the file held.
//
// A file the process may not write is opened read-only: reads work, writes
// fail. A file that is no database, fails its integrity check, or whose
// header SQLite cannot read or allows it no writing is renamed aside
// (MovedAside() tells where) and a new one is started in its place.
//
// A path that is a link (or a chain of links) is the file it leads to:
// that file's log is judged, and every name above is made beside it
// (FileName()); the link stays a link.
//
// Failures come back as false with LastError() set; nothing here logs.
// Main thread only (the syncing thread is the storage's own).
class PrefsStorage {
public:
    PrefsStorage();
    ~PrefsStorage();  // closes; an open transaction is rolled back
    PrefsStorage(const PrefsStorage&) = delete;
    PrefsStorage& operator=(const PrefsStorage&) = delete;

    // Opens or creates the file and its tables.
    bool Open(const std::string& path);
    bool IsOpen() const { return mDb != nullptr; }
    bool IsReadOnly() const { return mReadOnly; }
    // Where Open put a damaged file; empty when it found none.
    const std::string& MovedAside() const { return mMovedAside; }
    // Where Open put a log that was not the file's own, and why; empty when
    // it found none.
    const std::string& LogSetAside() const { return mLogSetAside; }
    const std::string& LogSetAsideWhy() const { return mLogSetAsideWhy; }
    // What Open kept under another name because the file held something
    // else where one of the game's tables or its index belongs, each in the
    // order it was found; empty when it found them sound (or missing).
    struct SetAsideObject {
        std::string name;       // the game's name
        std::string kind;       // "table" or "index"
        std::string why;        // what was wrong
        std::string aside;      // where it is kept in the file
        int taken = -1;         // its rows that came back into the new table; -1: none are taken
        bool identity = false;  // the file's identity, which is made anew
    };
    const std::vector<SetAsideObject>& SetAside() const { return mSetAside; }
    // The name SQLite gives the file Open last opened: the path with its
    // links resolved. Its log lies beside it, "<FileName()>-wal".
    const std::string& FileName() const { return mFileName; }
    void Close();

    // found is false for a missing key (and the call still succeeds).
    bool ReadMetaGlobal(const std::string& key, std::vector<uint8_t>* value, bool* found);
    bool WriteMetaGlobal(const std::string& key, const std::vector<uint8_t>& value);

    // Every installation row of the file, in the order they were added,
    // with the number of its users.
    struct Installation {
        std::string key;
        int users = 0;
    };
    bool ReadInstallations(std::vector<Installation>* installations);

    // Selects (adding when missing, unless read-only) the installation's row
    // and loads its user list. *added tells whether the row is new. A
    // read-only file without the row has no installation: reads find
    // nothing.
    bool SelectInstall(const std::string& installKey, bool* added);

    // user -1: the installation's globals; 0..UserCount()-1: that user.
    // A write goes to the user the caller saw, by its row, wherever the
    // write lock's new reading of the list puts it; it fails when another
    // process has removed that user meanwhile. A user past the list is
    // added (with the users between).
    bool ReadPair(int user, const std::string& key, std::vector<uint8_t>* value, bool* found);
    bool WritePair(int user, const std::string& key, const std::vector<uint8_t>& value);

    int UserCount() const { return int(mUserIds.size()); }
    // The row of user n as this process last read the list (-1 when there
    // is none), and the number of a row now (-1 once it is gone): a user
    // followed by its row keeps its identity when others move the numbers.
    int64_t UserRow(int n) const;
    int UserOfRow(int64_t row) const;
    // Adds empty users until user number n exists.
    bool EnsureUser(int n);
    // Adds one empty user after the last one under the write lock, so that
    // a user another process added since the last read is never taken
    // again; *n is its number. It reaches the file with the next commit.
    bool AddUser(int* n);
    // Removes user n as this process last saw the list, and its pairs;
    // later users move down by one. When another process has removed that
    // user meanwhile, nothing is removed.
    bool RemoveUser(int n);
    // Reads the user list again when another process has committed since
    // it was read (never inside a write transaction); *changed tells.
    bool Refresh(bool* changed);

    bool Commit();
    // Waits until every commit made so far is synced to the disk (and the
    // log started again when it was due).
    void WaitForSync();

    // Set when a failure made SQLite drop the open transaction: everything
    // since the last commit is gone.
    bool TakeRolledBack();

    const std::string& LastError() const { return mError; }

private:
    class Keeper;

    bool Fail(const char* what);
    bool Exec(const char* sql);
    // How OpenFile takes a log beside the file: when it is the file's own
    // (its header and the check say so), never (set aside, the file opened
    // alone), or as another process on the file uses it.
    enum class LogUse { kIfOwn, kNever, kInUse };
    bool OpenFile(const std::string& path, LogUse logUse);
    bool SetStrayLogAside(bool alone);
    bool FindWhatTheGameLacks(std::string* missing);
    // A file's identity as one reading of it found it.
    struct FileId {
        bool known = false;  // the reading could tell
        bool has = false;    // the file holds one
        std::vector<uint8_t> mark;
        int64_t saves = 0;
        int64_t base = -1;
    };
    bool SetDamagedObjectsAside();
    static void ReadFileAlone(sqlite3_file* file, std::vector<std::pair<int64_t, std::string>>* rows,
                              FileId* id);
    static bool ReadFileId(sqlite3* db, FileId* id);
    static const char* JudgeIdentity(const FileId& alone, const FileId& mixed);
    static const char* JudgeLogStart(const FileId& alone, const FileId& mixed);
    bool MakeFileId();
    bool LoadUsers();
    bool ReadDataVersion(int64_t* version);
    bool FindInstall(const std::string& installKey, bool* found);
    bool BeginWrite(const char* what);
    void CheckTransaction();
    bool UseLog();
    static int OnLogWritten(void* self, sqlite3* db, const char* name, int frames);

    sqlite3* mDb = nullptr;
    int64_t mInstallId = -1;
    std::vector<int64_t> mUserIds;
    std::string mError;
    std::string mMovedAside;
    std::string mLogSetAside;
    std::string mLogSetAsideWhy;
    std::vector<SetAsideObject> mSetAside;
    std::string mFileName;
    bool mReadOnly = false;
    bool mDamaged = false;  // the last OpenFile found a damaged file
    // The last OpenFile found a log beside a file that keeps one, and used it.
    bool mLogReplayed = false;
    // The last OpenFile found the file with its log holding the game's
    // tables and no installation.
    bool mNoInstallation = false;
    // The installation rows (id, key) of the file without its log, read
    // when the last OpenFile found a log beside a file that keeps one.
    std::vector<std::pair<int64_t, std::string>> mInstallsAlone;
    // The identity of the file without its log, read with those rows.
    FileId mIdAlone;
    // The last OpenFile could not set the log aside: another process has
    // the file open.
    bool mPeerOnFile = false;
    bool mWriting = false;  // a write transaction is open
    bool mRolledBack = false;
    int64_t mDataVersion = -1;  // the file's data_version when last read
    // Set while the file keeps a write-ahead log; the keeper syncs it.
    bool mLogged = false;
    std::unique_ptr<Keeper> mKeeper;
    // Held to begin a write transaction: the keeper holds it while it
    // starts the log again, so that the game's commits never do.
    std::mutex mWriteGate;
};

}  // namespace VO50
