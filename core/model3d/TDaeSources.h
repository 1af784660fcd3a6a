#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/foundation/TMat.h"
#include "core/foundation/str.h"

class TiXmlElement;

namespace VO50 {

// How a COLLADA "accessor" cuts its array into elements: element e,
// component c reads the array value at e * stride + bound[c] + offset.
// Arrays and accessors live in a TDaeSources for the whole document.
template <class T>
struct TDaeAccessor {
    const std::vector<T>* array = nullptr;  // null: unbound (count 0)
    int32_t count = 0;
    int32_t offset = 0;
    int32_t stride = 1;
    std::vector<int32_t> bound;

    int BoundCount() const { return int(bound.size()); }
    // Whether e names one of the accessor's elements.
    bool HasElement(int64_t e) const { return array && e >= 0 && e < count; }
    // Component c of element e. False, value untouched, when the element is
    // not the accessor's, the component is not bound or the value lies
    // outside the array. An empty array reads as T().
    bool Get(int64_t e, int c, T& value) const;
};

using TDaeFloatAccessor = TDaeAccessor<float>;
using TDaeIntAccessor = TDaeAccessor<int32_t>;
using TDaeNameAccessor = TDaeAccessor<str>;

// The "source" elements of one document: their arrays ("float_array",
// "int_array", "Name_array", "IDREF_array") and accessors, each kept once
// under its identifier. Faults go to the reporter given at construction;
// every reader answers false after reporting one.
class TDaeSources {
public:
    using TFault = std::function<void(const str& why)>;

    explicit TDaeSources(TFault fault) : mFault(std::move(fault)) {}
    TDaeSources(const TDaeSources&) = delete;
    TDaeSources& operator=(const TDaeSources&) = delete;

    // The arrays and the accessor of one "source"; a source or array read
    // before is not read again.
    bool ReadSource(const TiXmlElement* source);

    // The accessor stored under an "input"'s "source" reference; null when
    // there is none of that kind.
    const TDaeFloatAccessor* FindFloatSource(const TiXmlElement* input) const;
    const TDaeNameAccessor* FindNameSource(const TiXmlElement* input) const;

    // The parameter size of a "param" type, 1 for types not in the table.
    static int ParamSize(const str& type);

private:
    template <class T>
    bool ReadArray(const TiXmlElement* element, std::map<str, std::vector<T>>& arrays);
    bool ReadAccessor(const str& sourceId, const TiXmlElement* source);
    template <class T>
    bool MakeAccessor(const str& sourceId, const TiXmlElement* accessor, const std::vector<T>& array,
                      std::map<str, TDaeAccessor<T>>& accessors);
    bool Fail(const str& why) const;

    TFault mFault;
    std::map<str, std::vector<int32_t>> mIntArrays;
    std::map<str, std::vector<float>> mFloatArrays;
    std::map<str, std::vector<str>> mNameArrays;
    std::map<str, TDaeFloatAccessor> mFloatAccessors;
    std::map<str, TDaeIntAccessor> mIntAccessors;
    std::map<str, TDaeNameAccessor> mNameAccessors;
    // The array read most recently, for an accessor that names its own
    // source: at most one of the three is set.
    str mLastArrayId;
    const std::vector<int32_t>* mLastInt = nullptr;
    const std::vector<float>* mLastFloat = nullptr;
    const std::vector<str>* mLastName = nullptr;
};

// Lists in element text: values are separated by runs of XML white space
// (space, tab, line feed, carriage return). A value that is not a number
// reads as 0, as the C library's conversions give it.

// At most count values, stopping at count. Fewer than count values leave
// the list short: the caller decides.
void ReadFloatList(const char* text, int64_t count, std::vector<float>& out);
void ReadIntList(const char* text, int64_t count, std::vector<int32_t>& out);
// Every value of the text.
void ReadIntListAll(const char* text, std::vector<int32_t>& out);
// Names of any length, at most count.
void ReadNameList(const char* text, int64_t count, std::vector<str>& out);

// Sixteen numbers in text order into the row-major matrix (COLLADA's
// matrices multiply column vectors, so the translation lands in m[0..2][3],
// the convention the skeletons use), then the translation multiplied by
// scale. False, matrix untouched, when the text holds fewer than 16.
bool ParseMatrixText(const char* text, float scale, TMat4& out);
// One matrix per element of a 16-component accessor, as ParseMatrixText. An
// accessor of stride 16 that binds nothing gives no matrices (true). False
// when fewer than 16 components are bound or a value is missing.
bool ReadMatrices(const TDaeFloatAccessor& accessor, float scale, std::vector<TMat4>& out);

// An attribute's text, or "".
const char* DaeAttribute(const TiXmlElement* element, const char* name);
// An element's text (its first child when that is text), or "".
const char* DaeText(const TiXmlElement* element);
// A fragment reference ("#id") without its first character.
str DaeReference(const char* reference);

}  // namespace VO50
