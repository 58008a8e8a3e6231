// A database with 20,000 bloated indexes, 20,000 bloated tables and 20,000
// table horizons: each reply decoded with its cells formatted, and each view
// as a headless frame.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/space/panel.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>

namespace {

using namespace velk;
namespace space = tree::instance::database::space;

constexpr int kRows = 20000;

// The sizes and percentages run through negative, zero and positive values, so the cells are
// formatted with both signs: extra_size is -106496 in row 0, 0 in row 13 and 8192 in row 14. The
// products are int: i * 8192 reaches 1,638,391,808 at 200,000 rows, and real_size would overflow a
// little past 262,000.
std::string index_body(int rows = kRows) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < rows; ++i)
        out += fmt::format(R"({}{{"schemaname":"sales","tblname":"orders_{}","idxname":"orders_{}_placed_idx",)"
                           R"("real_size":{},"extra_size":{},"extra_pct":{},"fillfactor":90,"bloat_size":{},)"
                           R"("bloat_pct":{},"is_na":false,"db_oid":16389}})",
                           i ? "," : "", i, i, 344064 + i * 8192, 8192 * (i % 50) - 106496, (i % 97) * 1.37 - 20.5,
                           8192 * (i % 40) - 81920, (i % 89) * 1.11 - 15.25);
    return out + "]}";
}

// The bloat factor cycles from 1.0 to 3.9 over 30 rows, and the wasted bytes from 0 to 4,087,808
// over 500, so neighbouring rows differ in their text.
std::string table_body(int rows = kRows) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < rows; ++i)
        out += fmt::format(R"({}{{"db_oid":16389,"schemaname":"sales","tablename":"orders_{}","tbloat":{},)"
                           R"("wastedbytes":{}}})",
                           i ? "," : "", i, 1.0 + (i % 30) / 10.0, 8192 * (i % 500));
    return out + "]}";
}

// Each 9th row, starting with row 0, has null for the last maintenance. The other values bring
// their own quotes, as the placeholder has none: row 9 gives null, row 10 gives "10 days
// 04:12:55".
std::string horizon_body(int rows = kRows) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < rows; ++i)
        out += fmt::format(R"({}{{"relname":"orders_{}","relfrozenxid":{},"horizon":{},"maint_count":{},)"
                           R"("since_last_maint":{}}})",
                           i ? "," : "", i, 700 + i * 31, 1000 + i * 17, i % 40,
                           i % 9 ? fmt::format(R"("{} days 04:12:55")", i % 30) : "null");
    return out + "]}";
}

void BM_DecodeIndexBloat(benchmark::State& state) {
    const std::string body = index_body();
    // The list lives outside the loop, so from the second pass on the parser writes into a list
    // that still holds the previous reply.
    space::bloat::indexes::IndexBloatList list;
    for (auto _ : state) benchmark::DoNotOptimize(space::bloat::indexes::parse_bloat_index_reply(list, body));
}
BENCHMARK(BM_DecodeIndexBloat)->Unit(benchmark::kMillisecond);

void BM_DecodeTableBloat(benchmark::State& state) {
    const std::string body = table_body();
    space::bloat::tables::TableBloatList list;
    for (auto _ : state) benchmark::DoNotOptimize(space::bloat::tables::parse_bloat_table_reply(list, body));
}
BENCHMARK(BM_DecodeTableBloat)->Unit(benchmark::kMillisecond);

void BM_DecodeTableHorizons(benchmark::State& state) {
    const std::string body = horizon_body();
    space::frozen::TableHorizons h;
    for (auto _ : state) benchmark::DoNotOptimize(space::frozen::parse_frozen_horizons_reply(h, body));
}
BENCHMARK(BM_DecodeTableHorizons)->Unit(benchmark::kMillisecond);

// Draws inside one window of fixed size, which bounds how much of a table can be in view. Being in
// the unnamed namespace, it does not clash with the template of the same name in another benchmark
// source.
template <class Draw>
void frames(benchmark::State& state, Draw draw) {
    test::GuiHarness gui;
    auto frame = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        draw();
    };
    // These frames are not timed; they take the work of showing a list for the first time, which
    // BM_IndexBloatMeasureFrame measures separately.
    gui.frames(3, frame);
    for (auto _ : state) gui.frame(frame);
}

void BM_IndexBloatFrame(benchmark::State& state) {
    space::bloat::indexes::IndexBloatList list;
    // The parser returns something that tests true on failure, so a plain if means the reply was
    // not read. Decoding happens here, before the timed frames.
    if (space::bloat::indexes::parse_bloat_index_reply(list, index_body())) state.SkipWithError("decode");
    frames(state, [&] { space::bloat::indexes::show_bloat_indexes(list, info_rows::english()); });
}
BENCHMARK(BM_IndexBloatFrame)->Unit(benchmark::kMicrosecond);

void BM_TableBloatFrame(benchmark::State& state) {
    space::bloat::tables::TableBloatList list;
    if (space::bloat::tables::parse_bloat_table_reply(list, table_body())) state.SkipWithError("decode");
    frames(state, [&] { space::bloat::tables::show_bloat_tables(list, info_rows::english(), std::nullopt); });
}
BENCHMARK(BM_TableBloatFrame)->Unit(benchmark::kMicrosecond);

void BM_TableHorizonsFrame(benchmark::State& state) {
    space::frozen::TableHorizons h;
    if (space::frozen::parse_frozen_horizons_reply(h, horizon_body())) state.SkipWithError("decode");
    frames(state, [&] {
        // Summary and tables share the window, so the figure covers both; SpaceTables below draws
        // the tables without the summary.
        space::frozen::frozen_horizons_summary(h, info_rows::english());
        space::frozen::show_frozen_horizons_tables(h, info_rows::english(), std::nullopt);
    });
}
BENCHMARK(BM_TableHorizonsFrame)->Unit(benchmark::kMicrosecond);

// The three tables of the space tab in one frame, each of `rows` rows.
struct SpaceTables {
    test::GuiHarness gui;
    space::bloat::indexes::IndexBloatList indexes;
    space::bloat::tables::TableBloatList tables;
    space::frozen::TableHorizons horizons;
    // Holds this, so the object must not be copied or moved once built.
    std::function<void()> frame;
    bool ok = true;
    explicit SpaceTables(int rows) {
        // The chain stops at the first reply that fails, leaving the later lists empty. The
        // constructor still draws its frames, and the benchmark reads ok before it times anything.
        ok = !space::bloat::indexes::parse_bloat_index_reply(indexes, index_body(rows)) &&
             !space::bloat::tables::parse_bloat_table_reply(tables, table_body(rows)) &&
             !space::frozen::parse_frozen_horizons_reply(horizons, horizon_body(rows));
        frame = [this] {
            const auto lang = &info_rows::english();
            for (int k = 0; k < 3; ++k) {
                // The size applies to the next window alone, so it is set again on every pass. The
                // window ends with the pass, which keeps the three side by side in ImGui's window
                // list and not nested, and their different names keep their state apart.
                ImGui::SetNextWindowSize({1200, 800});
                ui::Window w(k == 0 ? "##indexes" : k == 1 ? "##tables" : "##horizons");
                if (k == 0) space::bloat::indexes::show_bloat_indexes(indexes, *lang);
                if (k == 1) space::bloat::tables::show_bloat_tables(tables, *lang, std::nullopt);
                if (k == 2) space::frozen::show_frozen_horizons_tables(horizons, *lang, std::nullopt);
            }
        };
        gui.frames(3, frame);
    }
};

// The bloat and horizon tables at 20,000 and 200,000 rows each.
void BM_SpaceTablesFrameTwoSizes(benchmark::State& state) {
    // Both sets are decoded and drawn before the timing helper is called, so neither the parsing
    // nor the first measuring of cells is part of the comparison.
    SpaceTables small(kRows), large(10 * kRows);
    if (!small.ok || !large.ok) {
        state.SkipWithError("decode");
        return;
    }
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.frame); }, [&] { large.gui.frame(large.frame); });
}
BENCHMARK(BM_SpaceTablesFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// The first frame after a reply: every cell measured once for the widths.
// Two decoded replies take turns in one table, so each frame shows the
// table a list it did not show in the frame before.
void BM_IndexBloatMeasureFrame(benchmark::State& state) {
    space::bloat::indexes::IndexBloatList lists[2];
    // Both lists come from the same body, so odd and even frames have equal work to do and differ
    // just in which list object they show.
    for (auto& list : lists)
        if (space::bloat::indexes::parse_bloat_index_reply(list, index_body())) state.SkipWithError("decode");
    // No frames are drawn before the loop, since the work that warm-up frames would absorb
    // elsewhere is what this benchmark is after.
    test::GuiHarness gui;
    std::size_t turn = 0;
    for (auto _ : state) {
        gui.frame([&] {
            ImGui::SetNextWindowSize({1200, 800});
            ui::Window w("##center");
            // Frame 0 shows lists[0], frame 1 lists[1], frame 2 lists[0] again. With a single
            // list, the frames after the first would measure an idle table.
            space::bloat::indexes::show_bloat_indexes(lists[turn % 2], info_rows::english());
        });
        ++turn;
    }
}
BENCHMARK(BM_IndexBloatMeasureFrame)->Unit(benchmark::kMillisecond);

}  // namespace
