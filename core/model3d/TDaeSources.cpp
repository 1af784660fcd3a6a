/*
 * Turns the source elements of a COLLADA document into typed value arrays and into accessors that
 * pick elements out of them. ReadSource fills the array maps first; ReadAccessor then resolves the
 * accessor's reference to one of those arrays, and MakeAccessor stores a view that points into the
 * map and copies no values. Later an input element leads through FindFloatSource or FindNameSource
 * to such a view, whose Get computes the index and checks it against the array for each value. The
 * free functions below parse the number, name and matrix texts and turn missing attributes or text
 * into empty strings.
 */
#include "core/model3d/TDaeSources.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace VO50 {

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Calls fn(first, last) for each white-space separated token until fn
// answers false or the text ends.
template <class Fn>
void ForEachToken(const char* text, Fn fn) {
    if (!text) return;
    const char* p = text;
    for (;;) {
        while (*p && IsXmlSpace(*p)) ++p;
        // Tested again after the skip, so trailing white space does not produce an empty last
        // token.
        if (!*p) return;
        const char* start = p;
        while (*p && !IsXmlSpace(*p)) ++p;
        if (!fn(start, p)) return;
    }
}

// A token that does not parse, or is out of range, becomes 0 and still takes its place in the
// list, so the values after it keep their indices. std::from_chars accepts no leading plus, hence
// the skip, and stops at the first character that does not fit: "1.5x" gives 1.5.
float ParseFloat(const char* first, const char* last) {
    if (first < last && *first == '+') ++first;
    float value = 0.0f;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0.0f;
    return value;
}

// Saturates instead of wrapping: the token is read as 64 bits and clamped, so "3000000000" gives
// 2147483647. A fraction is cut off, "3.7" giving 3, and text without a number gives 0.
int32_t ParseInt(const char* first, const char* last) {
    if (first < last && *first == '+') ++first;
    long long value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Beyond 64 bits from_chars leaves value at 0, so the direction of the overflow has to come
    // from the sign in the text.
    if (ec == std::errc::result_out_of_range)
        return first < last && *first == '-' ? std::numeric_limits<int32_t>::min()
                                             : std::numeric_limits<int32_t>::max();
    if (ec != std::errc()) return 0;
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

// An integer attribute, 0 when absent or not a number.
int IntAttribute(const TiXmlElement* element, const char* name) {
    int value = 0;
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) return 0;
    return value;
}

// Space kept for a list of count values in a text: never more than the
// text can hold, so a false count cannot make a large allocation.
size_t ReserveFor(const char* text, int64_t count) {
    // n tokens need at least n characters and n - 1 separators. "1 2 3" has 5 characters, and 5 /
    // 2 + 1 = 3 is exactly what it can hold.
    const size_t most = text ? std::strlen(text) / 2 + 1 : 0;
    return size_t(std::min<int64_t>(count, int64_t(most)));
}

// Number of array values a param of each type spans. Keys are lower case because ParamSize lowers
// the name before looking it up; a new entry with a capital letter would never be found.
struct TParamSizes {
    std::map<str, int> sizes;
    TParamSizes() {
        for (const char* t : {"bool",
                              "datetime",
                              "float",
                              "int",
                              "morphmethodtype",
                              "name",
                              "ncname",
                              "nodetype",
                              "string",
                              "idref",
                              "token",
                              "uint",
                              "upaxistype",
                              "urifragmenttype",
                              "versiontype",
                              "fx_sampler_filter_common",
                              "fx_sampler_wrap_common",
                              "fx_surface_face_enum",
                              "fx_surface_type_enum",
                              "fx_opaque_enum",
                              "fx_surface_format_hint_channels_enum",
                              "fx_surface_format_hint_precision_enum",
                              "fx_surface_format_hint_range_enum",
                              "fx_surface_format_hint_option_enum"})
            sizes[t] = 1;
        for (const char* t : {"bool2", "float2", "int2"}) sizes[t] = 2;
        for (const char* t : {"bool3", "float3", "int3"}) sizes[t] = 3;
        for (const char* t : {"bool4", "float4", "float2x2", "int4", "int2x2"}) sizes[t] = 4;
        for (const char* t : {"float2x3", "float3x2"}) sizes[t] = 6;
        sizes["float7"] = 7;
        for (const char* t : {"float2x4", "float4x2"}) sizes[t] = 8;
        for (const char* t : {"float3x3", "int3x3"}) sizes[t] = 9;
        for (const char* t : {"float3x4", "float4x3"}) sizes[t] = 12;
        for (const char* t : {"float4x4", "int4x4"}) sizes[t] = 16;
    }
};

}  // namespace

// Reads component c of element e, where c counts the bound params and not the raw positions in the
// stride. With stride 3, offset 0 and bound {0, 2}, element 2 component 1 is at 2 * 3 + 2 + 0 = 8.
// On false, value is left unchanged.
template <class T>
bool TDaeAccessor<T>::Get(int64_t e, int c, T& value) const {
    if (!HasElement(e) || c < 0 || c >= BoundCount()) return false;
    if (array->empty()) {
        value = T();
        return true;
    }
    // Computed in 64 bits, as a large stride times a large element number would overflow an int.
    const int64_t index = e * int64_t(stride) + bound[size_t(c)] + offset;
    // MakeAccessor does not compare the declared count with the array's size, so an accessor that
    // promises too much is caught here.
    if (index < 0 || index >= int64_t(array->size())) return false;
    value = (*array)[size_t(index)];
    return true;
}

// The body of Get is in this source file, so other files link against these instantiations. An
// accessor of a further element type needs its own line.
template struct TDaeAccessor<float>;
template struct TDaeAccessor<int32_t>;
template struct TDaeAccessor<str>;

// ---------------------------------------------------------------- text lists

void ReadFloatList(const char* text, int64_t count, std::vector<float>& out) {
    out.clear();
    // The callback stores a value before it compares the size with count, so without this return a
    // count of 0 would still yield one value.
    if (count <= 0) return;
    out.reserve(ReserveFor(text, count));
    ForEachToken(text, [&](const char* first, const char* last) {
        out.push_back(ParseFloat(first, last));
        // Stops once count values are stored and ignores the remaining text. A short text simply
        // gives a shorter list, which callers detect by its size.
        return int64_t(out.size()) < count;
    });
}

void ReadIntList(const char* text, int64_t count, std::vector<int32_t>& out) {
    out.clear();
    if (count <= 0) return;
    out.reserve(ReserveFor(text, count));
    ForEachToken(text, [&](const char* first, const char* last) {
        out.push_back(ParseInt(first, last));
        return int64_t(out.size()) < count;
    });
}

void ReadIntListAll(const char* text, std::vector<int32_t>& out) {
    // The limit is out of reach, so reading ends with the text; ReserveFor keeps the reservation
    // down to the text's length.
    ReadIntList(text, std::numeric_limits<int64_t>::max(), out);
}

void ReadNameList(const char* text, int64_t count, std::vector<str>& out) {
    out.clear();
    if (count <= 0) return;
    out.reserve(ReserveFor(text, count));
    ForEachToken(text, [&](const char* first, const char* last) {
        out.push_back(str::FromBytes(first, int(last - first)));
        return int64_t(out.size()) < count;
    });
}

// Reads 16 values row by row, so value 7 lands in row 1, column 3. Only the translation in the
// last column is scaled, which converts units without changing rotation or size. With fewer than
// 16 values out stays untouched.
bool ParseMatrixText(const char* text, float scale, TMat4& out) {
    std::vector<float> values;
    ReadFloatList(text, 16, values);
    if (values.size() < 16) return false;
    for (int k = 0; k < 16; ++k) out.m[k / 4][k % 4] = values[size_t(k)];
    out.m[0][3] *= scale;
    out.m[1][3] *= scale;
    out.m[2][3] *= scale;
    return true;
}

// Appends to out without clearing it, and after a failure the matrices read so far remain there.
// True does not promise count matrices, since the early returns add none; a caller that needs one
// per key must compare sizes.
bool ReadMatrices(const TDaeFloatAccessor& accessor, float scale, std::vector<TMat4>& out) {
    if (!accessor.array || accessor.count == 0) return true;
    if (accessor.BoundCount() == 0 && accessor.stride == 16) return true;
    if (accessor.BoundCount() < 16) return false;
    // One at a time: a count larger than the array fails at its first
    // missing value, before the list grows past the array.
    for (int32_t i = 0; i < accessor.count; ++i) {
        TMat4 m;
        for (int k = 0; k < 16; ++k)
            if (!accessor.Get(i, k, m.m[k / 4][k % 4])) return false;
        m.m[0][3] *= scale;
        m.m[1][3] *= scale;
        m.m[2][3] *= scale;
        out.push_back(m);
    }
    return true;
}

// Never returns null, so the result can go straight into strcmp or a string. The pointer belongs
// to the element and lasts no longer than its attribute does.
const char* DaeAttribute(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}

const char* DaeText(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

str DaeReference(const char* reference) {
    if (!reference || !*reference) return str();
    // One byte off the front, whatever it is; a UTF-8 lead byte takes its
    // continuation bytes with it so the rest stays well-formed.
    int skip = 1;
    const auto lead = static_cast<unsigned char>(reference[0]);
    // An "#arm" skips this block and gives "arm". A lead byte followed by two continuation bytes
    // skips 3; the closing zero is no continuation byte, so the loop cannot run past the end.
    if (lead >= 0xC0) {
        while (skip < 4 && (static_cast<unsigned char>(reference[skip]) & 0xC0) == 0x80) ++skip;
    }
    return str(reference + skip);
}

// ---------------------------------------------------------------- sources

int TDaeSources::ParamSize(const str& type) {
    // Built on the first call and shared by later ones.
    static const TParamSizes table;
    str lower = type;
    lower.ToLower();
    const auto it = table.sizes.find(lower);
    // Unknown types count as one value, so an unfamiliar scalar type still advances the position
    // by one.
    return it == table.sizes.end() ? 1 : it->second;
}

// Returns false in every case so that callers can report and leave in one statement; the fault
// handler is optional.
bool TDaeSources::Fail(const str& why) const {
    if (mFault) mFault(why);
    return false;
}

bool TDaeSources::ReadSource(const TiXmlElement* source) {
    bool ok = true;
    // The results are joined with &=, which does not short-circuit: a faulty array makes the
    // result false, yet the other arrays and the accessor are still read.
    if (const TiXmlElement* a = source->FirstChildElement("float_array")) ok &= ReadArray(a, mFloatArrays);
    if (const TiXmlElement* a = source->FirstChildElement("int_array")) ok &= ReadArray(a, mIntArrays);
    if (const TiXmlElement* a = source->FirstChildElement("Name_array")) ok &= ReadArray(a, mNameArrays);
    // IDREF lists share the map of the name arrays, so both kinds are found through the same name
    // accessors.
    if (const TiXmlElement* a = source->FirstChildElement("IDREF_array")) ok &= ReadArray(a, mNameArrays);
    // Has to follow the arrays, because the accessor is resolved against the maps and the
    // last-array pointers they fill.
    ok &= ReadAccessor(DaeAttribute(source, "id"), source);
    return ok;
}

template <class T>
bool TDaeSources::ReadArray(const TiXmlElement* element, std::map<str, std::vector<T>>& arrays) {
    const str id = DaeAttribute(element, "id");
    mLastArrayId = id;
    // All three are cleared before one is set, so after an array has been read just one is
    // non-null and tells ReadAccessor its type.
    mLastInt = nullptr;
    mLastFloat = nullptr;
    mLastName = nullptr;
    auto remember = [this](const std::vector<T>* array) {
        if constexpr (std::is_same_v<T, float>)
            mLastFloat = array;
        else if constexpr (std::is_same_v<T, int32_t>)
            mLastInt = array;
        else
            mLastName = array;
    };
    // The first array with an identifier wins; a repeat is not parsed again but does become the
    // last array read.
    if (const auto found = arrays.find(id); found != arrays.end()) {
        remember(&found->second);
        return true;
    }

    // Entered in the map before any check, so an array that fails stays there with the values it
    // got. Pointers to it remain valid as more are added, since std::map does not move its
    // elements.
    std::vector<T>& array = arrays[id];
    remember(&array);
    int count = 0;
    if (element->QueryIntAttribute("count", &count) != TIXML_SUCCESS)
        return Fail(str::Format("%s %s has no count", element->Value(), id.CStr()));
    if (count < 0) return Fail(str::Format("%s %s has a count of %d", element->Value(), id.CStr(), count));
    if constexpr (std::is_same_v<T, float>)
        ReadFloatList(DaeText(element), count, array);
    else if constexpr (std::is_same_v<T, int32_t>)
        ReadIntList(DaeText(element), count, array);
    else
        ReadNameList(DaeText(element), count, array);
    if (array.size() < size_t(count))
        return Fail(str::Format("%s %s holds %d of its %d values", element->Value(), id.CStr(),
                                int(array.size()), count));
    return true;
}

bool TDaeSources::ReadAccessor(const str& sourceId, const TiXmlElement* source) {
    // A source identifier is used once across all three types; reading the same source again keeps
    // the first accessor.
    if (mFloatAccessors.count(sourceId) || mIntAccessors.count(sourceId) || mNameAccessors.count(sourceId))
        return true;
    const TiXmlElement* technique = source->FirstChildElement("technique_common");
    const TiXmlElement* accessor = technique ? technique->FirstChildElement("accessor") : nullptr;
    // A source without a common accessor is no fault; it just cannot be found by an input later.
    if (!accessor) return true;

    const str ref = DaeReference(DaeAttribute(accessor, "source"));
    if (const auto f = mFloatArrays.find(ref); f != mFloatArrays.end())
        return MakeAccessor(sourceId, accessor, f->second, mFloatAccessors);
    if (const auto i = mIntArrays.find(ref); i != mIntArrays.end())
        return MakeAccessor(sourceId, accessor, i->second, mIntAccessors);
    if (const auto n = mNameArrays.find(ref); n != mNameArrays.end())
        return MakeAccessor(sourceId, accessor, n->second, mNameAccessors);
    // An accessor that names its own source reads the array just read.
    if (ref.Equals(sourceId)) {
        if (mLastFloat && !mLastInt && !mLastName)
            return MakeAccessor(sourceId, accessor, *mLastFloat, mFloatAccessors);
        if (mLastInt && !mLastFloat && !mLastName)
            return MakeAccessor(sourceId, accessor, *mLastInt, mIntAccessors);
        if (mLastName && !mLastFloat && !mLastInt)
            return MakeAccessor(sourceId, accessor, *mLastName, mNameAccessors);
    }
    return Fail(str::Format("the accessor of source %s names no array (%s)", sourceId.CStr(), ref.CStr()));
}

// The accessor keeps the address of array, so array must be the element stored in the map and not
// a temporary copy.
template <class T>
bool TDaeSources::MakeAccessor(const str& sourceId, const TiXmlElement* element, const std::vector<T>& array,
                               std::map<str, TDaeAccessor<T>>& accessors) {
    TDaeAccessor<T> accessor;
    accessor.count = IntAttribute(element, "count");
    accessor.stride = IntAttribute(element, "stride");
    accessor.offset = IntAttribute(element, "offset");
    if (accessor.count < 0 || accessor.stride < 0 || accessor.offset < 0)
        return Fail(
            str::Format("the accessor of source %s has a negative count, stride or offset", sourceId.CStr()));
    // A missing stride reads as 0 and means tightly packed single values; left at 0, it would make
    // all elements read the same place.
    if (accessor.stride == 0) accessor.stride = 1;
    if (accessor.count > 0) {
        accessor.array = &array;
        if (!array.empty()) {
            int32_t p = 0;
            for (const TiXmlElement* param = element->FirstChildElement("param"); param;
                 param = param->NextSiblingElement("param")) {
                const int n = ParamSize(DaeAttribute(param, "type"));
                // A param without a name is skipped but still moves the position on. Three float
                // params of which the second is unnamed give bound {0, 2}; one named float4x4
                // gives 0 to 15.
                if (*DaeAttribute(param, "name"))
                    for (int k = 0; k < n; ++k) accessor.bound.push_back(p + k);
                p += n;
            }
        }
    }
    accessors[sourceId] = std::move(accessor);
    return true;
}

// The input refers to a source's identifier, not to that of its array. Null means that no float
// accessor has that identifier, which includes a source holding integers or names.
const TDaeFloatAccessor* TDaeSources::FindFloatSource(const TiXmlElement* input) const {
    const auto it = mFloatAccessors.find(DaeReference(DaeAttribute(input, "source")));
    return it == mFloatAccessors.end() ? nullptr : &it->second;
}

const TDaeNameAccessor* TDaeSources::FindNameSource(const TiXmlElement* input) const {
    const auto it = mNameAccessors.find(DaeReference(DaeAttribute(input, "source")));
    return it == mNameAccessors.end() ? nullptr : &it->second;
}

}  // namespace VO50
