#include "core/foundation/PrefsStorage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/foundation/support/TestFolder.h"
#include "tests/support/AwaitState.h"
#include "tests/support/ChildProcess.h"

namespace VO50 {
namespace {

// SQLite's default file layer with its syncs counted: those made on the
// thread that installed it (the game's thread in these tests) and those of
// any other thread, which can also be held until released. A hook may be
// run once, just after the nth read of a database file's header, the
// second by default (SQLite reads it first as it opens the file, for its
// page size, and then each time it reads the file anew; the storage reads
// it once more to look at the file alone).
class SyncCountingVfs {
public:
    SyncCountingVfs() {
        sBase = sqlite3_vfs_find(nullptr);
        sSelf = this;
        mVfs = *sBase;
        mVfs.zName = "synccounting";
        mVfs.szOsFile = int(sizeof(File)) + sBase->szOsFile;
        mVfs.xOpen = &Open;
        mVfs.pNext = nullptr;
        sqlite3_vfs_register(&mVfs, 1);
    }
    ~SyncCountingVfs() {
        Release();
        sqlite3_vfs_unregister(&mVfs);
        sqlite3_vfs_register(sBase, 1);
        sSelf = nullptr;
    }
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    int CallerSyncs() const { return mCallerSyncs; }
    int OtherSyncs() const { return mOtherSyncs; }
    // Syncs of other threads wait from now until Release (or a minute).
    void HoldOthers() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHold = false;
        }
        mReleased.notify_all();
    }
    // Whether another thread's sync is held now.
    bool OtherHeld() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWaiting > 0;
    }
    // Runs hook once, just after the next sync of a database file (not a
    // log) made on the caller's thread: a copy of a log into its file
    // syncs the file once every page is written, before it is done.
    void OnDatabaseSync(std::function<void()> hook) { mDatabaseSync = std::move(hook); }
    void OnHeaderRead(std::function<void()> hook, int nth = 2) {
        mHeaderRead = std::move(hook);
        mHeaderReadAt = nth;
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool database;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        std::memset(file->real, 0, size_t(sBase->szOsFile));
        const int rc = sBase->xOpen(sBase, name, file->real, flags, outFlags);
        file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }
    static int Sync(sqlite3_file* f, int flags) {
        SyncCountingVfs& self = *sSelf;
        if (std::this_thread::get_id() == self.mCaller) {
            ++self.mCallerSyncs;
            if (reinterpret_cast<File*>(f)->database && self.mDatabaseSync) {
                const int rc = Real(f)->pMethods->xSync(Real(f), flags);
                const std::function<void()> hook = std::move(self.mDatabaseSync);
                self.mDatabaseSync = nullptr;
                hook();
                return rc;
            }
        } else {
            ++self.mOtherSyncs;
            std::unique_lock<std::mutex> lock(self.mMutex);
            ++self.mWaiting;
            self.mReleased.wait_for(lock, std::chrono::minutes(1), [&] { return !self.mHold; });
            --self.mWaiting;
        }
        return Real(f)->pMethods->xSync(Real(f), flags);
    }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        const int rc = Real(f)->pMethods->xRead(Real(f), p, n, at);
        if (at == 0 && reinterpret_cast<File*>(f)->database && sSelf->mHeaderRead &&
            ++sSelf->mHeaderReads == sSelf->mHeaderReadAt) {
            const std::function<void()> hook = std::move(sSelf->mHeaderRead);
            sSelf->mHeaderRead = nullptr;
            hook();
        }
        return rc;
    }

    static const sqlite3_io_methods kMethods;
    static inline sqlite3_vfs* sBase = nullptr;
    static inline SyncCountingVfs* sSelf = nullptr;

    sqlite3_vfs mVfs{};
    const std::thread::id mCaller = std::this_thread::get_id();
    std::atomic<int> mCallerSyncs{0};
    std::atomic<int> mOtherSyncs{0};
    std::mutex mMutex;
    std::condition_variable mReleased;
    bool mHold = false;
    int mWaiting = 0;
    std::function<void()> mHeaderRead;
    std::function<void()> mDatabaseSync;
    int mHeaderReads = 0;
    int mHeaderReadAt = 2;
};

const sqlite3_io_methods SyncCountingVfs::kMethods = {
    3,
    [](sqlite3_file* f) {
        sqlite3_file* real = Real(f);
        const int rc = real->pMethods->xClose(real);
        f->pMethods = nullptr;
        return rc;
    },
    &SyncCountingVfs::Read,
    [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return Real(f)->pMethods->xWrite(Real(f), p, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    &SyncCountingVfs::Sync,
    [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
    [](sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); },
    [](sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); },
    [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return Real(f)->pMethods->xFetch(Real(f), at, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); },
};

// One step of play as the game commits it: the place's state (of a size
// that takes many pages) and the player's record, in one commit.
std::vector<uint8_t> PlaceState(int step, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 131u + size_t(step) * 7919u) >> 3);
    return bytes;
}

bool CommitStep(PrefsStorage& storage, int step, size_t size) {
    const std::vector<uint8_t> record(12, uint8_t(step));
    return storage.WritePair(0, "gamedata", PlaceState(step, size)) &&
           storage.WritePair(0, "playerdata", record) && storage.Commit();
}

// What another process reading the file now finds for a key of user 0.
std::vector<uint8_t> ReadFromOutside(const std::string& path, const char* key) {
    std::vector<uint8_t> value;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT value FROM userpairs WHERE key = ?1 AND user ="
                               " (SELECT min(id) FROM users)",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
                value.assign(p, p + sqlite3_column_bytes(st, 0));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// The installations' keys in the file, by row, read from outside.
std::vector<std::string> InstallKeys(const std::string& path) {
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key FROM install ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return keys;
}

long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

// The files of a home as they lie now: the database, its log and the log's
// index ("-wal", "-shm"; empty when missing). Taken while a storage has
// the file open, they are what a kill at that moment leaves.
struct HomeFiles {
    std::string file, log, index;
};

HomeFiles Take(const std::string& path) {
    auto read = [](const std::string& name) { return FileSize(name) < 0 ? "" : test::ReadFileBytes(name); };
    return {read(path), read(path + "-wal"), read(path + "-shm")};
}

void Lay(const std::string& path, const HomeFiles& files) {
    const std::pair<const char*, const std::string*> parts[] = {
        {"", &files.file}, {"-wal", &files.log}, {"-shm", &files.index}};
    for (const auto& [suffix, bytes] : parts) {
        std::remove((path + suffix).c_str());
        if (!bytes->empty()) test::WriteFileBytes(path + suffix, *bytes);
    }
}

// A player as the game keeps one: a name and how far it has come, and
// (when placeSize is not 0) the place's saved state beside.
struct Player {
    std::string name;
    int progress;
    size_t placeSize = 0;
    bool operator==(const Player& o) const { return name == o.name && progress == o.progress; }
};

std::ostream& operator<<(std::ostream& out, const Player& p) {
    return out << p.name << ":" << p.progress;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Each player written (a new one added after the last), one commit each.
bool PlayOn(PrefsStorage& storage, const std::vector<Player>& players) {
    for (const Player& p : players) {
        int user = -1;
        for (int u = 0; u < storage.UserCount() && user < 0; ++u) {
            std::vector<uint8_t> name;
            bool found = false;
            if (storage.ReadPair(u, "name", &name, &found) && found && name == Bytes(p.name)) user = u;
        }
        if (user < 0 && !storage.AddUser(&user)) return false;
        if (!storage.WritePair(user, "name", Bytes(p.name)) ||
            !storage.WritePair(user, "progress", Bytes(std::to_string(p.progress))) ||
            (p.placeSize > 0 && !storage.WritePair(user, "gamedata", PlaceState(p.progress, p.placeSize))) ||
            !storage.Commit())
            return false;
    }
    return true;
}

std::vector<Player> Players(PrefsStorage& storage) {
    std::vector<Player> players;
    for (int u = 0; u < storage.UserCount(); ++u) {
        std::vector<uint8_t> name, progress;
        bool found = false;
        storage.ReadPair(u, "name", &name, &found);
        storage.ReadPair(u, "progress", &progress, &found);
        players.push_back({std::string(name.begin(), name.end()),
                           std::atoi(std::string(progress.begin(), progress.end()).c_str())});
    }
    return players;
}

// The log (and its index) of a database that is not the game's, made by
// sql in a file at path, as a kill of its writer leaves them; the file is
// then taken away.
HomeFiles ForeignLog(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string all = std::string("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; ") + sql;
    EXPECT_EQ(sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const HomeFiles killed = Take(path);
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    return killed;
}

// 300 notes, many pages of them.
const char* const kNotes =
    "CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);"
    " WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 300)"
    " INSERT INTO notes SELECT n, printf('note %d', n) FROM i;";

// The files a process leaves at home when it is killed: run() goes in a
// child process, which is killed with SIGKILL once it has returned true
// (what it opened is left open for the kill to find).
HomeFiles Killed(const std::string& home, const std::function<bool()>& run) {
    EXPECT_TRUE(VO50::test::KilledOnceReached(run))
        << "the child process did not reach the moment of its kill";
    return Take(home);
}

// A session of the program before files had an identity, killed: its
// schema and its log as that program wrote them (it set the header's
// user_version as a log's first commit), then sql, each its own commit.
HomeFiles OlderProgramKilled(const std::string& path, const char* sql) {
    return Killed(path, [&] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
        const std::string all =
            std::string("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA user_version = 0; ") +
            sql;
        return sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    });
}

// A file at rest made as the program before files had an identity left it.
void MakeOlder(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE fileid; VACUUM;", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The rows of the file's identity, read from outside; -1 without its table.
int FileIdRows(const std::string& path) {
    int rows = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM fileid", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// What PRAGMA integrity_check says of the file, read from outside.
std::string Integrity(const std::string& path) {
    std::string result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    } else {
        result = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return result;
}

class PrefsStorageTest : public ::testing::Test {
protected:
    void Open(PrefsStorage& storage) {
        ASSERT_TRUE(storage.Open(Path())) << storage.LastError();
        bool added = false;
        ASSERT_TRUE(storage.SelectInstall("install", &added)) << storage.LastError();
        ASSERT_TRUE(storage.Commit()) << storage.LastError();
    }
    // The name the game opens.
    std::string Path() const { return mDir / "prefsdb.dat"; }
    // Where the file lies, with its log beside it: Path(), or once
    // LinkThePath has made it a link, the file the links lead to.
    std::string Home() const { return mHome.empty() ? Path() : mHome; }

    // Path() made a link to "links/mid.dat", itself a link to
    // "../chain/last.dat", a link to "../saves/prefsdb.dat": each relative
    // to where it lies.
    void LinkThePath() {
        mHome = mDir / "saves/prefsdb.dat";
        for (const char* folder : {"saves", "links", "chain"}) mkdir((mDir / folder).c_str(), 0700);
        for (const std::string& link : {mDir / "links/mid.dat", mDir / "chain/last.dat", Path()})
            std::remove(link.c_str());
        ASSERT_EQ(symlink("../saves/prefsdb.dat", (mDir / "chain/last.dat").c_str()), 0);
        ASSERT_EQ(symlink("../chain/last.dat", (mDir / "links/mid.dat").c_str()), 0);
        ASSERT_EQ(symlink("links/mid.dat", Path().c_str()), 0);
    }
    bool PathIsTheLink() const {
        char target[64] = {};
        return readlink(Path().c_str(), target, sizeof target - 1) > 0 &&
               std::string(target) == "links/mid.dat";
    }

    // A session of play on the file at path: the players written, then the
    // session closed, or killed (what it leaves is taken while it is open).
    HomeFiles Session(const std::string& path, const std::vector<Player>& players, bool killed,
                      const char* installKey = "install") {
        PrefsStorage storage;
        HomeFiles left;
        // Through the link, the files lie beside the file it leads to.
        const std::string home = path == Path() ? Home() : path;
        EXPECT_TRUE(storage.Open(path)) << storage.LastError();
        bool added = false;
        EXPECT_TRUE(storage.SelectInstall(installKey, &added)) << storage.LastError();
        EXPECT_TRUE(storage.Commit() && PlayOn(storage, players)) << storage.LastError();
        if (killed) left = Take(home);
        storage.Close();
        return killed ? left : Take(home);
    }

    // A session of play on the file at path whose process is killed once
    // the players are written (and after more, when more is given).
    HomeFiles KilledSession(const std::string& path, const std::vector<Player>& players,
                            const std::function<bool(PrefsStorage&)>& more = nullptr) {
        return Killed(path == Path() ? Home() : path, [&] {
            // Left open for the kill.
            auto* storage = new PrefsStorage;
            bool added = false;
            return storage->Open(path) && storage->SelectInstall("install", &added) && storage->Commit() &&
                   PlayOn(*storage, players) && (!more || more(*storage));
        });
    }

    // A session ended with ann at 1, the next killed (ann 2, bob added), put
    // back with the log of the session after it, killed too (ann 3). The
    // file alone holds ann at 1; with that log, an index lacks rows.
    void LayAKilledFileWithTheNextLog() {
        Session(Path(), {{"ann", 1}}, false);
        const HomeFiles first = Session(Path(), {{"ann", 2}, {"bob", 1}}, true);
        Lay(Home(), first);
        const HomeFiles next = Session(Path(), {{"ann", 3}}, true);
        Lay(Home(), {first.file, next.log, next.index});
    }

    // ann at 1 at rest; then a session saves ann at 2 and, while it runs,
    // the three files are copied one after the other, the log first or the
    // file first, with another copy of the game opened between the two (its
    // open copies the log into the file and starts it again, as the game
    // does every few hundred saves). The copies are laid as the home.
    void CopyTheThreeAcrossARestart(bool logFirst) {
        constexpr size_t kPlace = 6000;
        Session(Path(), {{"ann", 1, kPlace}}, false);
        PrefsStorage playing;
        Open(playing);
        ASSERT_TRUE(PlayOn(playing, {{"ann", 2, kPlace}})) << playing.LastError();
        HomeFiles copy;
        auto copyTheLog = [&] {
            copy.log = test::ReadFileBytes(Home() + "-wal");
            copy.index = test::ReadFileBytes(Home() + "-shm");
        };
        if (logFirst)
            copyTheLog();
        else
            copy.file = test::ReadFileBytes(Home());
        PrefsStorage restarting;
        Open(restarting);
        if (logFirst)
            copy.file = test::ReadFileBytes(Home());
        else
            copyTheLog();
        restarting.Close();
        playing.Close();
        Lay(Home(), copy);
    }

    test::TestFolder mDir;
    std::string mHome;
};

// A commit returns without a sync of its own, whatever the size of the
// steps and however often the log beside the file is copied into it and
// started again: the syncs are made on another thread, one after each
// commit at least, and the log stays bounded. The file closed holds the
// last step, alone.
TEST_F(PrefsStorageTest, ACommitMakesNoSyncOnTheCallersThread) {
    const struct {
        const char* name;
        size_t stateSize;
        int steps;
    } cases[] = {
        {"small steps", 2000, 40},
        // About 3000 pages in all: the log is started again several times.
        {"steps of many pages", 100000, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path().c_str());
        SyncCountingVfs vfs;
        {
            PrefsStorage storage;
            Open(storage);
            storage.WaitForSync();
            const int callerAtOpen = vfs.CallerSyncs();
            long largestLog = 0;
            for (int step = 0; step < c.steps; ++step) {
                const int otherBefore = vfs.OtherSyncs();
                ASSERT_TRUE(CommitStep(storage, step, c.stateSize)) << storage.LastError();
                EXPECT_EQ(vfs.CallerSyncs(), callerAtOpen) << "step " << step;
                storage.WaitForSync();
                EXPECT_GT(vfs.OtherSyncs(), otherBefore) << "step " << step;
                largestLog = std::max(largestLog, FileSize(Path() + "-wal"));
            }
            // 1000 pages and a step's at most; kept whole, the log would hold every step.
            EXPECT_LT(largestLog, long(1100) * 4200);
        }
        EXPECT_EQ(FileSize(Path() + "-wal"), -1);
        EXPECT_EQ(FileSize(Path() + "-shm"), -1);
        EXPECT_EQ(ReadFromOutside(Path(), "gamedata"), PlaceState(c.steps - 1, c.stateSize));
    }
}

// The sync after a commit held up (a disk that does not answer): the next
// commits still return, and another process reads each of them at once.
TEST_F(PrefsStorageTest, CommitsGoOnWhileTheSyncIsHeld) {
    SyncCountingVfs vfs;
    PrefsStorage storage;
    Open(storage);
    storage.WaitForSync();
    vfs.HoldOthers();
    ASSERT_TRUE(CommitStep(storage, 0, 5000)) << storage.LastError();
    // The first sync after that commit is now held.
    ASSERT_TRUE(test::AwaitState([&] { return vfs.OtherHeld(); }));
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(CommitStep(storage, step, 5000)) << storage.LastError();
        EXPECT_EQ(ReadFromOutside(Path(), "gamedata"), PlaceState(step, 5000));
    }
    EXPECT_TRUE(vfs.OtherHeld());
    vfs.Release();
    storage.Close();
    EXPECT_EQ(ReadFromOutside(Path(), "gamedata"), PlaceState(5, 5000));
}

// A log is replayed into any file it lies beside whose checksums hold; only
// the file's own may be. Each home below is made by sessions of play and
// its files then mixed as a player's copying or a kill leaves them: the
// open brings back the moment the file itself holds, with its players, and
// keeps the log that is not its own aside, as it was; the file's own log
// (a killed session's) is replayed as before. Each home is opened as it
// lies and through a chain of links, where the log that counts is the one
// beside the file the links lead to, and the link stays a link.
TEST_F(PrefsStorageTest, ALogThatIsNotTheFilesOwnIsSetAside) {
    const std::string other = mDir / "other.dat";
    const std::vector<Player> atRest = {{"ann", 1}};
    // A player with the place's saved state beside, of many pages.
    constexpr size_t kPlace = 6000;
    const std::vector<Player> placed = {{"ann", 1, kPlace}};
    const struct {
        const char* name;
        std::function<void()> lay;
        std::vector<Player> expected;
        const char* why;  // empty: nothing is set aside
        // The installations' keys the file holds in the end, by row.
        std::vector<std::string> installs = {"install"};
    } cases[] = {
        {"the log of another home beside a file at rest",
         [&] {
             const HomeFiles home = Session(Path(), atRest, false);
             const HomeFiles killed = Session(other, {{"bob", 7}, {"cid", 2}, {"bob", 8}}, true);
             Lay(Home(), {home.file, killed.log, killed.index});
         },
         atRest, "its header says it keeps no log"},
        {"the log of a database that is not the game's",
         [&] {
             const HomeFiles home = Session(Path(), atRest, false);
             const HomeFiles foreign = ForeignLog(other, kNotes);
             Lay(Home(), {home.file, foreign.log, foreign.index});
         },
         atRest, "its header says it keeps no log"},
        {"a copy taken once the game had ended, put back after a later session was killed",
         [&] {
             const HomeFiles backup = Session(Path(), atRest, false);
             const HomeFiles killed = Session(Path(), {{"ann", 2}, {"bob", 1}, {"ann", 3}}, true);
             Lay(Home(), {backup.file, killed.log, killed.index});
         },
         atRest, "its header says it keeps no log"},
        {"the same where the file had grown since the copy",
         [&] {
             const HomeFiles backup = Session(Path(), atRest, false);
             Session(Path(), {{"ann", 2, 300000}}, false);
             const HomeFiles killed = Session(Path(), {{"bob", 1}, {"ann", 3, 300000}}, true);
             Lay(Home(), {backup.file, killed.log, killed.index});
         },
         atRest, "its header says it keeps no log"},
        {"a killed session's file with the log of the next session, killed too",
         [&] { LayAKilledFileWithTheNextLog(); },
         // The file holds the moment its session began with.
         atRest, "the two together fail the check: damaged file ("},
        // The file keeps a log, and the two together make a sound database:
        // only what they lack tells that the log is not the file's.
        {"a killed session's file with the log of a database that is not the game's in place of its own",
         [&] {
             Session(Path(), atRest, false);
             const HomeFiles killed = Session(Path(), {{"ann", 2}, {"bob", 1}}, true);
             const HomeFiles foreign = ForeignLog(other, kNotes);
             Lay(Home(), {killed.file, foreign.log, foreign.index});
         },
         atRest, "the two together fail the check: the game's table 'metaglobals' is missing"},
        {"the same with the log of a database that has the game's tables and no installation",
         [&] {
             Session(Path(), atRest, false);
             const HomeFiles killed = Session(Path(), {{"ann", 2}, {"bob", 1}}, true);
             const HomeFiles foreign = ForeignLog(
                 other,
                 "CREATE TABLE metaglobals(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);"
                 " CREATE TABLE install(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);"
                 " CREATE TABLE globals(install INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
                 " PRIMARY KEY(install, key));"
                 " CREATE TABLE users(id INTEGER PRIMARY KEY, install INTEGER NOT NULL);"
                 " CREATE TABLE userpairs(user INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
                 " PRIMARY KEY(user, key));"
                 " INSERT INTO metaglobals VALUES('lastkey', x'00');");
             Lay(Home(), {killed.file, foreign.log, foreign.index});
         },
         // The file alone holds the installation's row, which the log would take away.
         atRest, "the two together fail the check: an installation's row that the file holds is missing"},
        {"the same with the log of another installation's home, killed",
         [&] {
             Session(Path(), atRest, false);
             const HomeFiles killed = Session(Path(), {{"ann", 2}, {"bob", 1}}, true);
             const HomeFiles elsewhere = Session(other, {{"zed", 5}}, true, "another");
             Lay(Home(), {killed.file, elsewhere.log, elsewhere.index});
         },
         atRest, "the two together fail the check: an installation's row that the file holds is missing"},
        // A copy brought from another computer holds that computer's
        // installation alone; its own log takes nothing away.
        {"a killed session's own file and log, of a file that held another installation alone",
         [&] {
             Session(Path(), {{"zed", 5}}, false, "another");
             Lay(Home(), Session(Path(), {{"ann", 2}}, true));
         },
         {{"ann", 2}},
         "",
         {"another", "install"}},
        {"a killed session's own file and log",
         [&] {
             Session(Path(), atRest, false);
             Lay(Home(), Session(Path(), {{"ann", 2}, {"bob", 1}, {"ann", 3}}, true));
         },
         {{"ann", 3}, {"bob", 1}},
         ""},
        // Another home played more than once: its later session's log holds
        // only the pages of the players it saved, which fit this file.
        {"a killed session's file with the log of a later session of another home, killed",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles killed = KilledSession(Path(), {{"ann", 2, kPlace}, {"bob", 1}});
             Session(other, {{"zed", 5, kPlace}}, false);
             const HomeFiles later = KilledSession(other, {{"zed", 6, kPlace}});
             Lay(Home(), {killed.file, later.log, later.index});
         },
         placed, "the two together fail the check: the log carries another file's identity"},
        {"the same with the log of the first session of another home",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles killed = KilledSession(Path(), {{"ann", 2, kPlace}});
             const HomeFiles first = KilledSession(other, {{"zed", 5, kPlace}});
             Lay(Home(), {killed.file, first.log, first.index});
         },
         placed, "the two together fail the check: the log carries another file's identity"},
        // The file went on past the moment of its log: its log was copied
        // in, and another started since.
        {"a killed session's file with the log of an earlier killed session of its own",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles earlier = KilledSession(Path(), {{"ann", 2, kPlace}});
             Lay(Home(), earlier);
             Session(Path(), {{"ann", 3, kPlace}}, false);
             const HomeFiles now = KilledSession(Path(), {{"ann", 4, kPlace}});
             Lay(Home(), {now.file, earlier.log, earlier.index});
         },
         {{"ann", 3, kPlace}},
         "the two together fail the check: the log is of an earlier moment of the file"},
        // A copy of the file alone, taken while the game ran, put back
        // beside the log of a later session.
        {"a killed session's file with the log of a later killed session of its own",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles earlier = KilledSession(Path(), {{"ann", 2, kPlace}});
             Lay(Home(), earlier);
             Session(Path(), {{"ann", 3, kPlace}}, false);
             const HomeFiles later = KilledSession(Path(), {{"ann", 4, kPlace}});
             Lay(Home(), {earlier.file, later.log, later.index});
         },
         placed, "the two together fail the check: the log was begun on a later moment of the file"},
        {"a session's own file and log, killed after many sessions",
         [&] {
             Session(Path(), placed, false);
             for (int progress = 2; progress < 5; ++progress)
                 Session(Path(), {{"ann", progress, kPlace}, {"bob", progress}}, false);
             Lay(Home(), KilledSession(Path(), {{"ann", 5, kPlace}, {"cid", 1}}));
         },
         {{"ann", 5, kPlace}, {"bob", 4}, {"cid", 1}},
         ""},
        // A save under way spills its pages into the log before its commit:
        // those are no moment of the file.
        {"a session killed in the middle of a save that has spilled into the log",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles killed = KilledSession(Path(), {{"ann", 2, kPlace}}, [](PrefsStorage& storage) {
                 return storage.WritePair(0, "progress", Bytes("3")) &&
                        storage.WritePair(0, "gamedata", PlaceState(3, 8 << 20));
             });
             EXPECT_GT(killed.log.size(), size_t(4) << 20);
             Lay(Home(), killed);
         },
         {{"ann", 2, kPlace}},
         ""},
        // The three files taken together while the game ran, put back once
        // it had gone on; and three taken in another home.
        {"the three files of a killed session, put back after later sessions",
         [&] {
             Session(Path(), placed, false);
             const HomeFiles copy = KilledSession(Path(), {{"ann", 2, kPlace}, {"bob", 1}});
             Lay(Home(), copy);
             Session(Path(), {{"ann", 3}, {"cid", 1}}, false);
             Lay(Home(), copy);
         },
         {{"ann", 2, kPlace}, {"bob", 1}},
         ""},
        {"the three files of another home's killed session in place of the home's own",
         [&] {
             Session(Path(), placed, false);
             Session(other, {{"zed", 5, kPlace}}, false);
             Lay(Home(), KilledSession(other, {{"zed", 6, kPlace}, {"yan", 1}}));
         },
         {{"zed", 6, kPlace}, {"yan", 1}},
         ""},
        // Files written before files had an identity: each takes one with
        // the next save, and an older program's log beside its own file
        // still brings its moment back.
        {"a file at rest written before files had an identity",
         [&] {
             Session(Path(), placed, false);
             MakeOlder(Home());
         },
         placed, ""},
        {"such a file with the log of the older program's killed session",
         [&] {
             Session(Path(), placed, false);
             MakeOlder(Home());
             Lay(Home(),
                 OlderProgramKilled(Home(),
                                    "UPDATE userpairs SET value = CAST('2' AS BLOB) WHERE key = 'progress';"
                                    " INSERT INTO users(install) VALUES(1);"
                                    " INSERT INTO userpairs VALUES((SELECT max(id) FROM users), 'name',"
                                    " CAST('bob' AS BLOB));"
                                    " INSERT INTO userpairs VALUES((SELECT max(id) FROM users),"
                                    " 'progress', CAST('1' AS BLOB));"));
         },
         // The older program saved the progress alone, not the place.
         {{"ann", 2}, {"bob", 1}},
         ""},
        // Another home of the same history, taken on by this program since:
        // its log starts on its identity, which this file alone lacks.
        {"such a file killed with the log of a later session of another home in place of its own",
         [&] {
             Session(Path(), placed, false);
             MakeOlder(Home());
             Session(other, {{"zed", 5, kPlace}}, false);
             MakeOlder(other);
             Session(other, {{"zed", 6, kPlace}}, false);
             const HomeFiles killed = OlderProgramKilled(
                 Home(), "UPDATE userpairs SET value = CAST('2' AS BLOB) WHERE key = 'progress';");
             const HomeFiles later = KilledSession(other, {{"zed", 7, kPlace}});
             Lay(Home(), {killed.file, later.log, later.index});
         },
         placed, "the two together fail the check: the log carries another file's identity"},
        // A copy of the file alone made while a session ran: the log that
        // lay beside it as it was copied, grown since, is its own.
        {"a copy of the file alone made in a session, put back beside the log that session went on writing",
         [&] {
             Session(Path(), placed, false);
             const std::string copy = mDir / "copy.dat";
             const HomeFiles killed = KilledSession(Path(), {{"ann", 2, kPlace}}, [&](PrefsStorage& storage) {
                 test::WriteFileBytes(copy, test::ReadFileBytes(Home()));
                 return PlayOn(storage, {{"ann", 3, kPlace}, {"bob", 1}});
             });
             Lay(Home(), {test::ReadFileBytes(copy), killed.log, killed.index});
         },
         {{"ann", 3, kPlace}, {"bob", 1}},
         ""},
        // The three copied while the game runs, one after the other, and the
        // game starts its log again between two of the copies: the log
        // copied first went into the file before the log started again, so
        // the file copied after it holds every save (and the log is still
        // its own); the file copied first lacks the saves that went into the
        // file as the log started again, and the log copied after it holds
        // none of them.
        {"the three copied while the game ran, the log first, its log started again before the file",
         [&] { CopyTheThreeAcrossARestart(true); },
         {{"ann", 2, kPlace}},
         ""},
        {"the same copied the file first", [&] { CopyTheThreeAcrossARestart(false); }, placed,
         "the two together fail the check: the log was begun on a later moment of the file"},
        {"a file at rest without a log", [&] { Session(Path(), atRest, false); }, atRest, ""},
    };
    for (const bool linked : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (linked ? ", through links" : ""));
            mHome.clear();
            for (const std::string& name : {Path(), other, mDir / "saves/prefsdb.dat"})
                for (const char* suffix : {"", "-wal", "-shm", "-wal.stray", "-shm.stray", ".damaged"})
                    std::remove((name + suffix).c_str());
            if (linked) LinkThePath();
            c.lay();
            const HomeFiles laid = Take(Home());
            {
                PrefsStorage storage;
                Open(storage);
                EXPECT_EQ(Players(storage), c.expected);
                for (size_t u = 0; u < c.expected.size(); ++u) {
                    if (c.expected[u].placeSize == 0) continue;
                    std::vector<uint8_t> place;
                    bool found = false;
                    EXPECT_TRUE(storage.ReadPair(int(u), "gamedata", &place, &found) && found);
                    EXPECT_TRUE(place == PlaceState(c.expected[u].progress, c.expected[u].placeSize))
                        << "the place of " << c.expected[u];
                }
                EXPECT_EQ(storage.MovedAside(), "");
                if (*c.why) {
                    EXPECT_EQ(storage.LogSetAside(), Home() + "-wal.stray");
                    EXPECT_NE(storage.LogSetAsideWhy().find(c.why), std::string::npos)
                        << storage.LogSetAsideWhy();
                    // Kept as it was, with its index.
                    EXPECT_TRUE(test::ReadFileBytes(Home() + "-wal.stray") == laid.log);
                    EXPECT_GT(FileSize(Home() + "-shm.stray"), 0);
                } else {
                    EXPECT_EQ(storage.LogSetAside(), "");
                    EXPECT_EQ(FileSize(Home() + "-wal.stray"), -1);
                }
                // Played on and ended, the file keeps that moment and the move.
                EXPECT_TRUE(PlayOn(storage, {{"dee", 1}})) << storage.LastError();
            }
            EXPECT_EQ(Integrity(Home()), "ok");
            if (linked) {
                EXPECT_TRUE(PathIsTheLink());
                // Nothing is made beside the link's own name.
                for (const char* suffix : {"-wal", "-shm", "-journal", "-wal.stray", ".damaged"})
                    EXPECT_EQ(FileSize(Path() + suffix), -1) << suffix;
            }
            PrefsStorage again;
            Open(again);
            std::vector<Player> expected = c.expected;
            expected.push_back({"dee", 1});
            EXPECT_EQ(Players(again), expected);
            EXPECT_EQ(InstallKeys(Home()), c.installs);
            EXPECT_EQ(again.LogSetAside(), "");
            // Saved into, the file has its identity, one.
            EXPECT_EQ(FileIdRows(Home()), 1);
        }
    }
}

// Two copies of the game on one file: the second opens while the first has
// commits in its log. The log is theirs: each sees the other's commits.
TEST_F(PrefsStorageTest, ASecondCopyOpensOnTheFirstCopysLog) {
    Session(Path(), {{"ann", 1}}, false);
    PrefsStorage first;
    Open(first);
    ASSERT_TRUE(PlayOn(first, {{"ann", 2}, {"bob", 1}})) << first.LastError();
    ASSERT_GT(FileSize(Path() + "-wal"), 0);
    PrefsStorage second;
    Open(second);
    EXPECT_EQ(second.LogSetAside(), "");
    EXPECT_EQ(Players(second), (std::vector<Player>{{"ann", 2}, {"bob", 1}}));
    ASSERT_TRUE(PlayOn(second, {{"cid", 1}})) << second.LastError();
    bool changed = false;
    ASSERT_TRUE(first.Refresh(&changed));
    EXPECT_EQ(Players(first), (std::vector<Player>{{"ann", 2}, {"bob", 1}, {"cid", 1}}));
    EXPECT_EQ(FileSize(Path() + "-wal.stray"), -1);
}

// The second copy opens just after the first has made the file: the tables
// are there, in the file the first keeps its log for, and its installation
// not yet. That log is theirs: the second opens on it, and both then share
// one installation.
TEST_F(PrefsStorageTest, ASecondCopyOpensOnTheLogOfAFirstThatHasJustMadeTheFile) {
    PrefsStorage first;
    ASSERT_TRUE(first.Open(Path())) << first.LastError();
    ASSERT_GE(FileSize(Path() + "-wal"), 0);
    PrefsStorage second;
    ASSERT_TRUE(second.Open(Path())) << second.LastError();
    EXPECT_EQ(second.LogSetAside(), "");
    EXPECT_EQ(FileSize(Path() + "-wal.stray"), -1);
    bool added = false;
    ASSERT_TRUE(first.SelectInstall("install", &added) && first.Commit()) << first.LastError();
    ASSERT_TRUE(PlayOn(first, {{"ann", 1}})) << first.LastError();
    ASSERT_TRUE(second.SelectInstall("install", &added)) << second.LastError();
    EXPECT_FALSE(added);
    EXPECT_EQ(Players(second), (std::vector<Player>{{"ann", 1}}));
}

// Another copy switches the file to its log while this one opens: a log
// beside a file at rest has just been set aside by that copy, which now
// writes the log's mark into the header, makes its log and commits, just
// as this copy reads the header. Its switch waits for this copy's look at
// the header, never the other way round: its log is never taken for a
// stray one, and this copy sees its commit.
TEST_F(PrefsStorageTest, AnotherCopysSwitchToItsLogWaitsForTheLookAtTheHeader) {
    Session(Path(), {{"ann", 1}}, false);
    test::WriteFileBytes(Path() + "-wal", "a log of another file");
    SyncCountingVfs vfs;
    // The other copy's connection, and what became of its switch.
    struct {
        sqlite3* db = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        bool waits = false;
        bool done = false;
        int rc = -1;
    } other;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &other.db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    // A lock held by another: said, then waited for as long as it takes.
    sqlite3_busy_handler(
        other.db,
        [](void* self, int) {
            auto& o = *static_cast<decltype(other)*>(self);
            {
                std::lock_guard<std::mutex> lock(o.mutex);
                o.waits = true;
            }
            o.changed.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        &other);
    std::thread copy;
    vfs.OnHeaderRead([&] {
        copy = std::thread([&] {
            std::rename((Path() + "-wal").c_str(), (Path() + "-wal.set-aside-by-the-other").c_str());
            const int rc = sqlite3_exec(other.db,
                                        "PRAGMA journal_mode=WAL;"
                                        " INSERT INTO metaglobals(key, value) VALUES('other', x'01')",
                                        nullptr, nullptr, nullptr);
            {
                std::lock_guard<std::mutex> lock(other.mutex);
                other.rc = rc;
                other.done = true;
            }
            other.changed.notify_all();
        });
        // Until the other copy has switched, or waits for this one.
        std::unique_lock<std::mutex> lock(other.mutex);
        other.changed.wait_for(lock, std::chrono::minutes(1), [&] { return other.done || other.waits; });
    });
    PrefsStorage storage;
    const bool opened = storage.Open(Path());
    copy.join();

    EXPECT_EQ(other.rc, SQLITE_OK) << sqlite3_errmsg(other.db);
    ASSERT_TRUE(opened) << storage.LastError();
    EXPECT_EQ(storage.LogSetAside(), "");
    EXPECT_EQ(FileSize(Path() + "-wal.stray"), -1);
    std::vector<uint8_t> value;
    bool found = false;
    EXPECT_TRUE(storage.ReadMetaGlobal("other", &value, &found)) << storage.LastError();
    EXPECT_TRUE(found);
    storage.Close();
    sqlite3_close(other.db);
}

// A third copy opens while this one does, between its look at the file
// alone and its look at the file with the log: it copies the log of the
// first copy into the file and starts the log again. The log is still
// theirs: this copy opens on it and sees the first copy's commits.
TEST_F(PrefsStorageTest, AnotherCopyStartsTheLogAgainWhileThisOneOpens) {
    Session(Path(), {{"ann", 1}}, false);
    PrefsStorage first;
    Open(first);
    ASSERT_TRUE(PlayOn(first, {{"ann", 2}, {"bob", 1}})) << first.LastError();
    SyncCountingVfs vfs;
    PrefsStorage third;
    bool thirdOpened = false;
    // The third read: the look at the file alone.
    vfs.OnHeaderRead([&] { thirdOpened = third.Open(Path()); }, 3);
    PrefsStorage storage;
    Open(storage);
    EXPECT_TRUE(thirdOpened) << third.LastError();
    EXPECT_EQ(storage.LogSetAside(), "");
    EXPECT_EQ(FileSize(Path() + "-wal.stray"), -1);
    EXPECT_EQ(Players(storage), (std::vector<Player>{{"ann", 2}, {"bob", 1}}));
}

// This copy opens on the first copy's log and copies it into the file;
// the first commits again just as the copy is done, before this copy
// starts the log again. A kill of both then leaves a log that is still
// the file's own: the next open replays it whole.
TEST_F(PrefsStorageTest, ACommitWhileTheLogIsCopiedInLeavesALogOfTheFilesOwn) {
    Session(Path(), {{"ann", 1}}, false);
    PrefsStorage first;
    Open(first);
    ASSERT_TRUE(PlayOn(first, {{"ann", 2}})) << first.LastError();
    HomeFiles left;
    {
        SyncCountingVfs vfs;
        bool played = false;
        vfs.OnDatabaseSync([&] { played = PlayOn(first, {{"bob", 1}}); });
        PrefsStorage storage;
        Open(storage);
        EXPECT_TRUE(played) << first.LastError();
        left = Take(Path());
        storage.Close();
    }
    first.Close();
    Lay(Path(), left);
    PrefsStorage storage;
    Open(storage);
    EXPECT_EQ(storage.LogSetAside(), "") << storage.LogSetAsideWhy();
    EXPECT_EQ(Players(storage), (std::vector<Player>{{"ann", 2}, {"bob", 1}}));
}

// The same mix while another process has the file open and uses its log:
// nothing is moved from under it, and the open fails; once it is gone,
// the log is set aside and the file opened alone.
TEST_F(PrefsStorageTest, ALogInUseByAnotherProcessIsNotSetAside) {
    LayAKilledFileWithTheNextLog();
    const HomeFiles laid = Take(Path());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Its close leaves the log as it is.
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM users", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        PrefsStorage storage;
        EXPECT_FALSE(storage.Open(Path()));
        EXPECT_NE(storage.LastError().find("damaged file ("), std::string::npos) << storage.LastError();
        EXPECT_NE(storage.LastError().find("another process has the file open"), std::string::npos)
            << storage.LastError();
        EXPECT_EQ(storage.LogSetAside(), "");
        EXPECT_EQ(storage.MovedAside(), "");
    }
    EXPECT_TRUE(test::ReadFileBytes(Path()) == laid.file);
    EXPECT_TRUE(test::ReadFileBytes(Path() + "-wal") == laid.log);
    EXPECT_EQ(FileSize(Path() + ".damaged"), -1);
    sqlite3_close(other);

    PrefsStorage storage;
    Open(storage);
    EXPECT_EQ(storage.LogSetAside(), Path() + "-wal.stray");
    EXPECT_EQ(Players(storage), (std::vector<Player>{{"ann", 1}}));
}

}  // namespace
}  // namespace VO50
