#pragma once

// Small COLLADA documents written by hand for the reader's tests, and a
// fixture that serves them from memory and loads them as containers.

#include <memory>
#include <string>
#include <vector>

#include "core/model3d/TContainerFile.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TSkinMesh.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/model3d/support/SceneFiles.h"

namespace VO50::test {

inline std::string Dae(const std::string& body, const std::string& asset = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset>" +
           asset + "</asset>\n" + body + "\n</COLLADA>\n";
}

// A float source of the given values with one named float param per
// letter of params ("XYZ", "ST", "RGB"); the stride is the param count.
inline std::string FloatSource(const std::string& id, const std::vector<float>& values,
                               const std::string& params = "XYZ") {
    std::string text;
    for (float v : values) text += std::to_string(v) + " ";
    const size_t stride = params.size();
    std::string out = "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
                      std::to_string(values.size()) + "\">" + text +
                      "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
                      std::to_string(values.size() / stride) + "\" stride=\"" + std::to_string(stride) +
                      "\">";
    for (char p : params) out += std::string("<param name=\"") + p + "\" type=\"float\"/>";
    return out + "</accessor></technique_common></source>";
}

// A mesh with the given sources, positions from positionsId and the given
// primitive elements.
inline std::string Geometry(const std::string& id, const std::string& sources, const std::string& positionsId,
                            const std::string& primitives) {
    return "<geometry id=\"" + id + "\"><mesh>" + sources + "<vertices id=\"" + id +
           "-v\"><input semantic=\"POSITION\" source=\"#" + positionsId + "\"/></vertices>" + primitives +
           "</mesh></geometry>";
}

// Triangles with a VERTEX input at offset 0 and the extra inputs given.
inline std::string Triangles(int count, const std::string& extraInputs, const std::string& p,
                             const std::string& material = "") {
    return "<triangles count=\"" + std::to_string(count) + "\"" +
           (material.empty() ? "" : " material=\"" + material + "\"") +
           "><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>" + extraInputs + "<p>" + p +
           "</p></triangles>";
}

// One triangle "tri" at (0,0,0), (1,0,0), (0,1,0) in geometry g.
inline std::string OneTriangle(const std::string& id = "tri") {
    return "<library_geometries>" +
           Geometry(id, FloatSource(id + "-p", {0, 0, 0, 1, 0, 0, 0, 1, 0}), id + "-p",
                    Triangles(1, "", "0 1 2")) +
           "</library_geometries>";
}

class DaeFiles : public ::testing::Test {
protected:
    std::shared_ptr<TContainerFile> Load(const std::string& text,
                                         const std::string& name = "models/room.dae") {
        scene.Add(name, text);
        return TContainerFile::Get(name.c_str(), true);
    }
    template <class T>
    static std::vector<T> Items(TZvList<T>& list) {
        return SceneFiles::Items(list);
    }
    TAssetManager* manager() { return scene.manager.get(); }
    static std::vector<TModel::TModelMeshData> Entries(const std::shared_ptr<TModel>& model) {
        return Items(model->GetMeshes());
    }

    AssetLogCapture log;
    SceneFiles scene;
};

}  // namespace VO50::test
