// Runs the content kit on one recipe into a folder, as scripts/make-content.sh
// does, for the tests that check what a recipe makes.

#pragma once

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

}  // namespace zvkit::test
