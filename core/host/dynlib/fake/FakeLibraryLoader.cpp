/*
 * Stands in for the system's loader with a map from path to symbols and open and close counts.
 * AddLibrary fills an entry, Open finds it and hands out a handle, and the handle looks up symbols
 * and counts its close in that same shared map.
 */
#include "core/host/dynlib/fake/FakeLibraryLoader.h"

#include <utility>

namespace VO50::host {

namespace {

template <typename Map>
class FakeLibrary : public DynamicLibrary {
public:
    FakeLibrary(std::shared_ptr<Map> libraries, std::string path)
        : mLibraries(std::move(libraries)), mPath(std::move(path)) {}
    ~FakeLibrary() override { Close(nullptr); }

    void* Symbol(const std::string& name) override {
        if (!mOpen) return nullptr;
        const auto& symbols = (*mLibraries)[mPath].symbols;
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }

    bool Close(std::string*) override {
        if (mOpen) {
            // Dropping the flag first counts a handle once, even when the destructor follows an
            // explicit Close.
            mOpen = false;
            ++(*mLibraries)[mPath].closes;
        }
        return true;
    }

private:
    std::shared_ptr<Map> mLibraries;  // outlives the loader if a test keeps a library longer
    std::string mPath;
    bool mOpen = true;
};

}  // namespace

// Adding a path again replaces its symbols but keeps its counts; handles already open see the new
// symbols.
void FakeLibraryLoader::AddLibrary(const std::string& path, Symbols symbols) {
    (*mLibraries)[path].symbols = std::move(symbols);
}

LibraryResult FakeLibraryLoader::Open(const std::string& absolutePath) {
    LibraryResult result;
    // Checked before the lookup, so a relative path is refused even if it was added.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        result.error = "not an absolute path: " + absolutePath;
        return result;
    }
    auto it = mLibraries->find(absolutePath);
    if (it == mLibraries->end()) {
        result.error = absolutePath + ": cannot open shared object file: No such file or directory";
        return result;
    }
    ++it->second.opens;
    result.library = std::make_unique<FakeLibrary<std::map<std::string, Entry>>>(mLibraries, absolutePath);
    return result;
}

int FakeLibraryLoader::OpenCount(const std::string& path) const {
    // Uses find because operator[] would add the path, and a later Open of it would then succeed.
    auto it = mLibraries->find(path);
    return it == mLibraries->end() ? 0 : it->second.opens;
}

int FakeLibraryLoader::CloseCount(const std::string& path) const {
    auto it = mLibraries->find(path);
    return it == mLibraries->end() ? 0 : it->second.closes;
}

}  // namespace VO50::host
