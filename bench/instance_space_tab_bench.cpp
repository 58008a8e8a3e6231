// The instance space tab on a big instance: one "Bloating" click on an
// instance of 500 databases (1,000 requests started in one frame against the
// local test agent), and the bloating view of 200 databases with 500 bloated
// tables each as a headless frame, most of them out of view.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/instance/space/space_tab.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

namespace {

using namespace velk;
using Clock = std::chrono::steady_clock;
using tree::instance::Instance;

// Builds an instance whose `db_map` is filled on return, by polling an already answered database
// list. Applying the list also starts bloat requests, so a caller has to wait for them or drop
// them before it measures anything.
std::shared_ptr<Instance> instance_of(const agent::AgentHandle& agent, int databases) {
    auto host = std::make_shared<tree::Node>(tree::NodeHeader({3, 1, 0, tree::NodeType::Host}, "h", "",
                                                              net::make_address("127.0.0.1", 22), agent));
    auto inst = std::make_shared<Instance>(
        tree::NodeHeader({7, 3, 7, tree::NodeType::Instance}, "main", "", net::make_address(), agent),
        tree::instance::InstanceInfo{"", "", "", 5432, tree::instance::InstanceRole::Leader, false}, host,
        tree::NodeWeak());
    std::string list = "[";
    for (int i = 0; i < databases; ++i) list += fmt::format(R"({}{{"oid":{},"name":"db_{}"}})", i ? "," : "", 16384 + i, i);
    list += "]";
    inst->db_request = tree::testing::answered("db-list", tree::testing::http_reply(200, tree::testing::envelope(list)));
    inst->poll_tree();
    return inst;
}

// Until every bloat request of every database has its reply.
void wait_all(Instance& inst) {
    // Waits for one request after another, which costs about as long as the slowest, since they
    // all run meanwhile. A database may have no request of either kind, hence the tests before the
    // dereference.
    for (auto& [oid, db] : *inst.db_map) {
        if (db->space.bloat.tables.request) test::wait_for_reply(*db->space.bloat.tables.request);
        if (db->space.bloat.indexes.request) test::wait_for_reply(*db->space.bloat.indexes.request);
    }
}

// Times only the click call, which starts two requests for each database; their replies are
// awaited outside the measured span.
void BM_BloatingClickOf500Databases(benchmark::State& state) {
    test::TestAgent server;
    // Every bloat request gets a successful reply with no rows, which keeps the server's share of
    // the work small.
    server.on_other({200, "OK", R"({"result_code":0,"output":[]})"});
    auto agent = std::make_shared<agent::Agent>();
    agent->host = "127.0.0.1";
    agent->port = server.port();
    agent->ticket = "bench-ticket";
    auto inst = instance_of(agent, 500);
    // The requests started by applying the database list must end first, or they would still run
    // beside the first click.
    wait_all(*inst);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tree::instance::click_instance_space_tab(*inst, 1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        // Each click starts with nothing in flight, and the server's record of requests is emptied
        // so it does not grow by 1,000 an iteration.
        wait_all(*inst);
        server.clear_requests();
    }
    // Written by hand, not counted: 500 databases times tables and indexes. It has to change with
    // the database count above.
    state.counters["requests"] = 1000;
}
// The iteration count is fixed because the library would otherwise choose it from the manual time,
// which leaves out the waits, and the run could take far longer than that time suggests.
BENCHMARK(BM_BloatingClickOf500Databases)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Bloat factors cycle from 1.0 to 3.9 and the wasted bytes grow by 8192 a row: row 499 has 2.9 and
// 4,087,808.
std::string table_body(int db) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < 500; ++i)
        out += fmt::format(R"({}{{"db_oid":{},"schemaname":"sales","tablename":"orders_{}","tbloat":{},)"
                           R"("wastedbytes":{}}})",
                           i ? "," : "", 16384 + db, i, 1.0 + (i % 30) / 10.0, 8192 * (i % 500));
    return out + "]}";
}

void BM_BloatingFrameOf200DatabasesWith500Rows(benchmark::State& state) {
    auto agent = std::make_shared<agent::Agent>();
    auto inst = instance_of(agent, 200);
    int n = 0;
    for (auto& [oid, db] : *inst->db_map) {
        auto& tables = db->space.bloat.tables;
        // A true result means the body did not decode.
        if (tree::instance::database::space::bloat::tables::parse_bloat_table_reply(tables, table_body(n++)))
            state.SkipWithError("decode");
        // The rows are already parsed in, so both requests are dropped and the frames have no
        // reply left to wait for or pick up.
        tables.request.reset();
        db->space.bloat.indexes.request.reset();
    }
    // Set directly instead of through `click_instance_space_tab`, which would start new requests
    // for every database.
    inst->space->tab = 1;
    tree::Tree tree{agent};
    test::GuiHarness gui;
    auto frame = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        tree::instance::show_instance_space(*inst, tree, info_rows::english());
    };
    gui.frames(3, frame);
    for (auto _ : state) gui.frame(frame);
}
BENCHMARK(BM_BloatingFrameOf200DatabasesWith500Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
