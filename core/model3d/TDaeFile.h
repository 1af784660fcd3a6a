#pragma once

#include "core/model3d/TContainerFileImpl.h"

namespace VO50 {

// A COLLADA scene document (".dae"). It cannot be read yet: its load fails
// with a log line and the container stays empty.
class TDaeFile : public TContainerFileImpl {
public:
    explicit TDaeFile(const str& fileName) : mFileName(fileName) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TDaeFile"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TContainerFileImpl::IsClass(id); }

    bool Process() override;
    const str& GetFileName() const override { return mFileName; }

private:
    str mFileName;
};

}  // namespace VO50
