#include "core/foundation/PrefsStorage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <system_error>
#include <thread>

namespace VO50 {

namespace {

// A prepared statement, finalised on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { mRc = sqlite3_prepare_v2(db, sql, -1, &mStmt, nullptr); }
    ~Statement() { sqlite3_finalize(mStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return mRc == SQLITE_OK || mRc == SQLITE_ROW || mRc == SQLITE_DONE; }

    Statement& Int(int index, int64_t v) {
        if (Ok()) mRc = sqlite3_bind_int64(mStmt, index, v);
        return *this;
    }
    Statement& Text(int index, const std::string& v) {
        if (Ok()) mRc = sqlite3_bind_text(mStmt, index, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Blob(int index, const std::vector<uint8_t>& v) {
        if (Ok()) {
            mRc = v.empty() ? sqlite3_bind_zeroblob(mStmt, index, 0)
                            : sqlite3_bind_blob(mStmt, index, v.data(), int(v.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (!Ok()) return mRc;
        mRc = sqlite3_step(mStmt);
        return mRc;
    }
    int64_t ColumnInt(int i) const { return sqlite3_column_int64(mStmt, i); }
    bool ColumnIsNull(int i) const { return sqlite3_column_type(mStmt, i) == SQLITE_NULL; }
    std::string ColumnText(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, i));
        return p ? std::string(p, size_t(sqlite3_column_bytes(mStmt, i))) : std::string();
    }
    // Ends the statement now, so that the database can be closed.
    void Finish() {
        sqlite3_finalize(mStmt);
        mStmt = nullptr;
    }
    std::vector<uint8_t> ColumnBlob(int i) const {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(mStmt, i));
        const int n = sqlite3_column_bytes(mStmt, i);
        return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* mStmt = nullptr;
    int mRc = SQLITE_OK;
};

// The game's tables and its index, in the order they are made, each as
// SQLite keeps its statement (from the name on): what holds the name is the
// game's own only while its statement is this one. probe: the writes the
// game's saves make in the table, on the rows it holds and on a row of an
// id no save uses; a trigger or a unique index of another's on it is
// judged by them (null: anything of another's on it is damage). copy: how
// the rows of one set aside come back into the table made in its place
// (from "{aside}"); a row that does not fit stays where it is kept, and so
// do the ids other rows refer to unless they come back as they were.
struct GameObject {
    const char* type;
    const char* name;
    const char* statement;
    const char* probe;
    const char* copy;  // null: nothing is taken back
};

const GameObject kGameObjects[] = {
    {"table", "metaglobals", "metaglobals(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
     "INSERT INTO metaglobals(key, value) VALUES('lastkey', x'00')"
     " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
     "INSERT OR IGNORE INTO metaglobals(key, value) SELECT key, value FROM {aside}"},
    {"table", "install", "install(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE)",
     "INSERT INTO install(key) VALUES(hex(randomblob(16)))",
     "INSERT OR IGNORE INTO install(id, key) SELECT id, key FROM {aside} WHERE typeof(id) = 'integer'"},
    {"table", "globals",
     "globals(install INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY(install, key))",
     "INSERT INTO globals(install, key, value) SELECT install, key, value FROM globals WHERE true"
     " ON CONFLICT(install, key) DO UPDATE SET value = excluded.value;"
     "INSERT INTO globals(install, key, value) SELECT -1, key, min(value) FROM globals"
     " WHERE true GROUP BY key ON CONFLICT(install, key) DO UPDATE SET value = excluded.value;"
     "INSERT INTO globals(install, key, value) VALUES(-1, '', x'')"
     " ON CONFLICT(install, key) DO UPDATE SET value = excluded.value",
     "INSERT OR IGNORE INTO globals(install, key, value) SELECT install, key, value FROM {aside}"},
    {"table", "users", "users(id INTEGER PRIMARY KEY, install INTEGER NOT NULL)",
     "INSERT INTO users(install) SELECT DISTINCT install FROM users; INSERT INTO users(install) VALUES(-1);"
     " DELETE FROM users",
     "INSERT OR IGNORE INTO users(id, install) SELECT id, install FROM {aside} WHERE typeof(id) = 'integer'"},
    {"index", "users_by_install", "users_by_install ON users(install, id)", nullptr, nullptr},
    {"table", "userpairs",
     "userpairs(user INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY(user, key))",
     "INSERT INTO userpairs(user, key, value) SELECT user, key, value FROM userpairs WHERE true"
     " ON CONFLICT(user, key) DO UPDATE SET value = excluded.value;"
     "INSERT INTO userpairs(user, key, value) SELECT -1, key, min(value) FROM userpairs"
     " WHERE true GROUP BY key ON CONFLICT(user, key) DO UPDATE SET value = excluded.value;"
     "INSERT INTO userpairs(user, key, value) VALUES(-1, '', x'')"
     " ON CONFLICT(user, key) DO UPDATE SET value = excluded.value; DELETE FROM userpairs",
     "INSERT OR IGNORE INTO userpairs(user, key, value) SELECT user, key, value FROM {aside}"},
    // The file's identity: a mark made once, the count of its saves, which
    // every save and log restart moves on (so the row's page is in every
    // commit of them a log holds), and the count the file itself held when
    // its log was last started (-1 until then). Made last, so that every new
    // file keeps it on the same page. One set aside is not taken back: the
    // file takes a new identity.
    {"table", "fileid",
     "fileid(one INTEGER PRIMARY KEY CHECK(one = 1), mark BLOB NOT NULL,"
     " saves INTEGER NOT NULL, base INTEGER NOT NULL)",
     nullptr, nullptr},
};

const GameObject& kFileId = kGameObjects[std::size(kGameObjects) - 1];

// The statement SQLite keeps for an object of the game.
std::string OwnStatement(const GameObject& object) {
    return std::string(object.type == std::string("index") ? "CREATE INDEX " : "CREATE TABLE ") +
           object.statement;
}

// Makes whatever of the game's tables and index the file lacks.
std::string Schema() {
    std::string sql;
    for (const GameObject& object : kGameObjects)
        sql += std::string(object.type == std::string("index") ? "CREATE INDEX IF NOT EXISTS "
                                                               : "CREATE TABLE IF NOT EXISTS ") +
               object.statement + ";";
    return sql;
}

// What a log does to the file's identity when it is not the file's own.
const char* const kOtherIdentity = "the log carries another file's identity";
const char* const kLostIdentity = "the file's identity is missing";
const char* const kEarlierMoment = "the log is of an earlier moment of the file";
const char* const kLaterMoment = "the log was begun on a later moment of the file";

// What a file with a log lacks when its installation's row is not there.
const char* const kNoInstallation = "the game's installation is missing";

// What a file with a log lacks when the log has taken an installation's row
// away: a log of the file's own never does.
const char* const kLostInstallation = "an installation's row that the file holds is missing";

// The file alone is read into memory to see its installations; the game's
// file is far smaller, and a larger one is not judged so.
constexpr int64_t kMostReadAlone = int64_t(64) << 20;

// Another process's commit takes a few milliseconds; a lock held longer than
// this is a stuck peer, and the call fails rather than hanging the game.
constexpr int kBusyTimeoutMs = 2000;

// The log is copied into the file and started again once it holds this many
// pages (SQLite's own default): about 4 MB, a few hundred of the game's
// commits.
constexpr int kRestartFrames = 1000;
// The pause in the commits that the restart waits for.
constexpr std::chrono::milliseconds kRestartPause(250);
// Another process opening the file or committing holds a lock for a few
// milliseconds; one that has the file open holds its shared lock for good.
constexpr int kPeerOpenMs = 200;

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A new file is its user's alone (SQLite gives its log the same
// permissions); an existing one, or a link, keeps what it has.
void MakeOwnFile(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

// A free name beside path for a damaged file: "<path>.damaged", then
// "<path>.damaged-2" and so on; empty when all are taken.
std::string AsideName(const std::string& path) {
    const std::string base = path + ".damaged";
    if (!Exists(base)) return base;
    for (int i = 2; i < 1000; ++i) {
        const std::string name = base + "-" + std::to_string(i);
        if (!Exists(name)) return name;
    }
    return std::string();
}

// The ending that a log of path which is not its own gets, with its index:
// "<path>-wal.stray" and "<path>-shm.stray", then ".stray-2" and so on.
// Never a name that ends in "-wal": nothing takes it for a log again.
// Empty when all are taken.
std::string StrayEnding(const std::string& path) {
    for (int i = 1; i < 1000; ++i) {
        const std::string ending = i == 1 ? ".stray" : ".stray-" + std::to_string(i);
        if (!Exists(path + "-wal" + ending) && !Exists(path + "-shm" + ending)) return ending;
    }
    return std::string();
}

// Takes level (SQLite's SHARED or EXCLUSIVE) on a file that SQLite has
// opened and not yet read, through SQLite's own handle: its locks are the
// ones every other connection honours, those of this process too. A lock
// another connection holds is waited for up to waitMs.
bool LockFile(sqlite3_file* file, int level, int waitMs) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int rc = file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
        if (rc == SQLITE_OK && level != SQLITE_LOCK_SHARED) rc = file->pMethods->xLock(file, level);
        if (rc == SQLITE_OK) return true;
        file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= give) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The check's findings, one a line, made one line for the log; a few are
// enough to tell what is wrong.
std::string OneLine(std::string text) {
    constexpr size_t kMost = 200;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    if (text.size() > kMost) text = text.substr(0, kMost) + "...";
    return text;
}

bool IsDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// A header SQLite cannot read: a schema format number past the ones it
// knows comes back as a plain error with this text.
bool IsDamage(sqlite3* db) {
    const int rc = sqlite3_extended_errcode(db);
    return IsDamage(rc) ||
           (rc == SQLITE_ERROR && std::strcmp(sqlite3_errmsg(db), "unsupported file format") == 0);
}

// The data version of the file as the connection sees it: it moves when
// another connection commits. -1 when it cannot be read.
int64_t DataVersion(sqlite3* db) {
    Statement st(db, "PRAGMA data_version");
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : -1;
}

// Copies the log into the file when it holds frames (syncing both) and, once
// every frame is in the file, starts the log again with one commit of
// nothing new but the file's count of saves (and the count it starts on):
// the first frame after the start syncs the log's new header,
// which is then done here and not in a later commit. A reader in another
// process that still uses the log leaves it as it is. writeGate, when
// given, is held from the start of the write to its end.
void RestartLog(sqlite3* db, std::mutex* writeGate) {
    int frames = 0;
    int copied = 0;
    const int64_t before = DataVersion(db);
    if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) != SQLITE_OK ||
        copied < frames)
        return;
    std::unique_lock<std::mutex> gate;
    if (writeGate) gate = std::unique_lock<std::mutex>(*writeGate);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    // With no commit of another connection since before the copy, the file
    // holds every one: its count of saves is where the log now starts.
    const bool whole = before >= 0 && DataVersion(db) == before;
    int64_t version = 0;
    {
        Statement read(db, "PRAGMA user_version");
        if (read.Step() == SQLITE_ROW) version = read.ColumnInt(0);
    }
    // The header's page goes into the log too: a log brings its own file's
    // schema with it, and its identity is read where that file keeps it.
    const std::string same = "PRAGMA user_version = " + std::to_string(version);
    bool ok = sqlite3_exec(db, same.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        Statement mark(db,
                       "UPDATE fileid SET base = CASE WHEN ?1 THEN saves ELSE base END,"
                       " saves = saves + 1");
        ok = mark.Int(1, whole ? 1 : 0).Step() == SQLITE_DONE;
    }
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// A name as SQL text: in double quotes, each quote in it doubled.
std::string QuotedName(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A view's or an index's statement as SQLite keeps it ("CREATE VIEW ",
// "CREATE INDEX " or "CREATE UNIQUE INDEX ", then the name as it was
// written, quoted or not, and the rest) with the name replaced; empty when
// it is not of that form.
std::string WithName(const std::string& sql, const std::string& name) {
    for (const char* prefix : {"CREATE VIEW ", "CREATE INDEX ", "CREATE UNIQUE INDEX "}) {
        const size_t start = std::strlen(prefix);
        if (sql.compare(0, start, prefix) != 0 || sql.size() <= start) continue;
        size_t end = start;
        const char open = sql[start];
        if (open == '"' || open == '`' || open == '\'' || open == '[') {
            const char close = open == '[' ? ']' : open;
            for (end = start + 1; end < sql.size(); ++end) {
                if (sql[end] != close) continue;
                // A doubled quote is a quote within the name.
                if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                    ++end;
                    continue;
                }
                break;
            }
            if (end >= sql.size()) return std::string();
            ++end;
        } else {
            while (end < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_' ||
                    sql[end] == '$' || static_cast<unsigned char>(sql[end]) >= 0x80))
                ++end;
            if (end == start) return std::string();
        }
        return prefix + QuotedName(name) + sql.substr(end);
    }
    return std::string();
}

// What holds an object's name, as SQLite matches names (ASCII letters in
// either case): nothing, the game's own alone, or something else (another
// kind or another form; on the identity, a trigger or an index that is not
// the game's), which a damaged or hand-edited file may hold. For that, the
// object named so, its kind and what is wrong. *guarded: the game's table
// carries a trigger or a unique index of another's, which its probe judges.
// False when the schema cannot be read.
enum class ObjectShape { kNone, kOwn, kOther };

bool InspectObject(sqlite3* db, const GameObject& object, ObjectShape* shape, std::string* type,
                   std::string* name, std::string* why, bool* guarded) {
    *shape = ObjectShape::kNone;
    *guarded = false;
    type->clear();
    name->clear();
    why->clear();
    Statement st(db,
                 "SELECT type, name, sql FROM sqlite_master WHERE (name = ?1 COLLATE NOCASE AND"
                 " type IN ('table', 'view', 'index')) OR tbl_name = ?1 COLLATE NOCASE"
                 " ORDER BY name = ?1 COLLATE NOCASE DESC");
    st.Text(1, object.name);
    int rc;
    int rows = 0;
    std::string attached;
    while ((rc = st.Step()) == SQLITE_ROW) {
        if (++rows == 1) {
            *type = st.ColumnText(0);
            *name = st.ColumnText(1);
            if (*type == object.type && st.ColumnText(2) == OwnStatement(object)) {
                *shape = ObjectShape::kOwn;
            } else {
                *why = "'" + *name + "' is " + (*type == "index" ? "an " : "a ") + *type +
                       (*type == object.type ? " of another form" : "");
            }
            continue;
        }
        const std::string kind = st.ColumnText(0);
        const std::string other = st.ColumnText(1);
        // SQLite's own index for a key or a unique column, and the game's
        // index on the table, belong to it.
        if (kind == "index" && other.rfind("sqlite_autoindex_", 0) == 0 && st.ColumnIsNull(2)) continue;
        bool own = false;
        for (const GameObject& index : kGameObjects)
            own = own || (index.type == std::string("index") && other == index.name && kind == "index" &&
                          st.ColumnText(2) == OwnStatement(index));
        if (own) continue;
        if (!object.probe) {
            if (attached.empty()) attached = kind;
            continue;
        }
        // An index that allows every row refuses no save.
        bool unique = kind != "index";
        if (!unique) {
            Statement list(db, "SELECT \"unique\" FROM pragma_index_list(?1) WHERE name = ?2");
            const int found = list.Text(1, *name).Text(2, other).Step();
            if (found != SQLITE_ROW && found != SQLITE_DONE) return false;
            unique = found == SQLITE_ROW && list.ColumnInt(0) != 0;
        }
        *guarded = *guarded || unique;
    }
    if (rc != SQLITE_DONE) return false;
    if (rows > 0 && (*shape != ObjectShape::kOwn || !attached.empty())) {
        if (why->empty())
            why->assign("'" + *name + "' has " + (attached == "index" ? "an " : "a ") + attached);
        *shape = ObjectShape::kOther;
        *guarded = false;
    }
    return true;
}

// The game's own index, as it is, on table.
bool IsOwn(sqlite3* db, const GameObject& index, const std::string& table) {
    Statement st(db,
                 "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 AND tbl_name = ?2"
                 " COLLATE NOCASE AND sql = ?3");
    return st.Text(1, index.name).Text(2, table).Text(3, OwnStatement(index)).Step() == SQLITE_ROW;
}

// Held by a keeper while it works in SQLite. A process forked meanwhile
// would find SQLite's locks held by a thread it does not have, so a fork
// waits for the work to end (tests fork with a store open; the program
// itself only spawns other programs, which runs no fork handlers).
std::mutex& KeeperWork() {
    static std::mutex work;
    return work;
}

void WaitForKeepersAtFork() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { KeeperWork().lock(); }, [] { KeeperWork().unlock(); },
                       [] { KeeperWork().unlock(); });
    });
}

}  // namespace

// The thread that takes the disk's waits off the commits: after each commit
// it syncs the log, and starts it again once it has grown past
// kRestartFrames. Its own connection to the file is used on its thread
// only.
class PrefsStorage::Keeper {
public:
    explicit Keeper(std::mutex& writeGate) : mWriteGate(writeGate) {}
    ~Keeper() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        if (mThread.joinable()) mThread.join();
        if (mDb) sqlite3_close_v2(mDb);
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    bool Start(const std::string& path) {
        WaitForKeepersAtFork();
        mProcess = getpid();
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
        sqlite3_extended_result_codes(mDb, 1);
        sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
        // A read opens the connection's handle on the log, which the syncs use.
        if (sqlite3_exec(mDb, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; PRAGMA user_version",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        try {
            mThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // A commit has left frames pages in the log.
    void Committed(int frames) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mRequested;
            mFrames = frames;
        }
        mWake.notify_all();
    }

    void WaitForSync() {
        std::unique_lock<std::mutex> lock(mMutex);
        const uint64_t target = mRequested;
        mSynced.wait(lock, [&] { return mDone >= target; });
    }

    // False in a copy of the process made by fork, which has no thread.
    bool InThisProcess() const { return mProcess == getpid(); }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [&] { return mStop || mDone != mRequested; });
            // What was committed before the stop is still synced.
            if (mDone == mRequested) return;
            const uint64_t target = mRequested;
            const int frames = mFrames;
            lock.unlock();
            {
                std::lock_guard<std::mutex> work(KeeperWork());
                SyncLog();
            }
            lock.lock();
            // The restart holds the write lock over a sync: it waits for a
            // pause in the commits, so that the next one seldom meets it
            // (unless the log keeps growing to twice its size).
            if (frames >= kRestartFrames && !mStop &&
                (frames >= 2 * kRestartFrames ||
                 !mWake.wait_for(lock, kRestartPause, [&] { return mStop || mRequested != target; }))) {
                lock.unlock();
                {
                    std::lock_guard<std::mutex> work(KeeperWork());
                    RestartLog(mDb, &mWriteGate);
                }
                lock.lock();
            }
            mDone = target;
            mSynced.notify_all();
        }
    }

    // Syncs the log through this connection's own handle on it: a sync of
    // the file's data flushes every write made to it, by any process.
    void SyncLog() {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
            log->pMethods)
            log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    }

    std::mutex& mWriteGate;
    sqlite3* mDb = nullptr;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mSynced;
    uint64_t mRequested = 0;
    uint64_t mDone = 0;
    int mFrames = 0;
    bool mStop = false;
    pid_t mProcess = 0;
};

PrefsStorage::PrefsStorage() = default;

PrefsStorage::~PrefsStorage() {
    Close();
}

bool PrefsStorage::Fail(const char* what) {
    mError = std::string(what) + ": " + (mDb ? sqlite3_errmsg(mDb) : "no database");
    CheckTransaction();
    return false;
}

// Some failures (disk full, I/O errors, lock time-outs) make SQLite drop the
// open transaction; tell the owner, whose caches now run ahead of the file.
// The next write begins a new one.
void PrefsStorage::CheckTransaction() {
    if (mDb && mWriting && sqlite3_get_autocommit(mDb)) {
        mWriting = false;
        mRolledBack = true;
        LoadUsers();
    }
}

// Every write goes through here: the first one after a commit point takes
// the write lock (IMMEDIATE, so two writers never deadlock upgrading a read
// lock) and reads the user list again, which another process may have
// changed since.
bool PrefsStorage::BeginWrite(const char* what) {
    if (!mDb) return Fail(what);
    if (mReadOnly) {
        mError = std::string(what) + ": the file is read-only";
        return false;
    }
    if (mWriting) return true;
    bool begun;
    {
        std::lock_guard<std::mutex> gate(mWriteGate);
        begun = Exec("BEGIN IMMEDIATE");
    }
    if (!begun) {
        mError = std::string(what) + ": " + mError;
        return false;
    }
    // Every save moves the file's count on, in its own transaction: no
    // commit leaves the file's identity out of the log.
    if (!Exec("UPDATE fileid SET saves = saves + 1")) {
        mError = std::string(what) + ": " + mError;
        if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    mWriting = true;
    if (mInstallId >= 0 && !LoadUsers()) return Fail(what);
    return true;
}

bool PrefsStorage::TakeRolledBack() {
    const bool was = mRolledBack;
    mRolledBack = false;
    return was;
}

bool PrefsStorage::Exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    mError = std::string(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return false;
}

bool PrefsStorage::Open(const std::string& path) {
    Close();
    mError.clear();
    mMovedAside.clear();
    mLogSetAside.clear();
    mLogSetAsideWhy.clear();
    mSetAside.clear();
    mFileName.clear();
    if (OpenFile(path, LogUse::kIfOwn)) return true;
    if (!mDamaged) return false;
    if (mLogReplayed) {
        // The file's header says it keeps a log, but with the one beside it
        // the file is damaged, or holds nothing of the game's: a log of
        // another session (a copy put back after a kill), or of another
        // database. The file alone is as a checkpoint left it.
        std::string mixError = mError;
        if (mixError.rfind("open: ", 0) == 0) mixError.erase(0, 6);
        const bool noInstallation = mNoInstallation;
        const bool opened = OpenFile(path, LogUse::kNever);
        if (!mLogSetAside.empty()) mLogSetAsideWhy = "the two together fail the check: " + mixError;
        if (opened) return true;
        // Another process on the file uses the log. With the game's tables
        // and no installation yet, it is a copy that has just made the file
        // (which writes its installation next): the log is the file's own.
        if (noInstallation && mPeerOnFile) {
            if (OpenFile(path, LogUse::kInUse)) return true;
            mDamaged = false;
        }
        if (!mDamaged) {
            // Another process on the file uses the log, say: nothing is
            // moved from under it.
            if (mError.rfind("open: ", 0) == 0) mError.erase(0, 6);
            mError = "open: " + mixError + "; " + mError;
            return false;
        }
    }
    // A damaged file is kept for whoever wants to look at it, never mended
    // in place; its journal or log goes with it, as it belongs to that file.
    // The names are those SQLite gives the file: through a link, the file
    // it leads to moves, and the link leads to the new one.
    const std::string damagedError = mError;
    const std::string file = mFileName.empty() ? path : mFileName;
    const std::string aside = AsideName(file);
    if (aside.empty() || std::rename(file.c_str(), aside.c_str()) != 0) {
        mError = damagedError + " (it cannot be moved aside)";
        return false;
    }
    for (const char* beside : {"-journal", "-wal", "-shm"}) {
        const std::string name = file + beside;
        if (Exists(name)) std::rename(name.c_str(), (aside + beside).c_str());
    }
    mMovedAside = aside;
    MakeOwnFile(file);
    if (OpenFile(path, LogUse::kIfOwn)) return true;
    mError = "new file: " + mError;
    return false;
}

bool PrefsStorage::OpenFile(const std::string& path, LogUse logUse) {
    mDamaged = false;
    mLogReplayed = false;
    mNoInstallation = false;
    mPeerOnFile = false;
    mInstallsAlone.clear();
    mIdAlone = FileId();
    MakeOwnFile(path);
    // SQLite opens a file it may not write read-only by itself.
    int rc = sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        mError = std::string("open: ") + (mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc));
        Close();
        return false;
    }
    // SQLite resolves links (each one, relative ones from where they lie)
    // and keeps the log beside the file they lead to: every name beside the
    // file is made from this one.
    const char* name = sqlite3_db_filename(mDb, "main");
    mFileName = name && *name ? name : path;
    sqlite3_extended_result_codes(mDb, 1);
    sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
    if (!SetStrayLogAside(logUse == LogUse::kNever)) {
        mError = "open: " + mError;
        Close();
        return false;
    }
    // Until the file has passed its check, a close leaves the log as it is:
    // the last one on the file would copy it in, damage and all.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    mReadOnly = sqlite3_db_readonly(mDb, "main") == 1;
    // Full syncs until the log is in use (and for good with a rollback
    // journal). The read takes the header and the schema: a file that is no
    // database, or one SQLite cannot read, fails here.
    if (!Exec("PRAGMA synchronous=FULL; SELECT count(*) FROM sqlite_master;")) {
        mDamaged = !mReadOnly && IsDamage(mDb);
        mError = "open: " + mError;
        Close();
        return false;
    }
    {
        // The file is small: a full check on open finds damage before a
        // write could build on it, an index that disagrees with its table
        // too (which a log of another session leaves).
        Statement check(mDb, "PRAGMA integrity_check");
        rc = check.Step();
        if (rc != SQLITE_ROW || check.ColumnText(0) != "ok") {
            mDamaged = !mReadOnly && (rc == SQLITE_ROW || IsDamage(rc));
            mError = std::string("open: ") + (rc == SQLITE_ROW
                                                  ? "damaged file (" + OneLine(check.ColumnText(0)) + ")"
                                                  : sqlite3_errmsg(mDb));
            check.Finish();
            Close();
            return false;
        }
    }
    if (mLogReplayed && logUse == LogUse::kIfOwn && !mReadOnly) {
        // Judged before anything is written, as the check is.
        std::string missing;
        if (!FindWhatTheGameLacks(&missing) || !missing.empty()) {
            mDamaged = missing.empty() ? IsDamage(mDb) : true;
            mNoInstallation = missing == kNoInstallation;
            mError = "open: " + (missing.empty() ? std::string(sqlite3_errmsg(mDb)) : missing);
            Close();
            return false;
        }
    }
    // A file this process may write that turns read-only once its header is
    // read asks for a newer writer than SQLite: every write would fail.
    if (!mReadOnly && sqlite3_db_readonly(mDb, "main") == 1) {
        mDamaged = true;
        mError = "open: its header allows no writing";
        Close();
        return false;
    }
    if (!mReadOnly && !UseLog()) {
        mDamaged = IsDamage(mDb);
        mError = "open: " + mError;
        Close();
        return false;
    }
    if (!mReadOnly && (!SetDamagedObjectsAside() || !Exec(Schema().c_str()) || !MakeFileId())) {
        mDamaged = !mReadOnly && IsDamage(mDb);
        mError = "open: " + mError;
        Close();
        return false;
    }
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (mLogged) {
        // What a killed session left in the log goes into the file now, and
        // the log starts afresh with its header synced: the session's first
        // commit in play only appends.
        RestartLog(mDb, nullptr);
        mKeeper = std::make_unique<Keeper>(mWriteGate);
        if (!mKeeper->Start(mFileName)) {
            // Without the keeper, commits copy the log into the file
            // themselves once it has grown, and wait for the disk then.
            mKeeper.reset();
            sqlite3_wal_autocheckpoint(mDb, kRestartFrames);
        }
    }
    return true;
}

// SQLite replays any log beside a file whose checksums hold, and nothing in
// a log ties it to its file. It can be the file's own only while the file's
// header says it keeps one: SQLite writes that into the header before the
// log is made, and takes the log away before it writes it out, each under
// the file's exclusive lock. So the header is read under the shared lock,
// which no switch can happen under, and a log beside a file at rest (a copy
// put back, another home's log) is set aside with its index before SQLite
// reads the file. alone: the log is set aside whatever the header says,
// under the exclusive lock, which no other process on the file lets this
// one have. The log looked at is the one SQLite would read: beside the
// file a link leads to, not beside the link.
bool PrefsStorage::SetStrayLogAside(bool alone) {
    const std::string log = mFileName + "-wal";
    if (!Exists(log)) return true;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        mError = "the file cannot be read";
        return false;
    }
    if (!(alone ? LockFile(file, SQLITE_LOCK_EXCLUSIVE, kPeerOpenMs)
                : LockFile(file, SQLITE_LOCK_SHARED, kBusyTimeoutMs))) {
        mPeerOnFile = alone;
        mError = alone ? "another process has the file open" : "database is locked";
        return false;
    }
    unsigned char header[100] = {};
    // A short read fills with zeros: an empty file keeps no log either.
    const int rc = file->pMethods->xRead(file, header, sizeof header, 0);
    const bool keepsLog = (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) &&
                          std::memcmp(header, "SQLite format 3", 16) == 0 && header[19] == 2;
    bool ok = true;
    if (!Exists(log)) {
        // Another process took it away meanwhile.
    } else if (keepsLog && !alone) {
        mLogReplayed = true;
        // What the file alone holds, read under the same lock: the log is
        // then judged by what it would take away, and by the identity it
        // carries.
        ReadFileAlone(file, &mInstallsAlone, &mIdAlone);
    } else {
        const std::string ending = StrayEnding(mFileName);
        if (ending.empty() || std::rename(log.c_str(), (log + ending).c_str()) != 0) {
            // Gone meanwhile: another process opening the file set it aside.
            if (Exists(log)) {
                mError = "the log beside it is not its own and cannot be set aside";
                ok = false;
            }
        } else {
            const std::string index = mFileName + "-shm";
            if (Exists(index)) std::rename(index.c_str(), (index + ending).c_str());
            mLogSetAside = log + ending;
            if (!alone) mLogSetAsideWhy = "its header says it keeps no log";
        }
    }
    file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
    return ok;
}

// Every session of the game builds the tables before it writes, and the
// installation's row in its first commit; a log of the file's own never
// takes them away, nor an installation's row that the file alone holds. A
// file with a log that lacks one of them (the log of a database that is not
// the game's, or of another installation's home, in place of the file's
// own) would bring back nothing of the file's, and have the tables or the
// row built anew over it. A log that takes nothing of these away still
// shows whose it is by the file's identity, which every commit carries
// (JudgeIdentity). *missing tells what is missing or wrong; empty when
// nothing is.
bool PrefsStorage::FindWhatTheGameLacks(std::string* missing) {
    missing->clear();
    // A game table of another kind (a view, other columns) is damage of the
    // file's own, set aside with its rows once the file is open: the log
    // that holds it is the file's, with the saves it carries.
    bool otherKind = false;
    for (const GameObject& object : kGameObjects) {
        if (object.type != std::string("table") || &object == &kFileId) continue;
        ObjectShape shape;
        std::string type, name, why;
        bool guarded = false;
        if (!InspectObject(mDb, object, &shape, &type, &name, &why, &guarded)) return false;
        if (shape == ObjectShape::kNone || type == "index") {
            *missing = std::string("the game's table '") + object.name + "' is missing";
            return true;
        }
        otherKind = otherKind || shape == ObjectShape::kOther;
    }
    if (otherKind) return true;
    for (const auto& [id, key] : mInstallsAlone) {
        Statement row(mDb, "SELECT 1 FROM install WHERE id = ?1 AND key = ?2");
        const int rc = row.Int(1, id).Text(2, key).Step();
        if (rc == SQLITE_DONE) {
            *missing = kLostInstallation;
            return true;
        }
        if (rc != SQLITE_ROW) return false;
    }
    {
        Statement st(mDb, "SELECT 1 FROM install LIMIT 1");
        const int rc = st.Step();
        if (rc == SQLITE_DONE) {
            *missing = kNoInstallation;
            return true;
        }
        if (rc != SQLITE_ROW) return false;
    }
    FileId mixed;
    if (!ReadFileId(mDb, &mixed)) return false;
    const char* wrong = JudgeIdentity(mIdAlone, mixed);
    if (!wrong && JudgeLogStart(mIdAlone, mixed)) {
        // Another process on the file may have copied the log in and started
        // it again since the file was read: the file as it lies now says.
        sqlite3_file* file = nullptr;
        FileId now;
        if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
            file->pMethods)
            ReadFileAlone(file, nullptr, &now);
        wrong = JudgeLogStart(now, mixed);
    }
    if (wrong) *missing = wrong;
    return true;
}

// The file as it lies, without its log (the header's mark of a log is
// cleared in a copy read into memory): its installation rows (id, key),
// when rows is given, and its identity. Neither is known when the file
// cannot be read so: it holds no table of them, say, or is larger than
// the game's file ever grows.
void PrefsStorage::ReadFileAlone(sqlite3_file* file, std::vector<std::pair<int64_t, std::string>>* rows,
                                 FileId* id) {
    if (rows) rows->clear();
    *id = FileId();
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < 100 || size > kMostReadAlone) return;
    std::string image(size_t(size), '\0');
    if (file->pMethods->xRead(file, image.data(), int(size), 0) != SQLITE_OK) return;
    image[18] = image[19] = 1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_deserialize(db, "main", reinterpret_cast<unsigned char*>(image.data()),
                            sqlite3_int64(image.size()), sqlite3_int64(image.size()),
                            SQLITE_DESERIALIZE_READONLY) == SQLITE_OK) {
        if (rows) {
            Statement st(db, "SELECT id, key FROM install");
            int rc;
            while ((rc = st.Step()) == SQLITE_ROW) rows->emplace_back(st.ColumnInt(0), st.ColumnText(1));
            if (rc != SQLITE_DONE) rows->clear();
        }
        if (!ReadFileId(db, id)) *id = FileId();
    }
    sqlite3_close(db);
}

// Anything but the game's own table or index under one of their names
// makes every save fail, or the table never made (a view, a table of
// another form or without its key; on the identity, anything of another's;
// an index that is not the game's under its index's name), and so does a
// trigger or a unique index of another's that refuses the game's writes
// (its probe, tried and undone): what held the name is kept under another
// (a table with its rows, triggers and indexes; a view or an index made
// again from its statement), the game's object made in its place and the
// rows of it that fit taken back, all under the write lock in one
// transaction, before the open writes anything. The next free name is
// taken, so that nothing kept before is overwritten. The game's own index
// on a table set aside is made again on the new one.
bool PrefsStorage::SetDamagedObjectsAside() {
    ObjectShape shape;
    std::string type, name, why;
    bool guarded = false;
    bool damaged = false;
    bool anyGuarded = false;
    for (const GameObject& object : kGameObjects) {
        if (!InspectObject(mDb, object, &shape, &type, &name, &why, &guarded)) {
            mError = sqlite3_errmsg(mDb);
            return false;
        }
        damaged = damaged || shape == ObjectShape::kOther;
        anyGuarded = anyGuarded || guarded;
    }
    if (!damaged && !anyGuarded) return true;
    auto fail = [&](const std::string& error) {
        mError = "set the damaged tables aside: " + error;
        if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // A file that only may refuse a save is tried when no other process
    // holds it: it opens as it is meanwhile.
    if (!Exec("BEGIN IMMEDIATE")) return damaged ? fail(mError) : true;
    // Each probe is undone; what refused one, and why. Another process may
    // have mended any of it meanwhile: each is looked at again under the
    // lock, after those before it have moved.
    std::vector<std::string> refused(std::size(kGameObjects));
    for (size_t i = 0; i < std::size(kGameObjects); ++i) {
        const GameObject& object = kGameObjects[i];
        if (!InspectObject(mDb, object, &shape, &type, &name, &why, &guarded))
            return fail(sqlite3_errmsg(mDb));
        if (!guarded) continue;
        if (!Exec("SAVEPOINT probe")) return fail(mError);
        if (!Exec(object.probe)) refused[i] = "'" + name + "' refuses a save (" + mError + ")";
        // A trigger may have ended the whole transaction.
        if (sqlite3_get_autocommit(mDb) ? !Exec("BEGIN IMMEDIATE")
                                        : !Exec("ROLLBACK TO probe; RELEASE probe"))
            return fail(mError);
    }
    std::vector<SetAsideObject> kept;
    std::vector<const GameObject*> keptFrom;
    for (size_t i = 0; i < std::size(kGameObjects); ++i) {
        const GameObject& object = kGameObjects[i];
        if (!InspectObject(mDb, object, &shape, &type, &name, &why, &guarded))
            return fail(sqlite3_errmsg(mDb));
        if (shape != ObjectShape::kOther && !(guarded && !refused[i].empty())) continue;
        if (shape != ObjectShape::kOther) why = refused[i];
        std::string aside;
        for (int n = 1; n < 1000 && aside.empty(); ++n) {
            const std::string candidate =
                object.name + std::string("_damaged") + (n == 1 ? std::string() : "_" + std::to_string(n));
            Statement taken(mDb, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
            const int rc = taken.Text(1, candidate).Step();
            if (rc == SQLITE_DONE) aside = candidate;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(sqlite3_errmsg(mDb));
        }
        if (aside.empty()) return fail("every name for '" + name + "' is taken");
        bool moved = false;
        if (type == "table") {
            for (const GameObject& index : kGameObjects) {
                if (index.type != std::string("index") || !IsOwn(mDb, index, name)) continue;
                if (!Exec(("DROP INDEX " + QuotedName(index.name)).c_str())) return fail(mError);
            }
            // The old way of renaming moves the table with its triggers and
            // indexes and reads nothing else of the schema, which a hand edit
            // may have left so that the new way would refuse.
            Exec("PRAGMA legacy_alter_table = ON");
            moved = Exec(("ALTER TABLE " + QuotedName(name) + " RENAME TO " + QuotedName(aside)).c_str());
            const std::string error = mError;
            Exec("PRAGMA legacy_alter_table = OFF");
            mError = error;
        } else {
            std::string sql;
            {
                Statement st(mDb, "SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2");
                if (st.Text(1, type).Text(2, name).Step() == SQLITE_ROW)
                    sql = WithName(st.ColumnText(0), aside);
            }
            if (sql.empty()) return fail("the statement of '" + name + "' cannot be read");
            moved =
                Exec(("DROP " + std::string(type == "view" ? "VIEW " : "INDEX ") + QuotedName(name)).c_str());
            if (moved) {
                // Its one statement alone: what an edit wrote after it in the
                // file's schema is not run.
                Statement made(mDb, sql.c_str());
                moved = made.Step() == SQLITE_DONE;
                if (!moved) mError = sqlite3_errmsg(mDb);
            }
        }
        if (!moved) return fail(mError);
        kept.push_back({object.name, object.type, why, aside, -1, &object == &kFileId});
        keptFrom.push_back(type == "index" ? nullptr : &object);
    }
    if (!Exec(Schema().c_str())) return fail(mError);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!keptFrom[i] || !keptFrom[i]->copy) continue;
        std::string copy = keptFrom[i]->copy;
        copy.replace(copy.find("{aside}"), 7, QuotedName(kept[i].aside));
        // What lacks a column the table needs gives nothing back; the
        // statement alone is undone.
        kept[i].taken = Exec(copy.c_str()) ? sqlite3_changes(mDb) : 0;
        if (sqlite3_get_autocommit(mDb)) return fail(mError);
    }
    if (!Exec("COMMIT")) return fail(mError);
    mSetAside.insert(mSetAside.end(), kept.begin(), kept.end());
    return true;
}

// A file without the table (one written before files had it) holds none,
// nor does one that holds something else under its name.
bool PrefsStorage::ReadFileId(sqlite3* db, FileId* id) {
    *id = FileId();
    ObjectShape shape;
    std::string type, name, why;
    bool guarded = false;
    if (!InspectObject(db, kFileId, &shape, &type, &name, &why, &guarded)) return false;
    int rc = SQLITE_DONE;
    if (shape == ObjectShape::kOwn) {
        Statement row(db, "SELECT mark, saves, base FROM fileid WHERE one = 1");
        rc = row.Step();
        if (rc == SQLITE_ROW) {
            id->has = true;
            id->mark = row.ColumnBlob(0);
            id->saves = row.ColumnInt(1);
            id->base = row.ColumnInt(2);
            rc = SQLITE_DONE;
        }
    }
    id->known = rc == SQLITE_DONE;
    return id->known;
}

// A log of the file's own carries the file's identity (the file never loses
// it), and a count of saves no smaller than the file's: every commit moves
// it on, and the file holds only what was copied from its log. A file
// without one (written by an older program) cannot tell its own log so. A
// log of an older program carries none: beside a file that has one, it
// leaves the file's as it is, unless it brings back a schema without it
// (another home's does, from the start of its log). Null when the log is
// not shown to be another's.
const char* PrefsStorage::JudgeIdentity(const FileId& alone, const FileId& mixed) {
    if (!alone.known || !alone.has) return nullptr;
    if (!mixed.has) return kLostIdentity;
    if (mixed.mark != alone.mark) return kOtherIdentity;
    if (mixed.saves < alone.saves) return kEarlierMoment;
    return nullptr;
}

// The count a log was started on is one the file itself held: a file older
// than its log's start (a copy of it put back beside a later log) is not
// that log's. A log started on a file with the identity is not the log of
// a file alone without it.
const char* PrefsStorage::JudgeLogStart(const FileId& alone, const FileId& mixed) {
    if (!alone.known || !mixed.has) return nullptr;
    if (!alone.has) return mixed.base >= 0 ? kOtherIdentity : nullptr;
    if (mixed.mark != alone.mark) return kOtherIdentity;
    return mixed.base > alone.saves ? kLaterMoment : nullptr;
}

// A file without an identity (a new one, or one written before files had
// one) takes one now, under the write lock, unless another process gave it
// one meanwhile. The mark is drawn from the system's randomness for each
// file, never from a generator a forked process would share.
bool PrefsStorage::MakeFileId() {
    {
        Statement has(mDb, "SELECT 1 FROM fileid");
        const int rc = has.Step();
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
            mError = sqlite3_errmsg(mDb);
            return false;
        }
    }
    std::vector<uint8_t> mark(16);
    try {
        std::random_device random;
        for (size_t i = 0; i < mark.size(); i += 4) {
            const uint32_t bits = random();
            std::memcpy(&mark[i], &bits, 4);
        }
    } catch (const std::exception&) {
        // No source of randomness: the time and the process tell files apart
        // well enough.
        const uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        const uint64_t process = uint64_t(getpid());
        std::memcpy(&mark[0], &now, 8);
        std::memcpy(&mark[8], &process, 8);
    }
    if (!Exec("BEGIN IMMEDIATE")) return false;
    Statement add(mDb, "INSERT OR IGNORE INTO fileid(one, mark, saves, base) VALUES(1, ?1, 0, -1)");
    const bool added = add.Blob(1, mark).Step() == SQLITE_DONE;
    if (!added) mError = sqlite3_errmsg(mDb);
    add.Finish();
    if (added && Exec("COMMIT")) return true;
    if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// The write-ahead log, when the file system can keep one (it needs shared
// memory between processes). Another process with the file open in a
// rollback-journal mode holds the switch off up to the busy time-out.
bool PrefsStorage::UseLog() {
    Statement mode(mDb, "PRAGMA journal_mode=WAL");
    if (mode.Step() != SQLITE_ROW) {
        mError = sqlite3_errmsg(mDb);
        return false;
    }
    mLogged = mode.ColumnText(0) == "wal";
    mode.Finish();
    if (!mLogged) return true;
    // A commit writes the log without a sync; the keeper syncs it, and it
    // alone copies it into the file (no checkpoint in a commit).
    if (!Exec("PRAGMA synchronous=NORMAL")) return false;
    sqlite3_wal_hook(mDb, &PrefsStorage::OnLogWritten, this);
    return true;
}

int PrefsStorage::OnLogWritten(void* self, sqlite3*, const char*, int frames) {
    auto* storage = static_cast<PrefsStorage*>(self);
    if (storage->mKeeper) storage->mKeeper->Committed(frames);
    return SQLITE_OK;
}

void PrefsStorage::WaitForSync() {
    if (mKeeper) mKeeper->WaitForSync();
}

void PrefsStorage::Close() {
    if (!mDb) return;
    // Anything not committed is dropped, as after a crash.
    if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    // The keeper syncs what was committed, then goes. A copy of the process
    // made by fork has the keeper but not its thread: left alone there.
    if (mKeeper && !mKeeper->InThisProcess()) static_cast<void>(mKeeper.release());
    mKeeper.reset();
    if (mLogged) {
        // The last one on the file copies the log into it and takes the log
        // away: the file at rest has a rollback journal, which every reader
        // expects (one that may not write could not use the log's index).
        // With another process still on the file, the log stays.
        sqlite3_busy_timeout(mDb, 0);
        sqlite3_exec(mDb, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(mDb);
    mDb = nullptr;
    mLogged = false;
    mInstallId = -1;
    mUserIds.clear();
    mDataVersion = -1;
    mWriting = false;
    mReadOnly = false;
}

bool PrefsStorage::ReadMetaGlobal(const std::string& key, std::vector<uint8_t>* value, bool* found) {
    *found = false;
    if (!mDb) return Fail("read");
    Statement st(mDb, "SELECT value FROM metaglobals WHERE key = ?1");
    const int rc = st.Text(1, key).Step();
    if (rc == SQLITE_ROW) {
        *value = st.ColumnBlob(0);
        *found = true;
        return true;
    }
    return rc == SQLITE_DONE ? true : Fail("read");
}

bool PrefsStorage::WriteMetaGlobal(const std::string& key, const std::vector<uint8_t>& value) {
    if (!BeginWrite("write")) return false;
    Statement st(mDb,
                 "INSERT INTO metaglobals(key, value) VALUES(?1, ?2)"
                 " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    return st.Text(1, key).Blob(2, value).Step() == SQLITE_DONE ? true : Fail("write");
}

bool PrefsStorage::FindInstall(const std::string& installKey, bool* found) {
    *found = false;
    Statement st(mDb, "SELECT id FROM install WHERE key = ?1");
    const int rc = st.Text(1, installKey).Step();
    if (rc == SQLITE_ROW) {
        mInstallId = st.ColumnInt(0);
        *found = true;
        return true;
    }
    return rc == SQLITE_DONE;
}

bool PrefsStorage::ReadInstallations(std::vector<Installation>* installations) {
    installations->clear();
    if (!mDb) return Fail("read installations");
    Statement st(mDb,
                 "SELECT key, (SELECT count(*) FROM users WHERE users.install = install.id) FROM install"
                 " ORDER BY id");
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) installations->push_back({st.ColumnText(0), int(st.ColumnInt(1))});
    return rc == SQLITE_DONE ? true : Fail("read installations");
}

bool PrefsStorage::SelectInstall(const std::string& installKey, bool* added) {
    *added = false;
    if (!mDb) return Fail("select installation");
    bool found = false;
    if (!FindInstall(installKey, &found)) {
        // A read-only file made by an older program may lack the tables:
        // it holds nothing for this installation.
        if (mReadOnly) return true;
        return Fail("select installation");
    }
    if (found) return LoadUsers() ? true : Fail("load users");
    if (mReadOnly) return true;
    // Under the write lock, in case another process added it meanwhile.
    if (!BeginWrite("add installation")) return false;
    if (!FindInstall(installKey, &found)) return Fail("add installation");
    if (found) return LoadUsers() ? true : Fail("load users");
    Statement st(mDb, "INSERT INTO install(key) VALUES(?1)");
    if (st.Text(1, installKey).Step() != SQLITE_DONE) return Fail("add installation");
    mInstallId = sqlite3_last_insert_rowid(mDb);
    mUserIds.clear();
    *added = true;
    return true;
}

bool PrefsStorage::LoadUsers() {
    mUserIds.clear();
    if (mInstallId < 0) return true;
    // The version first: a commit between the two reads only makes the
    // next Refresh read the list once more.
    if (!ReadDataVersion(&mDataVersion)) return false;
    Statement st(mDb, "SELECT id FROM users WHERE install = ?1 ORDER BY id");
    st.Int(1, mInstallId);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) mUserIds.push_back(st.ColumnInt(0));
    return rc == SQLITE_DONE;
}

bool PrefsStorage::ReadPair(int user, const std::string& key, std::vector<uint8_t>* value, bool* found) {
    *found = false;
    if (!mDb || mInstallId < 0) return Fail("read");
    if (user >= UserCount() || user < -1) return true;
    Statement st(mDb, user < 0 ? "SELECT value FROM globals WHERE install = ?1 AND key = ?2"
                               : "SELECT value FROM userpairs WHERE user = ?1 AND key = ?2");
    const int rc = st.Int(1, user < 0 ? mInstallId : mUserIds[size_t(user)]).Text(2, key).Step();
    if (rc == SQLITE_ROW) {
        *value = st.ColumnBlob(0);
        *found = true;
        return true;
    }
    return rc == SQLITE_DONE ? true : Fail("read");
}

int64_t PrefsStorage::UserRow(int n) const {
    return n >= 0 && n < UserCount() ? mUserIds[size_t(n)] : -1;
}

int PrefsStorage::UserOfRow(int64_t row) const {
    if (row < 0) return -1;
    const auto at = std::find(mUserIds.begin(), mUserIds.end(), row);
    return at == mUserIds.end() ? -1 : int(at - mUserIds.begin());
}

bool PrefsStorage::WritePair(int user, const std::string& key, const std::vector<uint8_t>& value) {
    if (!mDb || mInstallId < 0 || user < -1) return Fail("write");
    // The user the caller chose, by its row: the write lock reads the list
    // again, and another process may have moved it or removed it.
    const int64_t seen = UserRow(user);
    const bool began = !mWriting;
    if (!BeginWrite("write")) return false;
    if (seen >= 0) {
        user = UserOfRow(seen);
        if (user < 0) {
            // Nothing is written in the transaction just begun: it ends at
            // once, so that the lock is not held.
            if (began) Commit();
            mError = "write: the user was removed by another process";
            return false;
        }
    } else if (user >= 0 && !EnsureUser(user)) {
        return false;
    }
    Statement st(mDb, user < 0 ? "INSERT INTO globals(install, key, value) VALUES(?1, ?2, ?3)"
                                 " ON CONFLICT(install, key) DO UPDATE SET value = excluded.value"
                               : "INSERT INTO userpairs(user, key, value) VALUES(?1, ?2, ?3)"
                                 " ON CONFLICT(user, key) DO UPDATE SET value = excluded.value");
    const int rc =
        st.Int(1, user < 0 ? mInstallId : mUserIds[size_t(user)]).Text(2, key).Blob(3, value).Step();
    return rc == SQLITE_DONE ? true : Fail("write");
}

bool PrefsStorage::EnsureUser(int n) {
    if (!mDb || mInstallId < 0) return Fail("add user");
    if (UserCount() > n) return true;
    if (!BeginWrite("add user")) return false;
    while (UserCount() <= n) {
        Statement st(mDb, "INSERT INTO users(install) VALUES(?1)");
        if (st.Int(1, mInstallId).Step() != SQLITE_DONE) return Fail("add user");
        mUserIds.push_back(sqlite3_last_insert_rowid(mDb));
    }
    return true;
}

bool PrefsStorage::AddUser(int* n) {
    *n = -1;
    if (!mDb || mInstallId < 0) return Fail("add user");
    // The write lock first: it reads the list again, with the users other
    // processes added since.
    if (!BeginWrite("add user")) return false;
    Statement st(mDb, "INSERT INTO users(install) VALUES(?1)");
    if (st.Int(1, mInstallId).Step() != SQLITE_DONE) return Fail("add user");
    mUserIds.push_back(sqlite3_last_insert_rowid(mDb));
    *n = UserCount() - 1;
    return true;
}

bool PrefsStorage::RemoveUser(int n) {
    if (!mDb || mInstallId < 0) return Fail("remove user");
    if (n < 0 || n >= UserCount()) return true;
    // The user the caller chose, by its row: the write lock reads the list
    // again, and another process may have moved it or removed it.
    const int64_t id = mUserIds[size_t(n)];
    if (!BeginWrite("remove user")) return false;
    const auto at = std::find(mUserIds.begin(), mUserIds.end(), id);
    if (at == mUserIds.end()) return true;
    // The user and its pairs go together or not at all: a refused removal
    // leaves no user without its values for the next commit.
    if (!Exec("SAVEPOINT remove_user")) return Fail("remove user");
    std::string error;
    {
        Statement pairs(mDb, "DELETE FROM userpairs WHERE user = ?1");
        Statement row(mDb, "DELETE FROM users WHERE id = ?1");
        if (pairs.Int(1, id).Step() != SQLITE_DONE || row.Int(1, id).Step() != SQLITE_DONE)
            error = std::string("remove user: ") + sqlite3_errmsg(mDb);
    }
    if (!error.empty()) {
        if (!sqlite3_get_autocommit(mDb)) Exec("ROLLBACK TO remove_user; RELEASE remove_user");
        CheckTransaction();
        mError = error;
        return false;
    }
    if (!Exec("RELEASE remove_user")) return Fail("remove user");
    mUserIds.erase(at);
    return true;
}

bool PrefsStorage::Refresh(bool* changed) {
    *changed = false;
    if (!mDb || mWriting || mInstallId < 0) return true;
    int64_t version = -1;
    if (!ReadDataVersion(&version)) return Fail("read");
    if (version == mDataVersion) return true;
    if (!LoadUsers()) return Fail("load users");
    *changed = true;
    return true;
}

// data_version moves whenever another connection commits to the file (and
// never for this connection's own commits).
bool PrefsStorage::ReadDataVersion(int64_t* version) {
    Statement st(mDb, "PRAGMA data_version");
    if (st.Step() != SQLITE_ROW) return false;
    *version = st.ColumnInt(0);
    return true;
}

bool PrefsStorage::Commit() {
    if (!mDb) return Fail("commit");
    if (!mWriting) return true;  // nothing written since the last one
    if (!Exec("COMMIT")) {
        mError = "commit: " + mError;
        CheckTransaction();
        return false;
    }
    mWriting = false;
    return true;
}

}  // namespace VO50
