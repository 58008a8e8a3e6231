// Applying big database and role lists to an instance, first into an empty
// instance (goal: under 50 ms) and again over the kept nodes (under 25 ms),
// and a navigator frame with the instance's "Users" open. Each apply also
// reports how many allocations it made.
#include "allocations.h"
#include "info_rows/language.h"
#include "stats.h"
#include "net/client.h"
#include "support/gui_harness.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::instance;

constexpr int kDbs = 2000;
constexpr int kRoles = 20000;

std::string db_rows() {
    std::string out = "[";
    for (int i = 0; i < kDbs; ++i)
        out += fmt::format(R"({}{{"oid":{},"name":"db_{:04}","comment":null}})", i ? "," : "", 16384 + i, i);
    return out + "]";
}

// Every role is a member of three others; every tenth can log in.
std::string role_rows() {
    std::string out = "[";
    for (int i = 0; i < kRoles; ++i)
        out += fmt::format(R"({}{{"oid":{},"rolname":"role_{:05}","rolcanlogin":{},"memberof":[{},{},{}],"rolconnlimit":-1}})",
                           i ? "," : "", 100000 + i, i, i % 10 == 0 ? "true" : "false", 100000 + (i + 1) % kRoles,
                           100000 + (i + 7) % kRoles, 100000 + (i + 101) % kRoles);
    return out + "]";
}

std::shared_ptr<Instance> make_instance(const agent::AgentHandle& agent) {
    return std::make_shared<Instance>(NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
                                      InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(),
                                      NodeWeak());
}

// The applied database list sends its bloat and space requests; they fail at
// once here (no agent). Each timed apply starts with the client idle, so one
// repetition's completions do not run beside the next, and the time the
// client takes to finish them all is reported apart.
double drain_ms() {
    const auto start = std::chrono::steady_clock::now();
    while (net::Client::shared().in_flight() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void apply_both(Instance& inst, const std::string& dbs, const std::string& roles) {
    inst.db_request = velk::tree::testing::answered("db-list", velk::tree::testing::http_reply(200, velk::tree::testing::envelope(dbs)));
    inst.role_request = velk::tree::testing::answered("role-list", velk::tree::testing::http_reply(200, velk::tree::testing::envelope(roles)));
    inst.poll_tree();
}

void BM_InstanceListsFirst(benchmark::State& state) {
    auto agent = std::make_shared<agent::Agent>();
    const std::string dbs = db_rows(), roles = role_rows();
    double drain = 0;
    std::uint64_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto inst = make_instance(agent);
        state.ResumeTiming();
        // The client is idle here: what is counted is the apply's own.
        const std::uint64_t before = bench::allocations();
        apply_both(*inst, dbs, roles);
        made += bench::allocations() - before;
        state.PauseTiming();
        if (inst->db_request || inst->role_request) state.SkipWithError("not applied");
        drain = std::max(drain, drain_ms());
        inst.reset();
        state.ResumeTiming();
    }
    state.counters["slowest_drain_ms"] = drain;
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InstanceListsFirst)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_InstanceListsKept(benchmark::State& state) {
    auto agent = std::make_shared<agent::Agent>();
    const std::string dbs = db_rows(), roles = role_rows();
    auto inst = make_instance(agent);
    apply_both(*inst, dbs, roles);
    double drain = drain_ms();
    std::uint64_t made = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocations();
        apply_both(*inst, dbs, roles);
        made += bench::allocations() - before;
        state.PauseTiming();
        if (inst->db_request || inst->role_request) state.SkipWithError("not applied");
        drain = std::max(drain, drain_ms());
        state.ResumeTiming();
    }
    state.counters["slowest_drain_ms"] = drain;
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InstanceListsKept)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_NavigatorUsersOpen(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto inst = make_instance(agent);
    apply_both(*inst, db_rows(), role_rows());
    auto host = std::make_shared<Node>(NodeHeader({3, 0, 0, NodeType::Host}, "h", "", net::make_address(), agent));
    host->header_mut().children.push_back(inst);
    inst->header().opened = true;
    for (const NodeRef& child : inst->children())
        if (child->id().ty == NodeType::User) child->header().opened = true;
    const info_rows::Language& lang = info_rows::english();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({280, 800});
        if (ui::Window w{"nav", nullptr, ImGuiWindowFlags_NoDecoration}) host->show_children(tree, false, lang);
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_NavigatorUsersOpen)->Unit(benchmark::kMicrosecond);

// A settled frame of the instance's "sql" tab over those lists: the
// database and user choosers closed, nothing sent. It allocates nothing.
void BM_InstanceSqlTabFrame(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto inst = make_instance(agent);
    apply_both(*inst, db_rows(), role_rows());
    drain_ms();
    inst->tab = InstanceTab::Sql;
    const info_rows::Language& lang = info_rows::english();
    // Made into a std::function once: one made per frame would count.
    const std::function<void()> draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 780});
        ui::Window window("##center");
        inst->show_side(tree, lang);
        inst->show(tree, lang);
    };
    gui.frames(5, draw);
    std::uint64_t made = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocations();
        gui.frame(draw);
        made += bench::allocations() - before;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InstanceSqlTabFrame)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

}  // namespace
