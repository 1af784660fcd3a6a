#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/host/dynlib/DynamicLibrary.h"

namespace VO50::host {

// Libraries that exist only as a table of symbols given by the test, e.g.
// test functions standing for a plug-in's exports. Keeps count of opens and
// closes per path so a test can see that every library was released.
class FakeLibraryLoader : public LibraryLoader {
public:
    using Symbols = std::map<std::string, void*>;

    // Opening this path will succeed and offer these symbols.
    void AddLibrary(const std::string& path, Symbols symbols);

    LibraryResult Open(const std::string& absolutePath) override;

    int OpenCount(const std::string& path) const;
    int CloseCount(const std::string& path) const;

private:
    struct Entry {
        Symbols symbols;
        int opens = 0;
        int closes = 0;
    };
    std::shared_ptr<std::map<std::string, Entry>> mLibraries =
        std::make_shared<std::map<std::string, Entry>>();
};

}  // namespace VO50::host
