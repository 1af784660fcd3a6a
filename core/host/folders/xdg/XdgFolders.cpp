/*
 * Finds the user's, the program's and the runtime folders from environment variables, the user
 * database, user-dirs.dirs and /proc. Variables are read through Env, and AbsoluteEnv drops values
 * that are not absolute paths, so its callers fall back to their next source. Home feeds DataHome
 * and DesktopFolder; GameFolder adds the checked names to DataHome and creates the chain. Nothing
 * found is kept, so each call reads its sources anew.
 */
#include "core/host/folders/xdg/XdgFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace VO50::host {

namespace {

FolderResult Fail(std::string error) {
    FolderResult r;
    r.error = std::move(error);
    return r;
}

// Keeps the rule that result paths have no trailing '/'; the size test leaves the root "/" whole.
FolderResult Found(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    FolderResult r;
    r.path = std::move(path);
    return r;
}

// A folder that only this user may enter: a real folder (no link), owned by
// the user, with no rights for group or others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    // lstat looks at a link itself, not its target. Mode 0750 fails, as 0750 & 077 is 050.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The value of one line `XDG_DESKTOP_DIR="..."` of user-dirs.dirs: "$HOME"
// or "$HOME/..." or an absolute path, with shell backslash escapes.
std::optional<std::string> ParseUserDir(const std::string& line, const std::string& key,
                                        const std::string& home) {
    std::size_t pos = line.find_first_not_of(" \t");
    // A line that is commented out fails here, since '#' comes before the key.
    if (pos == std::string::npos || line.compare(pos, key.size(), key) != 0) return std::nullopt;
    pos += key.size();
    // Demanding '=' right after the key also rejects longer names that merely begin with it.
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    ++pos;
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    ++pos;
    std::string value;
    bool closed = false;
    for (; pos < line.size(); ++pos) {
        char c = line[pos];
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // value. A backslash at the very end of the line is kept, but the quote is then unclosed
        // and the line is dropped.
        if (c == '\\' && pos + 1 < line.size()) {
            value += line[++pos];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    if (!closed) return std::nullopt;
    if (value == "$HOME") return home;
    // substr(5) drops "$HOME" but keeps the slash: with home "/home/u", "$HOME/Desk" becomes
    // "/home/u/Desk".
    if (value.rfind("$HOME/", 0) == 0) return home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
    return std::nullopt;
}

}  // namespace

XdgFolders::XdgFolders() : XdgFolders(Config{}) {}

XdgFolders::XdgFolders(Config config) : mConfig(std::move(config)) {}

std::optional<std::string> XdgFolders::Env(const std::string& name) const {
    // A configured env function replaces getenv entirely: its answer is final, even when it has no
    // value.
    if (mConfig.env) return mConfig.env(name);
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> XdgFolders::AbsoluteEnv(const std::string& name) const {
    std::optional<std::string> v = Env(name);
    // Unset, empty and relative values are treated alike, as not given.
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return v;
}

FolderResult XdgFolders::Home() const {
    if (std::optional<std::string> home = AbsoluteEnv("HOME")) return Found(*home);
    // No usable HOME: ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 with a null found when the user has no entry, so both are tested.
    // pw_dir points into buffer, so the path is copied into a string before buffer goes away.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return Found(found->pw_dir);
    }
    return Fail("no home folder");
}

FolderResult XdgFolders::DataHome() const {
    if (std::optional<std::string> data = AbsoluteEnv("XDG_DATA_HOME")) return Found(*data);
    FolderResult home = Home();
    if (!home.Ok()) return home;
    return Found(home.path + "/.local/share");
}

FolderResult XdgFolders::GameFolder(const std::string& publisher, const std::string& game, bool common) {
    // An empty publisher is allowed and leaves its level out; an empty game name is refused below.
    if (!publisher.empty() && !IsSafeFolderName(publisher))
        return Fail("unsafe publisher name: " + publisher);
    if (!IsSafeFolderName(game)) return Fail("unsafe game name: " + game);
    FolderResult base = DataHome();
    if (!base.Ok()) return base;
    std::string path = base.path;
    if (!publisher.empty()) path += "/" + publisher;
    if (common) path += "/common";
    path += "/" + game;
    return CreateFolderChain(path);
}

FolderResult XdgFolders::UserDataFolder(const std::string& publisher, const std::string& game) {
    return GameFolder(publisher, game, false);
}

FolderResult XdgFolders::CommonDataFolder(const std::string& publisher, const std::string& game) {
    return GameFolder(publisher, game, true);
}

FolderResult XdgFolders::DesktopFolder() {
    FolderResult home = Home();
    if (!home.Ok()) return home;
    std::string config;
    if (std::optional<std::string> c = AbsoluteEnv("XDG_CONFIG_HOME")) {
        config = *c;
    } else {
        config = home.path + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> desktop;
    while (std::getline(in, line)) {
        // There is no break, so a later assignment replaces an earlier one, as when a shell reads
        // the file. A missing file yields no lines and leads to the default.
        if (std::optional<std::string> v = ParseUserDir(line, "XDG_DESKTOP_DIR", home.path)) desktop = v;
    }
    return Found(desktop ? *desktop : home.path + "/Desktop");
}

FolderResult XdgFolders::ProgramPath() {
    std::vector<char> buffer(256);
    while (true) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return Fail(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
        // readlink adds no NUL and cuts a long path silently, so a full buffer may hold a cut
        // path. A path of 300 bytes fills the 256, then fits in 512.
        if (static_cast<std::size_t>(n) < buffer.size()) return Found(std::string(buffer.data(), n));
        if (buffer.size() >= 65536) return Fail("program path too long");
        buffer.resize(buffer.size() * 2);
    }
}

FolderResult XdgFolders::ProgramFolder() {
    FolderResult exe = ProgramPath();
    if (!exe.Ok()) return exe;
    std::size_t slash = exe.path.rfind('/');
    if (slash == std::string::npos) return Fail("program path has no folder: " + exe.path);
    // For "/game" the slash is at 0, where substr would give an empty path instead of the root.
    return Found(slash == 0 ? "/" : exe.path.substr(0, slash));
}

FolderResult XdgFolders::RuntimeFolder() {
    if (std::optional<std::string> dir = AbsoluteEnv("XDG_RUNTIME_DIR")) {
        // A folder that is not private is passed over without an error, and the fallback below is
        // used.
        if (IsPrivateFolder(*dir)) return Found(*dir);
    }
    // The fallback sits in a folder everyone can write to: never follow a
    // link there, never use a folder someone else made.
    const std::string path = mConfig.tempBase + "/" + std::to_string(geteuid()) + "-zvruntime";
    // EEXIST is expected when an earlier run made the folder; the lstat below then decides whether
    // it may be used.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail("cannot create " + path + ": " + std::strerror(errno));
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return Fail("unsafe runtime folder: " + path);
    }
    // Reached only for a folder the user owns. Mode 0755 leaves 055 under the mask, so it is
    // tightened to 0700 rather than refused.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
        return Fail("cannot make " + path + " private: " + std::strerror(errno));
    }
    return Found(path);
}

}  // namespace VO50::host
