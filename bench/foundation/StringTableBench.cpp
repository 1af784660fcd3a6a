#include <benchmark/benchmark.h>

#include <string>

#include "core/foundation/TStringTable.h"

namespace {

using namespace VO50;

// rows rows of a spreadsheet export, seven of every eight without cells (the
// shape that made each row search to the end of the text).
std::string Table(int64_t rows) {
    std::string xml = "<Workbook><Table>\n";
    for (int64_t i = 0; i < rows; ++i) {
        if (i % 8 != 0)
            xml += "<Row ss:Height=\"12\"></Row>\n";
        else
            xml += "<Row><Cell><Data ss:Type=\"String\">LABEL_" + std::to_string(i) +
                   "</Data></Cell><Cell><Data ss:Type=\"String\">Some text &amp; more</Data></Cell></Row>\n";
    }
    return xml + "</Table></Workbook>\n";
}

// Load time against the table's size. The scan is linear; the label map adds
// log N per row. Compare the per-byte rate across sizes and against the
// reference below: a quadratic scan loses a factor of 64 over this range.
void BM_StringTableLoad(benchmark::State& state) {
    const std::string text = Table(state.range(0));
    for (auto _ : state) {
        TStringTable table;
        table.LoadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), str("bench"));
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetComplexityN(int64_t(text.size()));
}
BENCHMARK(BM_StringTableLoad)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oNLogN);

// The reference in the same run: one pass over the same text for "<Row",
// the least any reader must do.
void BM_StringTableScanReference(benchmark::State& state) {
    const std::string text = Table(state.range(0));
    for (auto _ : state) {
        size_t rows = 0;
        for (size_t at = text.find("<Row"); at != std::string::npos; at = text.find("<Row", at + 1)) ++rows;
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetComplexityN(int64_t(text.size()));
}
BENCHMARK(BM_StringTableScanReference)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oNLogN);

}  // namespace
