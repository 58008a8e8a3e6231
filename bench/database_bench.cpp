// The databases list of an instance with 2,000 databases owned by 5,000
// roles, and a database page with 500 special-settings lines, as headless
// frames.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>

namespace {

using namespace velk;
using tree::instance::database::Database;
using tree::instance::database::DatabaseTotal;

// The agent is declared first because the initialisers of inst and tree use it, and members are
// initialised in the order of declaration.
struct Instance {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<tree::instance::Instance> inst = std::make_shared<tree::instance::Instance>(
        tree::NodeHeader({7, 0, 7, tree::NodeType::Instance}, "i", "", net::make_address(), agent),
        tree::instance::InstanceInfo{}, tree::NodeWeak(), tree::NodeWeak());
    tree::Tree tree{agent};

    // Puts an answered request into one of the instance's own slots and polls at once, so the data
    // has gone through the normal reply path when this returns.
    void apply(std::optional<agent::PendingRequest>& field, const char* name, std::string output) {
        field = tree::testing::answered(name, tree::testing::http_reply(200, tree::testing::envelope(output)));
        inst->poll_tree();
    }
    // With databases to build, roles must be above 0, as the owner is taken modulo roles; with
    // settings lines, per_entry must be above 0 too. The role list is applied before the databases
    // that refer to it.
    Instance(int dbs, int roles, int settings_lines, int per_entry = 10) {
        std::string r = "[";
        for (int i = 0; i < roles; ++i)
            r += fmt::format(R"({}{{"oid":{},"rolname":"role_{}","rolcanlogin":{}}})", i ? "," : "", 10000 + i, i,
                             i % 2 ? "true" : "false");
        apply(inst->role_request, "role-list", r + "]");
        std::string d = "[";
        for (int i = 0; i < dbs; ++i) {
            // The object is left open here so that settings can follow, and is closed at the end
            // of the pass. Owners wrap around: with 5,000 roles, database 6000 belongs to oid
            // 11000, which is role_1000.
            d += fmt::format(R"({}{{"oid":{},"name":"db_{}","comment":"database number {}","owner":{})", i ? "," : "",
                             16384 + i, i, i, 10000 + i % roles);
            if (i == 0 && settings_lines) {
                d += R"(,"special_settings":[)";
                // Whole entries are written and a remainder is dropped: 500 lines at 10 per entry
                // make 50 entries, and 505 would make 50 as well. Entry e belongs to role oid
                // 10000 + e.
                for (int e = 0; e < settings_lines / per_entry; ++e) {
                    d += fmt::format(R"({}{{"db_oid":16384,"role_oid":{},"set_config":[)", e ? "," : "", 10000 + e);
                    for (int l = 0; l < per_entry; ++l) d += fmt::format(R"({}"setting_{}_{}=value {}")", l ? "," : "", e, l, l);
                    d += "]}";
                }
                d += "]";
            }
            d += "}";
        }
        apply(inst->db_request, "db-list", d + "]");
    }
};

template <class Draw>
void frames(benchmark::State& state, Draw draw) {
    test::GuiHarness gui;
    auto frame = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        draw();
    };
    // Three frames before the clock starts keep first-time window and layout work out of the
    // figures.
    gui.frames(3, frame);
    for (auto _ : state) gui.frame(frame);
}

void BM_DatabasesListFrame(benchmark::State& state) {
    Instance i(2000, 5000, 0);
    // The cast is unchecked and relies on the databases node being the instance's first child; a
    // change in the order of children has to be followed here and in DatabasesList.
    auto& total = static_cast<DatabaseTotal&>(*i.inst->children()[0]);
    frames(state, [&] {
        total.show_header(i.tree, info_rows::english());
        total.show(i.tree, info_rows::english());
    });
}
BENCHMARK(BM_DatabasesListFrame)->Unit(benchmark::kMicrosecond);

// The stored frame function holds this and a reference into the instance's tree, so an object must
// stay where it was built; a copied function would go on drawing the first one.
struct DatabasesList {
    Instance i;
    test::GuiHarness gui;
    std::function<void()> frame;
    explicit DatabasesList(int dbs) : i(dbs, 5000, 0) {
        auto& total = static_cast<DatabaseTotal&>(*i.inst->children()[0]);
        // Capturing total by reference binds to the node itself and not to the local name, so it
        // stays valid after the constructor returns, for as long as the instance keeps that node.
        frame = [this, &total] {
            ImGui::SetNextWindowSize({1200, 800});
            ui::Window w("##center");
            total.show_header(i.tree, info_rows::english());
            total.show(i.tree, info_rows::english());
        };
        gui.frames(3, frame);
    }
};

// The databases list of 2,000 and of 20,000 databases.
void BM_DatabasesListFrameTwoSizes(benchmark::State& state) {
    // Both sizes have 5,000 roles, so the number of databases is what differs. In the large one
    // each role owns four.
    DatabasesList small(2000), large(20000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.frame); }, [&] { large.gui.frame(large.frame); });
}
BENCHMARK(BM_DatabasesListFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_DatabaseInfoFrameWith500SettingLines(benchmark::State& state) {
    // Fifty entries of ten lines, or one entry of all 500.
    const int per_entry = static_cast<int>(state.range(0));
    Instance i(1, 5000, 500, per_entry);
    // The instance was built with one database, so begin() is the one that carries the special
    // settings.
    Database& db = *i.inst->db_map->begin()->second;
    // This counts entries and not lines: 50 are expected for an argument of 10, and 1 for an
    // argument of 500.
    if (db.special_settings.size() != static_cast<std::size_t>(500 / per_entry))
        state.SkipWithError("special settings did not apply");
    frames(state, [&] {
        db.show_side(i.tree, info_rows::english());
        db.show(i.tree, info_rows::english());
    });
}
BENCHMARK(BM_DatabaseInfoFrameWith500SettingLines)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
