#pragma once

#include <cstddef>

#include "core/model3d/TContainerFileImpl.h"

namespace VO50 {

// A COLLADA scene document (".dae"): XML read on the loader thread into
// meshes, skin meshes, skinned models with their skeletons and skeletal
// animations (see TDaeReader). Cameras and lights are not read.
class TDaeFile : public TContainerFileImpl {
public:
    // The largest document read.
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    explicit TDaeFile(const str& fileName) : mFileName(fileName) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TDaeFile"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TContainerFileImpl::IsClass(id); }

    // Loader thread. State 1 when the whole document was read; 2, after a
    // log line, when the file cannot be read, is no COLLADA document or some
    // part of it could not be used. What was read is kept and registered
    // either way, and a failed document is not read again.
    bool Process() override;
    const str& GetFileName() const override { return mFileName; }

private:
    str mFileName;
};

}  // namespace VO50
