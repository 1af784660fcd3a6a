#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace VO50::test {

// A parameterised case's test name made from a text of the case: its
// letters and digits (at most 24), then the case's index, which keeps two
// cases with the same text apart. ctest lines stay short and readable.
inline std::string CaseName(const std::string& text, std::size_t index) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        if (name.size() == 24) break;
    }
    return (name.empty() ? std::string("Case") : name) + "_" + std::to_string(index);
}

}  // namespace VO50::test
