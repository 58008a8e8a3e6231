// The config and HBA tabs on large replies: decoding 20,000 settings, and the
// headless frames of both tables with filters typed in two columns (once the
// rows are chosen, and the frame of the keystroke that chooses them again).
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/config/panel.h"
#include "tree/instance/hba/panel.h"
#include "info_rows/language.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace {

using namespace velk;

// Every seventh setting awaits a restart, and every third has a current value that differs from
// its reset value: setting_3 resets to "3kB" but shows "4kB".
std::string settings_body(int n) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += fmt::format(R"({{"category":"Category {}","name":"setting_{}","pending_restart":{},)"
                           R"("short_desc":"Sets the value number {} of the server","show_reset_val":"{}kB",)"
                           R"("show_setting":"{}kB","source":"default"}})",
                           i % 41, i, i % 7 == 0 ? "true" : "false", i, i, i % 3 == 0 ? i + 1 : i);
    }
    return out + "]}";
}

tree::instance::hba::HbaSettings hba_rules(int n) {
    tree::instance::hba::HbaSettings out;
    for (int i = 0; i < n; ++i) {
        tree::instance::hba::HbaConfig r;
        r.ty = i % 2 ? "host" : "hostssl";
        r.database = {"sales", fmt::format("db{}", i), "reports", "all", "replication"};
        r.user_name = {"app", fmt::format("user{}", i), "postgres", "backup", "monitor"};
        r.options = {"clientcert=verify-full", "map=a", "x=1", "y=2", fmt::format("z={}", i)};
        r.address = fmt::format("10.0.{}.{}", i / 256 % 256, i % 256);
        r.auth_method = "scram-sha-256";
        out.push_back(std::move(r));
    }
    return out;
}

void BM_DecodeTwentyThousandSettings(benchmark::State& state) {
    // Built once outside the loop, so only the decoding is timed, along with freeing the previous
    // rows as `rows` leaves scope.
    const std::string body = settings_body(20000);
    for (auto _ : state) {
        auto rows = tree::instance::config::decode_common_settings(body);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DecodeTwentyThousandSettings)->Unit(benchmark::kMillisecond);

// Both panels filled and ready to draw, with a harness of their own. `agent` must stay declared
// above `config` and `hba`: members are initialised in declaration order, and both take it.
struct Views {
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    tree::instance::config::ConfigPanel config{agent, net::make_address("h", 5432)};
    tree::instance::hba::HbaPanel hba{agent, net::make_address("h", 5432)};
    // `settings` config rows and half as many HBA rules.
    explicit Views(int settings = 20000) {
        tree::instance::config::apply_common_settings(
            config, *tree::instance::config::decode_common_settings(settings_body(settings)));
        tree::instance::hba::apply_hba_settings(hba, hba_rules(settings / 2));
    }
    // The inner block ends the config window before the HBA one begins. The size is set twice
    // because Dear ImGui applies it to the next window only.
    void draw() {
        {
            ImGui::SetNextWindowSize({1200, 800});
            ui::Window w("##config");
            tree::instance::config::show_config(config, info_rows::english());
        }
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##hba");
        tree::instance::hba::show_hba(hba, info_rows::english());
    }
};

void BM_FilteredTablesSettledFrame(benchmark::State& state) {
    Views v;
    // "setting_1" occurs in 11,111 of the 20,000 names (1, 10 to 19, 100 to 199 and so on), while
    // "number" occurs in every description, so the second filter costs work without narrowing
    // anything. "db1" and "z=1" occur in the same 1,111 rules.
    v.config.filter.name = "setting_1";
    v.config.filter.short_desc = "number";
    v.hba.filter.database_filter = "db1";
    v.hba.filter.options_filter = "z=1";
    // The filters are set before these frames, so the rows are chosen here and the timed frames
    // find them unchanged.
    v.gui.frames(3, [&] { v.draw(); });
    for (auto _ : state) v.gui.frame([&] { v.draw(); });
}
BENCHMARK(BM_FilteredTablesSettledFrame)->Unit(benchmark::kMicrosecond);

// The settled frame of both tables at 20,000 and 200,000 settings (10,000 and
// 100,000 HBA rules), timed alternately.
void BM_FilteredTablesSettledFrameTwoSizes(benchmark::State& state) {
    // Both sets exist throughout, so building them stays out of the timing. In the large one the
    // name filter's text occurs in 111,111 settings and "db1" in 11,111 rules.
    Views small(20000), large(200000);
    for (Views* v : {&small, &large}) {
        v->config.filter.name = "setting_1";
        v->config.filter.short_desc = "number";
        v->hba.filter.database_filter = "db1";
        v->hba.filter.options_filter = "z=1";
        v->gui.frames(3, [v] { v->draw(); });
    }
    velk::bench::time_two_sizes(state, [&] { small.gui.frame([&] { small.draw(); }); },
                                [&] { large.gui.frame([&] { large.draw(); }); });
}
BENCHMARK(BM_FilteredTablesSettledFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// The opposite of the settled frame: no timed frame can reuse the rows chosen by the one before.
void BM_FilteredTablesKeystrokeFrame(benchmark::State& state) {
    Views v;
    v.config.filter.short_desc = "number";
    v.hba.filter.options_filter = "z=1";
    v.gui.frames(3, [&] { v.draw(); });
    bool flip = false;
    for (auto _ : state) {
        // Each frame sees a changed filter in both tables, as a keystroke does.
        flip = !flip;
        // The two texts differ in how much they leave: 11,111 names contain "setting_1" but only
        // 1,111 contain "setting_2". "db1" shares its 1,111 rules with "z=1", while no rule
        // contains both "db2" and "z=1", so the HBA table alternates between many rows and none.
        v.config.filter.name = flip ? "setting_1" : "setting_2";
        v.hba.filter.database_filter = flip ? "db1" : "db2";
        v.gui.frame([&] { v.draw(); });
    }
}
BENCHMARK(BM_FilteredTablesKeystrokeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
