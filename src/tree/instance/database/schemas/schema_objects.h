#pragma once
// A schema's "schema-objects" reply: its seven lists read once, the output
// written back as indented JSON text (what the chat is fed), and the folders
// and object nodes built from it. Building keeps identities stable: the same
// reply for the same schema and address gives every node the same NodeId.
// GUI thread only.
#include "agent/conn_str.h"
#include "json/value.h"
#include "tree/instance/database/schemas/data_type.h"
#include "tree/instance/database/schemas/index.h"
#include "tree/instance/database/schemas/table.h"
#include "tree/instance/database/schemas/view.h"
#include "tree/node.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::schemas {

inline constexpr std::string_view kParsedSchemaObjectsType =
    "velk::tree::instance::database::schemas::schema::objects::ParsedSchemaObjects";

struct ParsedSchemaObjects {
    std::vector<TableParsed> tables;
    std::vector<Index> indexes;
    std::vector<MaterializedView> materialized_views;
    std::vector<Routine> routines;
    std::vector<Sequence> sequences;
    std::vector<DataType> types;
    std::vector<View> views;

    // An object, or an array of the seven lists in this order. Every key is
    // required; a value that is not an array is an empty list; items that do
    // not read are left out.
    static json::Result<ParsedSchemaObjects> deserialize(const json::Value& value);
};

// The value as indented JSON: two blanks a level, members in byte order of
// their keys (a repeated key keeps its last value), [] and {} for empties,
// no final line break.
// `size_hint`: the length of the text it came from, to reserve room once.
std::string pretty_json(const json::Value& value, std::size_t size_hint = 0);
void append_pretty_json(std::string& out, const json::Value& value, int depth = 0);

// SipHash with the given compression and finalization rounds of `bytes`
// under the key (k0, k1); the address key uses 1 and 3.
std::uint64_t sip_hash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds);
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// The address key object nodes carry as instance_oid: the host's bytes,
// 0xFF, the port low byte first, hashed under the zero key.
std::uint64_t object_node_key(std::string_view host, std::uint16_t port);

// A grouping node: its kind is the kind of what it groups, its name and
// comment its title, its panel the table of its children.
class TreeFolder final : public Node {
public:
    explicit TreeFolder(NodeHeader&& header) : Node(std::move(header)) {}
    void show(Tree& tree, const info_rows::Language& lang) override { show_table(tree, lang); }
};

// None for no children. The folder takes the owner's oid (as oid and
// parent oid), instance_oid, address cell and Agent.
NodeRef make_folder(const NodeHeader& owner, NodeList children, NodeType kind, std::string title);

// The folders of a schema, in their order, absent ones left out.
// `schema` gives identity, address cell and Agent.
NodeList build_schema_object_tree(const agent::ConnStr& conn_str, const NodeHeader& schema,
                                  ParsedSchemaObjects&& parsed);

}  // namespace velk::tree::instance::database::schemas
