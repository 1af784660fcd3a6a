#include "core/foundation/PrefsStorage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/foundation/support/TestFolder.h"

namespace VO50 {
namespace {

// SQLite's default file layer with its syncs counted: those made on the
// thread that installed it (the game's thread in these tests) and those of
// any other thread, which can also be held until released.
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

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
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
        } else {
            ++self.mOtherSyncs;
            std::unique_lock<std::mutex> lock(self.mMutex);
            ++self.mWaiting;
            self.mReleased.wait_for(lock, std::chrono::minutes(1), [&] { return !self.mHold; });
            --self.mWaiting;
        }
        return Real(f)->pMethods->xSync(Real(f), flags);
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
};

const sqlite3_io_methods SyncCountingVfs::kMethods = {
    3,
    [](sqlite3_file* f) {
        sqlite3_file* real = Real(f);
        const int rc = real->pMethods->xClose(real);
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        return Real(f)->pMethods->xRead(Real(f), p, n, at);
    },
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

long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

class PrefsStorageTest : public ::testing::Test {
protected:
    void Open(PrefsStorage& storage) {
        ASSERT_TRUE(storage.Open(Path())) << storage.LastError();
        bool added = false;
        ASSERT_TRUE(storage.SelectInstall("install", &added)) << storage.LastError();
        ASSERT_TRUE(storage.Commit()) << storage.LastError();
    }
    std::string Path() const { return mDir / "prefsdb.dat"; }

    test::TestFolder mDir;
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
    for (int i = 0; i < 6000 && !vfs.OtherHeld(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(vfs.OtherHeld());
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

}  // namespace
}  // namespace VO50
