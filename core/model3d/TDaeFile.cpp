#include "core/model3d/TDaeFile.h"

#include "core/foundation/Log.h"

namespace VO50 {

TTypeId TDaeFile::TypeId() {
    return reinterpret_cast<TTypeId>(&TDaeFile::TypeId);
}

bool TDaeFile::Process() {
    if (GetState() != kNotLoaded) return GetState() == kLoaded;
    if (mFileName.IsEmpty()) return false;
    WriteLog(str::Format("TDaeFile::Process : %s: COLLADA documents are not read by this build",
                         mFileName.CStr()));
    SetState(kFailed);
    return false;
}

}  // namespace VO50
