#pragma once

#include <memory>

#include "core/foundation/str.h"
#include "core/platform/TGameStateHandler.h"
#include "core/platform/ZvModApi.h"

namespace VO50 {

namespace host {
class DynamicLibrary;
class LibraryLoader;
}  // namespace host

// A game-state handler that forwards to a plug-in library (ZvModApi.h).
//
// Plug-ins are code run with the player's rights, so only files the program
// was installed with are loaded: a regular file whose name ends in ".zvmod",
// lying directly in the program's asset folder (after links are resolved),
// that neither group nor others may write. Every attempt is logged.
// Main thread only.
class TDllGameState : public TGameStateHandler {
public:
    // loader: the host's library loader (the engine picks it; not owned, it
    // outlives the handler). assetFolder: the only folder plug-ins may come
    // from. Without either nothing is loaded.
    TDllGameState(host::LibraryLoader* loader, const str& assetFolder);
    // Calls DestroyHandler with the plug-in's handler when both exist, then
    // unloads the library.
    ~TDllGameState() override;

    // Resolves the engine file name, checks it as above, loads the library,
    // finds "CreateHandler" and "DestroyHandler" and creates the handler.
    // False at the first failure; what was loaded stays until destruction.
    bool Load(const str& path);

    bool SetState(const char* key, const char* value) override;
    const char* GetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;

private:
    // The plug-in record.
    struct Record {
        std::unique_ptr<host::DynamicLibrary> library;
        ZvModCreateHandlerFunc create = nullptr;
        ZvModDestroyHandlerFunc destroy = nullptr;
        ZvModHandler* handler = nullptr;
    };

    // The native path of an engine file name; empty for the player's folders.
    str ResolvePlugInName(const str& name) const;
    // The native path when name may be loaded; empty (with a log line) when not.
    str CheckedPath(const str& name) const;

    host::LibraryLoader* mLoader;
    str mAssetFolder;
    Record mRecord;
};

}  // namespace VO50
