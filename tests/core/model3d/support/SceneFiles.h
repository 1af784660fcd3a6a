/*
 * Lets a test load models by name from bytes it supplies. Add stores the bytes here and registers
 * them as a memory file, and the loaders registered by the constructor can then read them by that
 * name. Loaders and memory files are registered outside the object, so the destructor has to take
 * both back.
 */
#pragma once

// Scene files served from memory to an asset manager of the test's own, with
// the model library's loaders registered.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TZvList.h"
#include "core/model3d/ModelLibrary.h"

namespace VO50::test {

class SceneFiles {
public:
    SceneFiles() : manager(std::make_unique<TAssetManager>()) { RegisterModelLoaders(); }
    ~SceneFiles() {
        // A null loader removes the entry. The manager goes before the files are unregistered, and
        // contents, being a member, is freed after both.
        for (const char* ext : {"p3d", "dae"}) TAssetManager::RegisterLoader(ext, nullptr);
        manager.reset();
        for (const auto& file : files) RegisterMemoryFile(file.c_str(), nullptr, 0);
    }

    void Add(const std::string& name, const std::string& bytes) {
        // A heap string per file keeps the registered pointer valid when the vector grows.
        contents.push_back(std::make_unique<std::string>(bytes));
        RegisterMemoryFile(name.c_str(), contents.back()->data(), contents.back()->size());
        files.push_back(name);
    }

    // The scene that tools/p3dmake writes, made at build time.
    static std::string WormBytes() {
        std::ifstream in(ZV_WORM_P3D, std::ios::binary);
        std::ostringstream bytes;
        // If the file cannot be opened, nothing is copied and the result is an empty string.
        bytes << in.rdbuf();
        return bytes.str();
    }

    template <class T>
    static std::vector<T> Items(TZvList<T>& list) {
        std::vector<T> out;
        IteratorHolder<T> it, end;
        list.Begin(it.Out());
        list.End(end.Out());
        for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
        return out;
    }

    std::unique_ptr<TAssetManager> manager;

private:
    std::vector<std::unique_ptr<std::string>> contents;
    std::vector<std::string> files;
};

}  // namespace VO50::test
