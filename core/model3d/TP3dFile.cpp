/*
 * Reads a scene file into memory, parses it as one protobuf message and turns its parts into
 * engine objects. Process drives it all: size check, read, ParseMessage, then the builders, whose
 * results fill the container's lists. Failures up to the parse mark the file as failed, while a
 * part its builder refuses is merely left out.
 */
#include "core/model3d/TP3dFile.h"

#include <google/protobuf/io/coded_stream.h>

#include <vector>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/model3d/TCamera.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkinMesh.h"
#include "p3d/p3dfile.pb.h"

namespace VO50 {

TTypeId TP3dFile::TypeId() {
    return reinterpret_cast<TTypeId>(&TP3dFile::TypeId);
}

bool TP3dFile::ParseMessage(const uint8_t* data, size_t size, VxProtoBuf::P3dFile* message) {
    // This also keeps the conversion to int below in range: the limit is 64 * 1024 * 1024 =
    // 67108864 bytes.
    if (size > kMaxFileBytes) return false;
    google::protobuf::io::CodedInputStream input(data, int(size));
    input.SetRecursionLimit(kMaxNesting);
    // ParseFromCodedStream also insists on every required field.
    return message->ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

bool TP3dFile::Process() {
    // A second call does no work and reports the earlier outcome. With an empty file name the call
    // returns false but leaves the state at not loaded.
    if (GetState() != kNotLoaded) return GetState() == kLoaded;
    if (mFileName.IsEmpty()) return false;

    const str path = StripAssetOptions(mFileName);
    const auto fail = [this](const str& why) {
        WriteLog(str::Format("TP3dFile::Process : %s: %s", mFileName.CStr(), why.CStr()));
        SetState(kFailed);
        return false;
    };

    std::vector<uint8_t> buffer;
    {
        TFile file;
        if (!file.Open(path)) return fail("the file cannot be opened");
        const int64_t size = file.GetSize();
        // Tested before the buffer is sized, so an oversized file is turned away without
        // allocating memory for it.
        if (size < 0 || uint64_t(size) > kMaxFileBytes)
            return fail(str::Format("%lld bytes is more than a scene file may hold", (long long)size));
        buffer.resize(size_t(size));
        if (size > 0 && file.Read(buffer.data(), buffer.size()) < buffer.size())
            return fail("the file ends before its size");
    }

    VxProtoBuf::P3dFile message;
    if (!ParseMessage(buffer.data(), buffer.size(), &message)) return fail("not a valid P3D file");
    buffer = {};

    // Reached only after a successful parse, so a file that fails above does not get this far and
    // its lists are not touched.
    ClearContents();
    const str base = BaseAssetName();
    for (const VxProtoBuf::SkeletalAnimation& animation : message.animations())
        if (std::shared_ptr<TAnimation> made = AnimationFromMessage(base, animation))
            mAnimations.PushBack(made);
    for (const VxProtoBuf::Camera& camera : message.cameras())
        if (std::shared_ptr<TCamera> made = CameraFromMessage(base, camera)) mCameras.PushBack(made);
    // Meshes and skins before models: a model finds its meshes in the cache.
    for (const VxProtoBuf::Mesh& mesh : message.meshes())
        if (std::shared_ptr<TMesh> made = MeshFromMessage(base, mesh)) mMeshes.PushBack(made);
    // Skins join the same list as plain meshes, after them.
    for (const VxProtoBuf::Skin& skin : message.skins())
        if (std::shared_ptr<TMesh> made = SkinMeshFromMessage(base, skin)) mMeshes.PushBack(made);
    // A model without a skeleton gives nothing.
    for (const VxProtoBuf::Model& model : message.models())
        if (std::shared_ptr<TModel> made = ModelFromMessage(base, model)) mModels.PushBack(made);

    // Set last, so the state does not read loaded while the lists are still being filled.
    SetState(kLoaded);
    return true;
}

}  // namespace VO50
