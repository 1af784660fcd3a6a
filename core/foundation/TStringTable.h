#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/str.h"

namespace VO50 {

// The localised texts of the game, looked up by label.
//
// A table file is a spreadsheet export in XML, plain or behind a "ZXML"
// header (packed size and unpacked size, 32-bit LE, then a zlib stream). Only
// the marks "<Row" and "<Data" are read: the first cell of a row is the
// label, the second the text, XML entities decoded.
//
// A text may refer to arguments ("%1%" .. "%5%") and to other labels
// ("%LABEL%", whose raw text is inserted, never expanded again, so there is
// one level); "%%" is one "%". A missing label or a bad reference gives
// "#####" and a log line (none while quiet), once per label: a text drawn
// on every frame would otherwise fill the log with the same line; so does a
// text that expands past kMaxExpandedBytes (logged even while quiet). With
// the setting "stringtest" on, every character but a space shows as "x".
//
// Files are outside data: a compressed stream is checked against the file
// and against kMaxTableBytes before it is inflated, and a file that fails
// leaves the table as it was. Each row's cells are looked for inside that
// row only, so a load takes time linear in the text's size. An allocation
// failure fails the load or lookup with a log line; it is never thrown.
// Main thread only.
class TStringTable {
public:
    static constexpr size_t kMaxTableBytes = 64u << 20;
    // Longest expanded text: references are inserted raw, so a text of many
    // references to a long text could otherwise grow without bound.
    static constexpr size_t kMaxExpandedBytes = 1u << 20;

    TStringTable() = default;

    // Adds the rows of the named file (any engine name); a label already
    // present gets the new text. false when the file cannot be opened or
    // read; the table is then unchanged.
    bool LoadFile(const str& name);
    // Empties the table, then LoadFile.
    bool Reload(const str& name);
    // LoadFile on bytes already in memory (data may be null when size is 0);
    // name is only for log lines.
    bool LoadBytes(const uint8_t* data, size_t size, const str& name);

    str GetString(const str& label, const str& a1 = str(), const str& a2 = str(), const str& a3 = str(),
                  const str& a4 = str(), const str& a5 = str());
    // The expanded text of label with count arguments.
    str Expand(const str& label, int count, const str* args);

    // Labels beginning "FLASH_", in label order; when there are none, the
    // labels of the form "flash<n>_<n>".
    void GetFlashLabels(std::vector<str>& out) const;

    // While quiet, a missing label is not logged.
    void SetQuiet(bool quiet) { mQuiet = quiet ? 1 : 0; }
    // A label whose absence its user has said already, naming who names it
    // (a place's check as it is built): its missing line is not said.
    void MarkReported(const str& label) { mReported.insert(label); }
    bool IsQuiet() const { return mQuiet != 0; }

    // The raw text of label, or null when missing.
    const str* Find(const str& label) const;
    size_t GetCount() const { return mEntries.size(); }

private:
    bool LoadText(const uint8_t* data, size_t size, const str& name);
    void ParseRows(const char* text, size_t size);
    str ExpandText(const str& label, int count, const str* args);

    std::map<str, str, StrLessOrder> mEntries;
    // Labels already logged as missing (until the next Reload).
    std::set<str, StrLessOrder> mReported;
    uint8_t mQuiet = 0;
    int mStringTest = -1;  // -1 until the first lookup reads the setting
};

}  // namespace VO50
