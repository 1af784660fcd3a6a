#pragma once

#include "core/host/dynlib/DynamicLibrary.h"

namespace VO50::host {

// LibraryLoader on dlopen (RTLD_NOW | RTLD_LOCAL): a plug-in's symbols stay
// out of the global namespace, so two plug-ins may export the same names.
class PosixLibraryLoader : public LibraryLoader {
public:
    LibraryResult Open(const std::string& absolutePath) override;
};

}  // namespace VO50::host
