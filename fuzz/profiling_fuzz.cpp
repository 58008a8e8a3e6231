// The profiling replies: the "sql-profile-queries" list with its lenient
// records and the "sql-profile-dump-qep" profile built into a graph. A reply
// reads or gives an error text; a built graph has its root under id 0 and
// every child link has its parent link back.
#include "fuzz_support.h"
#include "json/reader.h"
#include "tree/instance/database/profiling/queries.h"
#include "tree/instance/database/profiling/query_graph.h"

#include <cstdint>
#include <string_view>

using namespace velk::tree::instance::database::profiling;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (velk::fuzz::quiet_log(), true);
    (void)quiet;
    const std::string_view body = velk::fuzz::as_text(data, size);

    auto list = decode_query_list(body);
    velk::fuzz::check_outcome(list);
    if (list) {
        const std::size_t count = list->size();
        const QueryMap map = store_query_list(std::move(*list));
        VELK_FUZZ_CHECK(map.size() <= count);
        for (const auto& [id, q] : map) {
            VELK_FUZZ_CHECK(q && q->query_id == id);
            VELK_FUZZ_CHECK(!q->query_id_str.empty() && !q->loc_text.empty());
        }
    }

    // The envelope alone: a list that reads comes out of an envelope that
    // does (the reader may run and the envelope still fail on a later
    // repeated "output").
    bool read = false;
    const auto envelope = decode_profiling_body(body, [&](velk::json::Value) -> std::optional<velk::json::Error> {
        read = true;
        return std::nullopt;
    });
    if (list) VELK_FUZZ_CHECK(!envelope && read);

    auto profiles = decode_query_profiles(body);
    velk::fuzz::check_outcome(profiles);
    if (profiles) {
        const bool empty = profiles->empty();
        velk::graph_view::GraphView view;
        const auto error = build_query_graph(view, std::move(*profiles));
        VELK_FUZZ_CHECK(error.has_value() == empty);
        if (!error) {
            VELK_FUZZ_CHECK(view.root.lock() && view.nodes.at(0) == view.root.lock());
            for (const auto& [id, node] : view.nodes) {
                VELK_FUZZ_CHECK(node->id == id);
                for (const auto& [cid, child] : node->children) VELK_FUZZ_CHECK(child->parents.contains(id));
            }
        }
    }
    return 0;
}
