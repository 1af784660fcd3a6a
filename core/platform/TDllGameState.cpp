/*
 * Puts a plug-in library into the game-state chain: a file name is resolved and checked, the
 * library opened, its two entry points found and a handler made, after which the chain's calls are
 * handed to that handler. What is obtained on the way sits in one record that the destructor takes
 * apart in reverse order. Load has to succeed before the forwarding methods do anything; without a
 * handler they answer false, and GetState gives back the value it was passed.
 */
#include "core/platform/TDllGameState.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/host/dynlib/DynamicLibrary.h"
#include "core/host/dynlib/PlugInFile.h"
#include "core/foundation/PrintableText.h"

namespace VO50 {

namespace {

// Ignores letter case, so "USER:mod.zvmod" is refused just like "user:mod.zvmod".
bool HasPrefix(const str& name, const char* prefix) {
    return strncasecmp(name.CStr(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

TDllGameState::TDllGameState(host::LibraryLoader* loader, const str& assetFolder)
    : mLoader(loader), mAssetFolder(assetFolder) {}

TDllGameState::~TDllGameState() {
    // The handler goes first because destroying it runs code of the library, which must still be
    // open. It is null when CreateHandler was not reached or made nothing, and then there is
    // nothing to destroy.
    if (mRecord.handler && mRecord.destroy) mRecord.destroy(mRecord.handler);
    mRecord.handler = nullptr;
    // The functions live in the library: forget them before it goes.
    mRecord.create = nullptr;
    mRecord.destroy = nullptr;
    if (mRecord.library) mRecord.library->Close();
    mRecord.library.reset();
}

str TDllGameState::ResolvePlugInName(const str& name) const {
    // Player-writable folders never hold code that runs.
    if (HasPrefix(name, "user:") || HasPrefix(name, "common:") || HasPrefix(name, "desktop:")) return str();
    // Memory files and pack entries have no file to load.
    FilePathKind kind = FilePathKind::kDisk;
    const str path = ResolveFileEntry(name, true, &kind);
    return kind == FilePathKind::kDisk ? path : str();
}

str TDllGameState::CheckedPath(const str& name) const {
    if (!mLoader || mAssetFolder.IsEmpty()) {
        WriteLog(
            str::Format("Plug-in %s refused: no plug-in loader or asset folder", PrintableText(name).CStr()));
        return str();
    }
    const str native = ResolvePlugInName(name);
    if (native.IsEmpty()) {
        WriteLog(str::Format("Plug-in %s refused: not a file of the program's asset folder",
                             PrintableText(name).CStr()));
        return str();
    }
    const host::PlugInFileResult check = host::CheckPlugInFile(native.CStr(), mAssetFolder.CStr(), ".zvmod");
    if (!check.Ok()) {
        WriteLog(str::Format("Plug-in %s refused: %s", PrintableText(name).CStr(), check.error.c_str()));
        return str();
    }
    // The path that comes out of the check is returned, not the one that went in, so Load opens
    // the path the check settled on.
    return str(check.path.c_str());
}

bool TDllGameState::Load(const str& path) {
    const str native = CheckedPath(path);
    if (native.IsEmpty()) return false;

    host::LibraryResult opened = mLoader->Open(native.CStr());
    if (!opened.Ok()) {
        WriteLog(str::Format("Plug-in %s not loaded: %s", PrintableText(native).CStr(),
                             PrintableText(str(opened.error.c_str())).CStr()));
        return false;
    }
    // The record takes the library before the symbols are looked up, so a failure further down
    // needs no clean-up here: the destructor closes it.
    mRecord.library = std::move(opened.library);
    mRecord.create = reinterpret_cast<ZvModCreateHandlerFunc>(mRecord.library->Symbol("CreateHandler"));
    mRecord.destroy = reinterpret_cast<ZvModDestroyHandlerFunc>(mRecord.library->Symbol("DestroyHandler"));
    // Both are required up front, since a handler made without a way to destroy it could not be
    // given back.
    if (!mRecord.create || !mRecord.destroy) {
        WriteLog(str::Format("Plug-in %s not used: CreateHandler or DestroyHandler is missing",
                             PrintableText(native).CStr()));
        return false;
    }
    mRecord.handler = mRecord.create();
    if (!mRecord.handler) {
        WriteLog(
            str::Format("Plug-in %s not used: CreateHandler made no handler", PrintableText(native).CStr()));
        return false;
    }
    WriteLog(str::Format("Plug-in %s loaded", PrintableText(native).CStr()));
    return true;
}

bool TDllGameState::SetState(const char* key, const char* value) {
    ZvModHandler* h = mRecord.handler;
    // A function the plug-in left null counts as "not consumed", and a non-zero answer becomes
    // true. The Query methods below follow the same pattern.
    return h && h->SetState && h->SetState(h, key, value) != 0;
}

const char* TDllGameState::GetState(const char* key, const char* value) {
    ZvModHandler* h = mRecord.handler;
    return h && h->GetState ? h->GetState(h, key, value) : value;
}

bool TDllGameState::QueryRestartMode() {
    ZvModHandler* h = mRecord.handler;
    return h && h->QueryRestartMode && h->QueryRestartMode(h) != 0;
}

bool TDllGameState::QueryJumpToMenu() {
    ZvModHandler* h = mRecord.handler;
    return h && h->QueryJumpToMenu && h->QueryJumpToMenu(h) != 0;
}

bool TDllGameState::QueryMuteGame() {
    ZvModHandler* h = mRecord.handler;
    return h && h->QueryMuteGame && h->QueryMuteGame(h) != 0;
}

bool TDllGameState::QueryPaused() {
    ZvModHandler* h = mRecord.handler;
    return h && h->QueryPaused && h->QueryPaused(h) != 0;
}

}  // namespace VO50
