#pragma once

#include <string>
#include <vector>

namespace contentkit {

// Runs recipe files: each is Lua that returns a list of assets, made with
// the kit's constructors (picture, sheet, area, sound, model, luatable and
// the layers and voices inside them; README.md describes them). Every
// asset's "out" is a path below outFolder; the files written are appended
// to written. Throws RecipeError (with the recipe's name) on the first
// fault; what was written before it stays.
void RunRecipe(const std::string& recipe, const std::string& outFolder, std::vector<std::string>* written);

}  // namespace contentkit
