// An "inst-space" reply of 5,000 databases and 1,000 tablespaces decoded and
// applied to an instance that knows those databases (each with its
// "Schemas" node), as its poll does when the reply arrives.
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/instance/space/inst_space.h"
#include "tree/tree_test_support.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>

namespace {

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::instance;

// Both builders below count with these two: `db_list` and `space_reply` must run over the same
// databases, or the space rows would name oids the instance never got.
constexpr int kDbs = 5000;
constexpr int kTbs = 1000;

// The database list the instance learns first. Oids start at 16384 in step with the names, so i =
// 12 gives oid 16396 and "db_0012", the same pair `space_reply` writes for that i.
std::string db_list() {
    std::string out = "[";
    for (int i = 0; i < kDbs; ++i)
        out += fmt::format(R"({}{{"oid":{},"name":"db_{:04}","comment":null}})", i ? "," : "", 16384 + i, i);
    return out + "]";
}

// Each tablespace holds five databases, since i % 1000 picks it: database 1234 lies in "tbs_0234"
// with oid 20234, which is also the oid and name of entry 234 in "tbs_info".
std::string space_reply() {
    std::string out = R"({"db_info":[)";
    for (int i = 0; i < kDbs; ++i)
        out += fmt::format(R"({}{{"db_oid":{},"dbname":"db_{:04}","size":{},"spc_oid":{},"tablespace":"tbs_{:04}"}})",
                           i ? "," : "", 16384 + i, i, 7000000 + i * 9973, 20000 + i % kTbs, i % kTbs);
    out += R"(],"tbs_info":[)";
    for (int i = 0; i < kTbs; ++i)
        out += fmt::format(R"({}{{"description":null,"location":"/srv/tbs_{:04}","size":{},"spc_oid":{},"spcname":"tbs_{:04}"}})",
                           i ? "," : "", i, 50000000 + i * 31, 20000 + i, i);
    return out + R"(],"log_size":48234496,"wal_size":1073741824})";
}

void BM_InstSpaceDecodeAndApply(benchmark::State& state) {
    auto agent = std::make_shared<agent::Agent>();
    Instance inst(NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
                  InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    // The databases must be in place before the loop, so an already answered request is planted
    // and one poll applies it.
    inst.db_request = tree::testing::answered("db-list", tree::testing::http_reply(200, tree::testing::envelope(db_list())));
    inst.poll_tree();
    const std::string body = tree::testing::envelope(space_reply());
    for (auto _ : state) {
        state.PauseTiming();
        // A successful apply clears the request, so each iteration needs a new one; it is made
        // with the clock stopped, and only the decode and apply are timed. The instance is kept,
        // so from the second iteration on the same sizes are applied over those already there.
        inst.space_request = tree::testing::answered("inst-space", tree::testing::http_reply(200, body));
        state.ResumeTiming();
        apply_inst_space(inst, std::nullopt);
        if (inst.space_request) state.SkipWithError("the reply did not apply");
    }
}
BENCHMARK(BM_InstSpaceDecodeAndApply)->Unit(benchmark::kMillisecond);

}  // namespace
