// Runs the content kit on one recipe into a folder, as scripts/make-content.sh
// does, for the tests that check what a recipe makes.

#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zvkit::test {

struct KitRun {
    int status = -1;   // the kit's exit status, -1 when it did not exit
    std::string said;  // what it printed
};

// The kit's run of the recipe into made (made afresh).
inline KitRun RunKitRecipe(const std::string& kit, const std::filesystem::path& recipe,
                           const std::filesystem::path& made) {
    namespace fs = std::filesystem;
    fs::remove_all(made);
    fs::create_directories(made);
    const fs::path saidFile = made / "said.txt";
    const std::string command = "'" + kit + "' -q -o '" + made.string() + "' '" + recipe.string() + "' > '" +
                                saidFile.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    KitRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(saidFile, std::ios::binary);
    run.said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(saidFile);
    return run;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadKitFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each file the kit made under made is committed under source with the same
// bytes; the count of files made.
inline int ExpectMadeAsCommitted(const std::filesystem::path& made, const std::filesystem::path& source) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(made)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const fs::path name = fs::relative(entry.path(), made);
        const fs::path committed = source / name;
        if (!fs::is_regular_file(committed)) {
            ADD_FAILURE() << name << " is made but not committed";
            continue;
        }
        EXPECT_TRUE(ReadKitFile(entry.path()) == ReadKitFile(committed))
            << name << " differs from its committed bytes";
    }
    return files;
}

}  // namespace zvkit::test
