// A 25 MB "schema-objects" reply of 25,000 tables with their columns,
// indexes and constraints: decoding, the indented text and the tree build in
// one go (goal under 1 s); then headless navigator frames with its "Tables"
// folder open, and the page of a "Schemas" node with 10,000 schemas (goal
// under 2 ms each).
#include "agent/decode.h"
#include "info_rows/language.h"
#include "json/reader.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/schemas/schema_objects.h"
#include "tree/instance/database/schemas/schemas_node.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::instance::database::schemas;

// The reply is built on the first call and kept for the rest of the run, so later calls return the
// same string at no cost.
const std::string& big_reply() {
    static const std::string body = [] {
        // This piece and the closing one are appended as they stand, with single braces. The
        // pieces between them pass through fmt, where a literal brace has to be doubled.
        std::string out = R"({"result_code":0,"output":{"tables":[)";
        std::string indexes;
        for (int t = 0; t < 25000; ++t) {
            // Steps of 10 leave room for the objects that belong to a table. Table 0 is 100000,
            // its primary key and that key's index share 100001, its check is 100002 and its
            // second index 100003; table 1 starts at 100010.
            const int oid = 100000 + t * 10;
            if (t) out += ',';
            out += fmt::format(R"({{"oid":{},"name":"orders_{:05}","description":"orders of region {}","table_size":{},"indexes_size":{},"columns":[)",
                               oid, t, t % 97, 8192 * (t + 1), 4096 * (t + 1));
            const char* types[] = {"bigint", "timestamp with time zone", "numeric(12,2)", "text", "integer", "boolean"};
            // Uses the first four types. Column 0 alone is not null and has a default; that
            // default's raw string needs its own delimiter because the text contains a bracket
            // followed by a quote, which would end a plain one.
            for (int c = 0; c < 4; ++c)
                out += fmt::format(R"({}{{"oid":0,"name":"column_{}","description":"","ty":"{}","not_null":{},"default_value":{}}})",
                                   c ? "," : "", c, types[c], c == 0 ? "true" : "false",
                                   c == 0 ? fmt::format(R"x("nextval('orders_{:05}_id_seq'::regclass)")x", t) : "null");
            out += fmt::format(R"(],"constraints":[{{"oid":{},"name":"orders_{:05}_pkey","description":"","ty":"PRIMARY KEY","columns":["column_0"]}},)"
                               R"({{"oid":{},"name":"orders_{:05}_check","description":"","ty":"CHECK","columns":["column_2"]}}],)"
                               R"("foreign_keys":[],"table_indexes":[{{"oid":{}}},{{"oid":{}}}],"triggers":[]}})",
                               oid + 1, t, oid + 2, t, oid + 1, oid + 3);
            // The full index entries are collected apart, because the reply lists them in an array
            // after all tables. A table refers to them by oid alone, so the ids written here must
            // match those in its "table_indexes".
            if (t) indexes += ',';
            indexes += fmt::format(R"({{"oid":{},"name":"orders_{:05}_pkey","description":"","ty":"btree","columns":["column_0"],"index_size":{}}},)"
                                   R"({{"oid":{},"name":"orders_{:05}_created_idx","description":"","ty":"btree","columns":["column_1"],"index_size":{}}})",
                                   oid + 1, t, 4096 * t, oid + 3, t, 2048 * t);
        }
        out += R"(],"indexes":[)" + indexes +
               R"(],"materialized_views":[],"routines":[],"sequences":[],"types":[],"views":[]}})";
        return out;
    }();
    return body;
}

// The input and results of one decode and build. The agent is declared before the header because
// the header is initialised with it.
struct Built {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    NodeHeader schema{NodeId{2200, 16384, 3, NodeType::Schema}, "public", "", net::make_address("db1", 5432), agent};
    std::string text;
    NodeList folders;
};

// Runs the whole path from reply text to folders: the body is decoded once, and the callback takes
// both the typed objects and the indented text from the same parsed value.
void decode_and_build(Built& b) {
    std::optional<ParsedSchemaObjects> parsed;
    auto error = agent::decode_body(b.agent.get(), agent::OnCode::EndSession, big_reply(),
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        auto objects = ParsedSchemaObjects::deserialize(output);
                                        // Returning the error leaves the parsed objects unset, so
                                        // a reply that does not fit cannot reach the tree build.
                                        if (!objects) return objects.error();
                                        b.text = pretty_json(output, big_reply().size());
                                        parsed = std::move(*objects);
                                        return std::nullopt;
                                    });
    // Stops the program on an error and also when the callback never delivered any objects, since
    // there would be nothing to measure.
    if (error || !parsed) std::abort();
    b.folders = build_schema_object_tree(agent::ConnStr{"db1", 5432, "shop", "velk", std::nullopt}, b.schema,
                                         std::move(*parsed));
}

void BM_SchemaObjectsDecodeTextAndBuild(benchmark::State& state) {
    // Reading the size here also builds the reply before the loop, which keeps generating it out
    // of the measured time.
    state.counters["reply_MB"] = static_cast<double>(big_reply().size()) / 1e6;
    for (auto _ : state) {
        Built b;
        decode_and_build(b);
        benchmark::DoNotOptimize(b.folders.data());
        state.PauseTiming();
        // Emptying the list while the clock is stopped leaves no nodes to be released when b goes
        // out of scope with the clock running.
        b.folders.clear();  // releasing the old tree is timed apart from building
        state.ResumeTiming();
    }
}
// One pass is fixed, so the benchmark library does not repeat this long run to gather more time.
BENCHMARK(BM_SchemaObjectsDecodeTextAndBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NavigatorTablesFolderOpen(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto schema = std::make_shared<Schema>(NodeHeader(NodeId{2200, 16384, 3, NodeType::Schema}, "public", "",
                                                      net::make_address("db1", 5432), agent),
                                           "shop", SchemaInfo{"", 2200, "public", "owner"});
    Built b;
    decode_and_build(b);
    // The folders were built for a header with the same node id as this schema, so they can be
    // hung below it as its children.
    schema->header_mut().children = std::move(b.folders);
    schema->header().opened = true;
    // Both the schema and its first folder have to be open, or the frame would stop at a closed
    // row and never reach the tables.
    schema->children()[0]->header().opened = true;
    // A database row standing in for the tree above the schema.
    auto database = std::make_shared<Node>(
        NodeHeader(NodeId{16384, 1, 3, NodeType::Database}, "shop", "", schema->header().addr, agent));
    database->header_mut().children.push_back(schema);
    const info_rows::Language& lang = info_rows::english();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({280, 800});
        ui::Window window{"nav", nullptr, ImGuiWindowFlags_NoDecoration};
        // Drawing starts at the children of the database, so the schema is the top row, with its
        // folders and tables below.
        database->show_children(tree, false, lang);
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_NavigatorTablesFolderOpen)->Unit(benchmark::kMicrosecond);

// A settled page listing n schemas. The draw function uses this object's address, so the object
// must stay in place after construction.
struct SchemasPage {
    test::GuiHarness gui;
    std::shared_ptr<agent::Agent> agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<Schemas> schemas;  // the tree holds it weakly
    std::function<void()> draw;
    explicit SchemasPage(std::uint64_t n) {
        schemas = std::make_shared<Schemas>(NodeHeader(NodeId{16384, 16384, 3, NodeType::Schema}, "Schemas", "",
                                                            net::make_address("db1", 5432), agent),
                                                 "shop");
        // Ids start at 20000 and do not repeat. Names are padded to six digits, as in
        // tenant_000042, so sorting them as text gives the order of their numbers for both sizes
        // used here.
        for (std::uint64_t i = 0; i < n; ++i)
            schemas->header_mut().children.push_back(std::make_shared<Schema>(
                NodeHeader(NodeId{20000 + i, 16384, 3, NodeType::Schema}, fmt::format("tenant_{:06}", i),
                           fmt::format("tenant {} data", i), schemas->header().addr, agent),
                "shop", SchemaInfo{"", 20000 + i, fmt::format("tenant_{:06}", i), "owner"}));
        schemas->set_init();
        // The node is selected after its children are in place, so the first frame already draws
        // the full list.
        tree.select_node(schemas);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
            // The page is reached through the tree's current node, as in the console, which works
            // as long as the schemas member keeps that node alive.
            tree.current()->show_panel(tree, info_rows::english());
        };
        gui.frames(3, draw);
    }
};

void BM_SchemasPageTenThousandRows(benchmark::State& state) {
    SchemasPage page(10000);
    for (auto _ : state) page.gui.frame(page.draw);
}
BENCHMARK(BM_SchemasPageTenThousandRows)->Unit(benchmark::kMicrosecond);

// The page's settled frame over 10,000 and 100,000 schemas.
void BM_SchemasPageTwoSizes(benchmark::State& state) {
    // Both pages are filled and settled here, before the timing, and each has its own tree and GUI
    // context.
    SchemasPage small(10000), large(100000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_SchemasPageTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace
