#pragma once

#include <cstddef>
#include <cstdint>

#include "core/model3d/TContainerFileImpl.h"

namespace VxProtoBuf {
class P3dFile;
}

namespace VO50 {

// A ".p3d" scene file: one serialised VxProtoBuf.P3dFile message and nothing
// else (no header, no trailer). Process reads the whole file, parses it and
// builds its objects, which the builders register in the asset cache.
class TP3dFile : public TContainerFileImpl {
public:
    // The reading limits: the whole file, and the nesting of messages below
    // the outermost one (an effect chain counts one level per link).
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;
    static constexpr int kMaxNesting = 64;

    explicit TP3dFile(const str& fileName) : mFileName(fileName) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TP3dFile"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TContainerFileImpl::IsClass(id); }

    // Loader thread. True once read (state 1); a file that cannot be opened,
    // read in full or parsed fails (state 2) with a log line. An empty file
    // is a valid scene without content.
    bool Process() override;
    const str& GetFileName() const override { return mFileName; }

    // Parses one whole buffer within the limits above. False for malformed
    // data, a missing required field anywhere, or bytes left over.
    static bool ParseMessage(const uint8_t* data, size_t size, VxProtoBuf::P3dFile* message);

private:
    str mFileName;
};

}  // namespace VO50
