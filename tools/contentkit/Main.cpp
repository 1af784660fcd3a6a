// The content kit: makes the game's pictures, animation sheets, area masks
// and highlights, sounds, models and Lua tables from recipe files.
//   contentkit [-o <folder>] [-q] <recipe.lua>...
// Every asset lands below the folder (default: the current one) at the path
// its recipe gives. tools/contentkit/README.md describes the recipes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/contentkit/Fields.h"
#include "tools/contentkit/Kit.h"

int main(int argc, char** argv) {
    std::string folder = ".";
    bool quiet = false;
    std::vector<std::string> recipes;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "-q") == 0)
            quiet = true;
        else if (argv[i][0] == '-')
            usage = true;
        else
            recipes.push_back(argv[i]);
    }
    if (usage || recipes.empty()) {
        std::fprintf(stderr, "usage: contentkit [-o <folder>] [-q] <recipe.lua>...\n");
        return 2;
    }
    for (const std::string& recipe : recipes) {
        std::vector<std::string> written;
        try {
            contentkit::RunRecipe(recipe, folder, &written);
        } catch (const contentkit::RecipeError& e) {
            std::fprintf(stderr, "contentkit: %s\n", e.what());
            return 1;
        }
        if (!quiet)
            for (const std::string& file : written) std::printf("contentkit: wrote %s\n", file.c_str());
    }
    return 0;
}
