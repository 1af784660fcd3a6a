#pragma once

#include <memory>
#include <utility>

namespace zvlib {

// A new T held by a shared pointer, built from the arguments (the library's
// widgets take their description table this way).
template <typename T, typename... Args>
std::shared_ptr<T> CreateShared(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace zvlib
