// A "schema-objects" output or a "schema-list" output from arbitrary bytes:
// the readers give a value or an error with a text; the indented text reads
// back to itself; the built folders are never empty, carry the kind of what
// they group, and stand only for kinds the reply has.
#include "fuzz_support.h"
#include "json/reader.h"
#include "tree/instance/database/schemas/schema_objects.h"
#include "tree/instance/database/schemas/schemas_node.h"

#include <cstdint>
#include <set>
#include <string>

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::instance::database::schemas;

namespace {

void check_folder(const NodeRef& folder, std::set<NodeType>& kinds) {
    VELK_FUZZ_CHECK(folder != nullptr);
    VELK_FUZZ_CHECK(!folder->children().empty());
    VELK_FUZZ_CHECK(folder->name() == folder->comment());
    kinds.insert(folder->id().ty);
    for (const NodeRef& child : folder->children()) {
        VELK_FUZZ_CHECK(child->id().ty == folder->id().ty);
        if (child->id().ty == NodeType::Table) {
            std::set<NodeType> parts;
            for (const NodeRef& part : child->children()) check_folder(part, parts);
            VELK_FUZZ_CHECK(parts.size() == child->children().size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet_log();
    fuzz::offline();
    auto doc = json::Document::parse(fuzz::as_text(data, size));
    if (!doc) return 0;
    const json::Value root = doc->root();

    fuzz::check_outcome(read_schema_list(root));

    // The indented text is a fixed point.
    const std::string text = pretty_json(root);
    auto again = json::Document::parse(text);
    VELK_FUZZ_CHECK(again.has_value());
    VELK_FUZZ_CHECK(pretty_json(again->root()) == text);

    auto parsed = ParsedSchemaObjects::deserialize(root);
    fuzz::check_outcome(parsed);
    if (!parsed) return 0;
    const bool has[] = {!parsed->tables.empty(), !parsed->indexes.empty(), !parsed->views.empty(),
                        !parsed->materialized_views.empty(), !parsed->routines.empty(), !parsed->sequences.empty(),
                        !parsed->types.empty()};
    const NodeType kind[] = {NodeType::Table, NodeType::Index, NodeType::View, NodeType::MaterializedView,
                             NodeType::Routine, NodeType::Sequence, NodeType::Datatype};
    NodeHeader schema(NodeId{2200, 1, 3, NodeType::Schema}, "s", "", net::make_address("h", 5432),
                      std::make_shared<agent::Agent>());
    const NodeList folders =
        build_schema_object_tree(agent::ConnStr{"h", 5432, "d", "velk", std::nullopt}, schema, std::move(*parsed));
    std::set<NodeType> kinds;
    for (const NodeRef& folder : folders) check_folder(folder, kinds);
    VELK_FUZZ_CHECK(kinds.size() == folders.size());
    for (std::size_t i = 0; i < 7; ++i) VELK_FUZZ_CHECK(kinds.count(kind[i]) == (has[i] ? 1u : 0u));
    return 0;
}
