/*
 * Reads one COLLADA file into the container's camera, model, mesh and animation lists. Process
 * takes the bytes through a checked XML parse to a tree, hands the root to a TDaeReader and copies
 * the reader's lists into its own before registering them. The load state steers it: once it has
 * left kNotLoaded, a further call only reports the result. A fault before the root is accepted
 * leaves the old contents alone; a later one keeps what was read but still ends in kFailed.
 */
#include "core/model3d/TDaeFile.h"

#include <tinyxml.h>

#include <memory>
#include <string_view>
#include <vector>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/WholeFile.h"
#include "core/foundation/XmlText.h"
#include "core/model3d/ListWalk.h"
#include "core/model3d/TDaeReader.h"

namespace VO50 {

TTypeId TDaeFile::TypeId() {
    // The function's own address is the id, which needs no table of numbers kept in step between
    // classes.
    return reinterpret_cast<TTypeId>(&TDaeFile::TypeId);
}

bool TDaeFile::Process() {
    if (GetState() != kNotLoaded) return GetState() == kLoaded;
    // An empty name leaves the state at kNotLoaded, so this is no recorded failure and a later
    // call comes here again.
    if (mFileName.IsEmpty()) return false;

    const char* name = mFileName.CStr();
    const auto fail = [this](const str& line) {
        WriteLog(line);
        SetState(kFailed);
        return false;
    };

    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(StripAssetOptions(mFileName), int64_t(kMaxFileBytes), &bytes))
        return fail(str::Format("ERROR: Collada File %s cannot be read.", name));

    TiXmlDocument doc;
    switch (
        ParseXmlText(doc, reinterpret_cast<const char*>(bytes.data()), bytes.size(), TDaeReader::kMaxDepth)) {
        case TXmlTextCheck::kNotUtf8:
            return fail(str::Format("ERROR: Collada File %s is not UTF-8 text.", name));
        case TXmlTextCheck::kTooDeep:
            return fail(str::Format("ERROR: Collada File %s nests its elements more than %d deep.", name,
                                    TDaeReader::kMaxDepth));
        case TXmlTextCheck::kTooManyAttributes:
            return fail(str::Format("ERROR: Collada File %s has an element of more than %d attributes.", name,
                                    kMaxXmlAttributes));
        case TXmlTextCheck::kParsed:
            break;
    }
    // The tree has its own copies of the text, so up to 64 MiB are freed before the meshes are
    // built.
    bytes = {};
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) return fail(str::Format("ERROR: Collada File %s has no root element.", name));
    if (std::string_view(root->Value()) != "COLLADA")
        return fail(str::Format("ERROR: Collada File %s missing 'COLLADA' element.", name));
    // A cut document parses up to the fault: what came before it is read,
    // but the document is not whole.
    const bool whole = !doc.Error();

    ClearContents();
    const std::unique_ptr<TDaeReader> reader = ParseColladaDocument(BaseAssetName(), root, str());
    WalkList(reader->cameras, [this](const std::shared_ptr<TCamera>& c) { mCameras.PushBack(c); });
    WalkList(reader->models, [this](const std::shared_ptr<TModel>& m) { mModels.PushBack(m); });
    WalkList(reader->meshes, [this](const std::shared_ptr<TMesh>& m) { mMeshes.PushBack(m); });
    WalkList(reader->animations, [this](const std::shared_ptr<TAnimation>& a) { mAnimations.PushBack(a); });
    RegisterContents();

    if (!whole)
        WriteLog(str::Format("ERROR: Collada File %s is not well-formed XML (%s, line %d).", name,
                             doc.ErrorDesc(), doc.ErrorRow()));
    if (!reader->IsOk()) {
        const std::vector<str>& faults = reader->GetFaults();
        str why = faults.empty() ? str("unknown") : faults.front();
        for (size_t i = 1; i < faults.size(); ++i) why += "; " + faults[i];
        // With 7 faults noted and 4 kept, the line lists the 4 reasons and ends in "and 3 more".
        const int more = reader->GetFaultCount() - int(faults.size());
        if (more > 0) why += str::Format("; and %d more", more);
        WriteLog(str::Format("ERROR: Collada File %s was not read completely: %s.", name, why.CStr()));
    }
    const bool ok = whole && reader->IsOk();
    SetState(ok ? kLoaded : kFailed);
    return ok;
}

}  // namespace VO50
