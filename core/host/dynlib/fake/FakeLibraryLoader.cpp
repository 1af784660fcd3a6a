#include "core/host/dynlib/fake/FakeLibraryLoader.h"

#include <utility>

namespace VO50::host {

namespace {

template <typename Map>
class FakeLibrary : public DynamicLibrary {
public:
    FakeLibrary(std::shared_ptr<Map> libraries, std::string path)
        : libraries_(std::move(libraries)), path_(std::move(path)) {}
    ~FakeLibrary() override { Close(nullptr); }

    void* Symbol(const std::string& name) override {
        if (!open_) return nullptr;
        const auto& symbols = (*libraries_)[path_].symbols;
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }

    bool Close(std::string*) override {
        if (open_) {
            open_ = false;
            ++(*libraries_)[path_].closes;
        }
        return true;
    }

private:
    std::shared_ptr<Map> libraries_;  // outlives the loader if a test keeps a library longer
    std::string path_;
    bool open_ = true;
};

}  // namespace

void FakeLibraryLoader::AddLibrary(const std::string& path, Symbols symbols) {
    (*libraries_)[path].symbols = std::move(symbols);
}

LibraryResult FakeLibraryLoader::Open(const std::string& absolutePath) {
    LibraryResult result;
    if (absolutePath.empty() || absolutePath[0] != '/') {
        result.error = "not an absolute path: " + absolutePath;
        return result;
    }
    auto it = libraries_->find(absolutePath);
    if (it == libraries_->end()) {
        result.error = absolutePath + ": cannot open shared object file: No such file or directory";
        return result;
    }
    ++it->second.opens;
    result.library = std::make_unique<FakeLibrary<std::map<std::string, Entry>>>(libraries_, absolutePath);
    return result;
}

int FakeLibraryLoader::OpenCount(const std::string& path) const {
    auto it = libraries_->find(path);
    return it == libraries_->end() ? 0 : it->second.opens;
}

int FakeLibraryLoader::CloseCount(const std::string& path) const {
    auto it = libraries_->find(path);
    return it == libraries_->end() ? 0 : it->second.closes;
}

}  // namespace VO50::host
