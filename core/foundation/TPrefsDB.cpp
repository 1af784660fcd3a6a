#include "core/foundation/TPrefsDB.h"

#include "core/foundation/FileNames.h"
#include "core/foundation/TFile.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "core/foundation/Log.h"
#include "core/foundation/PrefsStorage.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"

namespace VO50 {

namespace {

// An installation key is a short text; a bigger "install.txt" is cut here.
constexpr long kMaxInstallText = 4096;

std::string Bytes(const str& s) {
    return std::string(s.CStr(), size_t(s.ByteLength()));
}

// The key of the installation that the file as shipped (an empty
// install.txt) makes in a home without one, kept as it is.
constexpr char kUnknownKey[] = "unknown";

// The key install.txt names: its text without the blanks an editor adds or
// a file is saved with around it (spaces, tabs, line ends, a byte-order
// mark); empty when it holds nothing else.
std::string KeyText(const std::string& text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t begin = 0;
    size_t end = text.size();
    for (;;) {
        if (end - begin >= 3 && text.compare(begin, 3, "\xEF\xBB\xBF") == 0)
            begin += 3;
        else if (begin < end && blank(text[begin]))
            ++begin;
        else
            break;
    }
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

TPrefsDB::TPrefsDB(bool autoCommit) : mAutoCommit(autoCommit) {
    Construct();
}

TPrefsDB::TPrefsDB(bool autoCommit, const str& folder) : mAutoCommit(autoCommit), mFolder(folder) {
    Construct();
}

void TPrefsDB::Construct() {
    mKeyText = GetSetting(SettingKeys::kEncryptionKey, str());
    mEncryptor.SetKey(mKeyText);
    if (mKeyText.IsEmpty()) WriteLog("ERROR: No encryption key set before TPrefsDB construction!");

    mStorage = std::make_unique<PrefsStorage>();
    OpenStorage(false);
    mCurrentUserKey = "curuser";
    mCurrentUser = -2;
}

// Opens the file and selects this installation's row; the storage stays
// closed when that fails. quiet leaves the failure unlogged (a retry).
bool TPrefsDB::OpenStorage(bool quiet) {
    const str path = ResolvePrefsPath();
    const bool opened = mStorage->Open(path.CStr());
    // The log lies beside the file SQLite opens, which a link leads to.
    if (!mStorage->LogSetAside().empty())
        WriteLog(
            str::Format("TPrefsDB: %s-wal is not the log of %s (%s); it is kept as %s and the file is "
                        "opened without it",
                        mStorage->FileName().c_str(), path.CStr(), mStorage->LogSetAsideWhy().c_str(),
                        mStorage->LogSetAside().c_str()));
    for (const PrefsStorage::SetAsideObject& kept : mStorage->SetAside()) {
        const str why = PrintableText(kept.why.c_str(), 200);
        if (kept.identity) {
            WriteLog(str::Format(
                "TPrefsDB: the identity in %s is damaged (%s); it is kept in the file as '%s' and a new one "
                "is made",
                path.CStr(), why.CStr(), kept.aside.c_str()));
            continue;
        }
        const str taken = kept.taken >= 0 ? str::Format(", with %d rows taken from it", kept.taken) : str();
        WriteLog(str::Format(
            "TPrefsDB: the %s '%s' in %s is damaged (%s); it is kept in the file as '%s' and a new one is "
            "made%s",
            kept.kind.c_str(), kept.name.c_str(), path.CStr(), why.CStr(), kept.aside.c_str(), taken.CStr()));
    }
    if (!opened) {
        if (!quiet)
            WriteLog(
                str::Format("TPrefsDB: cannot open %s (%s)", path.CStr(), mStorage->LastError().c_str()));
        mStorage->Close();
    } else {
        if (!mStorage->MovedAside().empty())
            WriteLog(str::Format("TPrefsDB: %s was damaged; it is kept as %s and a new file is started",
                                 path.CStr(), mStorage->MovedAside().c_str()));
        if (mStorage->IsReadOnly())
            WriteLog(
                str::Format("TPrefsDB: %s is read-only; values are read, writes are refused", path.CStr()));
        bool followedLast = false;
        const str k = InstallationKey(&followedLast);
        bool added = false;
        // "lastkey" is written only when it changes: a write takes the file's
        // write lock until the next commit point.
        std::vector<uint8_t> stored(k.CStr(), k.CStr() + k.ByteLength() + 1);
        std::vector<uint8_t> last;
        bool found = false;
        const bool same = mStorage->ReadMetaGlobal("lastkey", &last, &found) && found && last == stored;
        if ((!same && !mStorage->IsReadOnly() && !mStorage->WriteMetaGlobal("lastkey", stored)) ||
            !mStorage->SelectInstall(Bytes(k), &added)) {
            if (!quiet) LogStorageError();
            mStorage->Close();
        } else {
            if ((added || !same) && mAutoCommit && !mStorage->IsReadOnly())
                CommitSave([] { return str("the installation's key"); });
            SayOtherInstallations(k, followedLast, added);
        }
    }
    return mStorage->IsOpen();
}

// The file was not opened (another process held it past the busy time-out,
// say): each write tries again, so that the session does not go on without
// saving. The first try says so; a try that succeeds reads everything anew.
void TPrefsDB::ReopenForWrite() {
    if (mStorage->IsOpen()) return;
    if (!mReopenLogged) {
        WriteLog(str::Format("TPrefsDB: %s is not open; opening it again on each write until it opens",
                             ResolvePrefsPath().CStr()));
        mReopenLogged = true;
    }
    if (!OpenStorage(true)) return;
    WriteLog(str::Format("TPrefsDB: %s opened", ResolvePrefsPath().CStr()));
    mUserCache.clear();
    ++mUserListVersion;
    mCurrentUser = -2;
}

TPrefsDB::~TPrefsDB() {
    if (mAutoCommit && mStorage->IsOpen()) Commit();
    mStorage->Close();
}

str TPrefsDB::ResolvePrefsPath() const {
    // A folder given to the constructor (tests, tools) holds the file in
    // place of the user folder.
    if (mFolder.IsNotEmpty()) return mFolder + "/prefsdb.dat";
    return ResolveFileName("user:prefsdb.dat", false);
}

bool TPrefsDB::ReadInstallFile(std::string* bytes) const {
    // "install.txt" is a plain file-layer name.
    const str name = mFolder.IsNotEmpty() ? mFolder + "/install.txt" : str("install.txt");
    TFile* f = mFolder.IsNotEmpty() ? FileOpen(str("::") + name) : FileOpen(name);
    if (!f) return false;
    char buf[kMaxInstallText];
    const size_t n = FileRead(f, buf, sizeof buf);
    FileClose(f);
    bytes->assign(buf, n);
    return true;
}

bool TPrefsDB::IsOpen() const {
    return mStorage->IsOpen();
}

str TPrefsDB::InstallationKey(bool* followedLast) {
    *followedLast = false;
    std::string text;
    if (ReadInstallFile(&text)) {
        // The text as it stands names the players an earlier release made
        // with it, blanks and all.
        str raw = str::FromBytes(text.data(), int(text.size())).CStr();
        raw.ToLower();
        text = KeyText(text);
        str k = str::FromBytes(text.data(), int(text.size())).CStr();
        k.ToLower();
        if (const str played = PlayedInstallation(raw, k); played.IsNotEmpty()) return played;
        if (!text.empty()) return KnownInstallation(k);
        std::vector<uint8_t> last;
        bool found = false;
        if (mStorage->ReadMetaGlobal("lastkey", &last, &found) && found) {
            last.push_back(0);  // stored with its zero; read as a C string
            *followedLast = true;
            return str(reinterpret_cast<const char*>(last.data()));
        }
        return kUnknownKey;
    }
    str k = GetSetting(SettingKeys::kInstallKey, str());
    k.ToLower();
    if (k.IsEmpty()) k = kUnknownKey;
    return mEncryptor.EncryptString(k);
}

// The row of the installation install.txt names with k: its own key, else
// one made by the same text with blanks around it (earlier releases kept
// them), else, for "unknown", the one the file as shipped made; a key new
// to the file is its own.
str TPrefsDB::KnownInstallation(const str& k) {
    const str own = mEncryptor.EncryptString(k);
    std::vector<PrefsStorage::Installation> rows;
    if (!mStorage->ReadInstallations(&rows)) return own;
    for (const PrefsStorage::Installation& row : rows)
        if (row.key == Bytes(own)) return own;
    for (const PrefsStorage::Installation& row : rows) {
        if (row.key == kUnknownKey) continue;
        const str text = mEncryptor.DecryptString(str(row.key.c_str()));
        if (text.IsNotEmpty() && KeyText(Bytes(text)) == Bytes(k)) return str(row.key.c_str());
    }
    if (k == kUnknownKey)
        for (const PrefsStorage::Installation& row : rows)
            if (row.key == kUnknownKey) return kUnknownKey;
    return own;
}

// The row with players that the text of install.txt names as it stands:
// for "unknown", the one the file as shipped made; for a text with blanks
// around its key, the one an earlier release made of it. Empty when none.
str TPrefsDB::PlayedInstallation(const str& raw, const str& k) {
    if (k != kUnknownKey && raw == k) return str();
    std::vector<PrefsStorage::Installation> rows;
    if (!mStorage->ReadInstallations(&rows)) return str();
    const std::string wanted =
        k == kUnknownKey ? std::string(kUnknownKey) : Bytes(mEncryptor.EncryptString(raw));
    for (const PrefsStorage::Installation& row : rows)
        if (row.key == wanted && row.users > 0) return str(row.key.c_str());
    return str();
}

// An installation's key as a player would write it in install.txt.
str TPrefsDB::KeyName(const std::string& key) {
    if (key == kUnknownKey) return kUnknownKey;
    const str text = mEncryptor.DecryptString(str(key.c_str()));
    return text.IsEmpty() ? str("(a key this game cannot read)") : PrintableText(text, 100);
}

// A start that shows none of the players the file holds, or another
// installation's (an empty install.txt follows the one last played), says
// whose they are and how to come back to them.
void TPrefsDB::SayOtherInstallations(const str& k, bool followedLast, bool added) {
    if (!added && !(followedLast && k != kUnknownKey)) return;
    std::vector<PrefsStorage::Installation> rows;
    if (!mStorage->ReadInstallations(&rows)) return;
    constexpr int kMostNamed = 8;
    int others = 0;
    int named = 0;
    std::string list;
    for (const PrefsStorage::Installation& row : rows) {
        if (row.key == Bytes(k) || row.users == 0) continue;
        others += row.users;
        if (++named > kMostNamed) {
            if (named == kMostNamed + 1) list += ", ...";
            continue;
        }
        list += std::string(list.empty() ? "" : ", ") + "'" + KeyName(row.key).CStr() + "' (" +
                std::to_string(row.users) + ")";
    }
    if (others == 0) return;
    const str kept = others == 1 ? str("1 player of other installations is kept")
                                 : str::Format("%d players of other installations are kept", others);
    const char* back = "their key in install.txt shows them (see the README)";
    if (added) {
        WriteLog(str::Format("TPrefsDB: the installation '%s' is new to %s; %s in it: %s: %s",
                             KeyName(Bytes(k)).CStr(), ResolvePrefsPath().CStr(), kept.CStr(), list.c_str(),
                             back));
    } else {
        WriteLog(str::Format(
            "TPrefsDB: install.txt holds no key, so the players of the installation last played "
            "('%s') are shown; %s in %s: %s: %s",
            KeyName(Bytes(k)).CStr(), kept.CStr(), ResolvePrefsPath().CStr(), list.c_str(), back));
    }
}

void TPrefsDB::LogStorageError() const {
    WriteLog(str::Format("TPrefsDB: storage error, %s", mStorage->LastError().c_str()));
}

// The storage lost its open transaction: values cached since the last commit
// may be gone from the file, so read them again. The current user stays this
// process's choice (a user added in the lost transaction is gone with it).
void TPrefsDB::AfterStorageFailure() {
    if (mStorage->TakeRolledBack()) {
        mUserCache.clear();
        ++mUserListVersion;
    }
}

// A save that fails says which and why. The game saves on many frames: the
// saves that fail after it are not said again until one reaches the file.
void TPrefsDB::SaveFailed(const str& what, const std::string& why) {
    if (mSaveFailing) return;
    mSaveFailing = true;
    WriteLog(
        str::Format("TPrefsDB: %s is not saved (%s); saves that fail after it are not said until one "
                    "is saved",
                    what.CStr(), why.c_str()));
}

str TPrefsDB::SaveName(const str& key, int user) {
    const str printable = PrintableText(key, 100);
    if (user < 0) return str::Format("the global value '%s'", printable.CStr());
    return str::Format("the value '%s' of player %d", printable.CStr(), user);
}

// Where a write for user goes: that user, the current one (-2, or the
// current user's own number), or this process's globals (-1, or -2 with no
// current user).
int TPrefsDB::WriteTarget(int user, int current) {
    if (user >= 0 && user != current) return user;
    return user != -1 && current >= 0 ? current : -1;
}

bool TPrefsDB::CheckUser(int user) const {
    if (user >= kMaxUsers || user < -2) {
        WriteLog(str::Format("TPrefsDB: user %d refused (users run from 0 to %d)", user, kMaxUsers - 1));
        return false;
    }
    return true;
}

bool TPrefsDB::ReadPair(int user, const str& key, std::vector<uint8_t>* plain, bool* found) {
    *found = false;
    if (!mStorage->IsOpen()) return false;
    std::vector<uint8_t> sealed;
    if (!mStorage->ReadPair(user, Bytes(key), &sealed, found)) {
        LogStorageError();
        AfterStorageFailure();
        return false;
    }
    if (!*found) return true;
    const int needed = mEncryptor.Decrypt(sealed.data(), int(sealed.size()), nullptr, 0, false);
    if (needed >= 0) {
        plain->assign(size_t(needed), 0);
        if (needed == 0 ||
            mEncryptor.Decrypt(sealed.data(), int(sealed.size()), plain->data(), needed, false) == 0)
            return true;
    }
    *found = false;
    WriteLog(str::Format("TPrefsDB: stored value of '%s' cannot be deciphered", key.CStr()));
    return false;
}

bool TPrefsDB::WritePair(int user, const str& key, const void* data, int length) {
    if (!CheckUser(user)) return false;
    if (!mStorage->IsOpen()) {
        SaveFailed(SaveName(key, user), "no storage, value not written");
        return false;
    }
    const int needed = mEncryptor.Encrypt(data, length, nullptr, 0, false);
    if (needed < 0) return false;
    std::vector<uint8_t> sealed(static_cast<size_t>(needed));
    if (mEncryptor.Encrypt(data, length, sealed.data(), needed, false) != 0) return false;
    if (!mStorage->WritePair(user, Bytes(key), sealed)) {
        SaveFailed(SaveName(key, user), mStorage->LastError());
        AfterStorageFailure();
        return false;
    }
    return true;
}

bool TPrefsDB::Commit() {
    return CommitSave([] { return str("the values written since the last save"); });
}

// A save's commit point; what names the save, only when it fails.
bool TPrefsDB::CommitSave(const std::function<str()>& what) {
    if (!mStorage->IsOpen()) return false;
    if (mStorage->Commit()) {
        mSaveFailing = false;
        return true;
    }
    SaveFailed(what(), mStorage->LastError());
    AfterStorageFailure();
    return false;
}

void TPrefsDB::FollowOtherProcesses() {
    if (!mStorage->IsOpen()) return;
    bool changed = false;
    if (!mStorage->Refresh(&changed)) {
        LogStorageError();
        return;
    }
    if (!changed) return;
    mUserCache.clear();
    ++mUserListVersion;
}

void TPrefsDB::AdoptCurrentUser(int index) {
    mCurrentUser = index < -1 ? -1 : index;
    mCurrentUserRow = mStorage->UserRow(mCurrentUser);
    mUserCache.clear();
}

int TPrefsDB::CurrentUserAsSeen() {
    if (mCurrentUser == -2) {
        AdoptCurrentUser(GetInt(mCurrentUserKey, -1, -1));
    } else if (mCurrentUserRow >= 0) {
        const int now = mStorage->UserOfRow(mCurrentUserRow);
        if (now != mCurrentUser) {
            // Another process removed users before it, or it.
            mCurrentUser = now;
            if (now < 0) mCurrentUserRow = -1;
            mUserCache.clear();
        }
    } else if (mCurrentUser >= 0) {
        // A number past the list takes the user written there first.
        mCurrentUserRow = mStorage->UserRow(mCurrentUser);
    }
    return mCurrentUser;
}

int TPrefsDB::GetCurrentUser() {
    FollowOtherProcesses();
    return CurrentUserAsSeen();
}

int TPrefsDB::GetUserCount() {
    FollowOtherProcesses();
    return mStorage->UserCount();
}

int TPrefsDB::AddUser() {
    ReopenForWrite();
    if (!mStorage->IsOpen()) {
        SaveFailed("a new player", "no storage, user not added");
        return -1;
    }
    int n = -1;
    if (!mStorage->AddUser(&n)) {
        SaveFailed("a new player", mStorage->LastError());
        AfterStorageFailure();
        return -1;
    }
    if (n >= kMaxUsers) {
        // Past the last number a user may have: taken back at once.
        mStorage->RemoveUser(n);
        WriteLog(str::Format("TPrefsDB: user %d refused (users run from 0 to %d)", n, kMaxUsers - 1));
        return -1;
    }
    ++mUserListVersion;
    return n;
}

str TPrefsDB::GetValue(const str& key, const str& defaultValue, int user) {
    if (user < -2 || user >= kMaxUsers) return defaultValue;
    const bool isCurUserKey = key == mCurrentUserKey;
    // Reading "curuser" itself must not recurse into the current user.
    const int current = isCurUserKey ? mCurrentUser : CurrentUserAsSeen();
    const bool forCurrent = current >= 0 && (user == -2 || user == current);
    if (!isCurUserKey && forCurrent) {
        auto it = mUserCache.find(key);
        if (it != mUserCache.end() && it->second.IsNotEmpty()) return it->second;
    }
    int target = user;
    if (user == -2) target = forCurrent ? current : -1;
    std::vector<uint8_t> plain;
    bool found = false;
    ReadPair(target, key, &plain, &found);
    str result = defaultValue;
    if (found) {
        // A text value is stored without its zero; it ends at the first one.
        plain.push_back(0);
        result = str(reinterpret_cast<const char*>(plain.data()));
    }
    if (forCurrent && !isCurUserKey) mUserCache[key] = result;
    return result;
}

bool TPrefsDB::SetValue(const str& key, const str& value, int user, bool commit) {
    if (!CheckUser(user)) return false;
    ReopenForWrite();
    const int current = CurrentUserAsSeen();
    const int target = WriteTarget(user, current);
    bool ok = WritePair(target, key, value.CStr(), value.ByteLength());
    if (ok && target >= 0 && target == current) mUserCache[key] = value;
    // This process's own choice of the current user.
    if (ok && target < 0 && key == mCurrentUserKey) AdoptCurrentUser(value.ToInt());
    if (ok && commit && mAutoCommit) ok = CommitSave([&] { return SaveName(key, target); });
    return ok;
}

int TPrefsDB::GetInt(const str& key, int defaultValue, int user) {
    return GetValue(key, str::Format("%d", defaultValue), user).ToInt();
}

bool TPrefsDB::SetInt(const str& key, int value, int user, bool commit) {
    return SetValue(key, str::Format("%d", value), user, commit);
}

int TPrefsDB::GetData(const str& key, void* buffer, int capacity, int user) {
    if (user < -2 || user >= kMaxUsers) return -1;
    int target = user;
    if (user == -2) {
        target = CurrentUserAsSeen();
        if (target < 0) return -1;
    }
    std::vector<uint8_t> plain;
    bool found = false;
    if (!ReadPair(target, key, &plain, &found) || !found) return -1;
    const int needed = int(plain.size());
    if (needed > 0 && (!buffer || capacity < needed)) return needed;
    if (needed > 0) std::memcpy(buffer, plain.data(), plain.size());
    return 0;
}

bool TPrefsDB::SetData(const str& key, const void* data, int length, int user, bool commit) {
    if (!CheckUser(user) || length < 0 || (length > 0 && !data)) return false;
    ReopenForWrite();
    const int current = CurrentUserAsSeen();
    const int target = WriteTarget(user, current);
    bool ok = WritePair(target, key, data, length);
    // "curuser" written as bytes is read back as text.
    if (ok && target < 0 && key == mCurrentUserKey) mCurrentUser = -2;
    if (ok && commit && mAutoCommit) ok = CommitSave([&] { return SaveName(key, target); });
    return ok;
}

bool TPrefsDB::RemoveUser(int index) {
    if (index < 0) return false;
    ReopenForWrite();
    // The index as the caller saw the list: not read again first.
    if (!mStorage->IsOpen() || index >= mStorage->UserCount()) return false;
    const bool removesCurrent = CurrentUserAsSeen() == index && mCurrentUserRow >= 0;
    const int64_t next = mStorage->UserRow(index + 1);
    if (!mStorage->RemoveUser(index)) {
        SaveFailed(str::Format("the removal of player %d", index), mStorage->LastError());
        AfterStorageFailure();
        return false;
    }
    // User numbers above index moved down: cached values may belong to
    // another user now. This process's own current user, removed, hands its
    // place to the user after it, as the stored number does (the caller
    // moves it on as it sees fit); none after it leaves none.
    mUserCache.clear();
    ++mUserListVersion;
    if (removesCurrent) {
        mCurrentUserRow = next;
        mCurrentUser = mStorage->UserOfRow(next);
    }
    return mAutoCommit ? CommitSave([&] { return str::Format("the removal of player %d", index); }) : true;
}

}  // namespace VO50
