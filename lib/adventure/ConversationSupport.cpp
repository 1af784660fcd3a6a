/*
 * Looks up conversation labels in the script services' string table and fills a single placeholder
 * in a format, with plain string work and no printf.
 */
#include "lib/adventure/ConversationSupport.h"

#include <string>

#include "core/foundation/TStringTable.h"
#include "core/script/ScriptServices.h"

namespace zvlib::conversation {

str LookupString(const str& label) {
    VO50::TScriptServices* services = VO50::ScriptServices();
    VO50::TStringTable* table = services ? services->GetStringTable() : nullptr;
    return table ? table->GetString(label) : label;
}

str SubstituteFirst(const str& format, const str& value) {
    const std::string f = format.CStr();
    const size_t at = f.find("%s");
    // A format without "%s" comes back unchanged and the value is dropped.
    if (at == std::string::npos) return format;
    std::string out = f.substr(0, at);
    out += value.CStr();
    out += f.substr(at + 2);
    return str(out.c_str());
}

}  // namespace zvlib::conversation
