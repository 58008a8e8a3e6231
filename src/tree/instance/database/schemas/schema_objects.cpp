/*
 * Parses a "schema-objects" reply, builds the tree of folders and object nodes from it, and
 * formats JSON values as indented text. `ParsedSchemaObjects::deserialize` fills plain lists, and
 * `build_schema_object_tree` then moves their records into nodes. Indexes and routines become
 * nodes first, in maps sorted by oid, because tables and triggers look them up there. Node
 * identities combine an oid, a parent oid, a kind and a third part, which is either a hash of the
 * agent's host and port or the schema's own instance value.
 */
#include "tree/instance/database/schemas/schema_objects.h"

#include "json/reader.h"
#include "json/writer.h"
#include "tree/instance/database/schemas/object_node.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <deque>
#include <cstring>
#include <utility>

namespace velk::tree::instance::database::schemas {

namespace {

// Adapts a record's `deserialize` to `lenient_list`: an item that fails to read is skipped, and a
// value that is not an array gives an empty list.
template <class T>
auto read_list(std::string_view name, std::vector<T>& out) {
    return lenient_list(name, out, [](const json::Value& v) { return T::deserialize(v); });
}

void append_number(std::string& out, double value) {
    char buffer[64];
    // Without a precision, `to_chars` writes the shortest text that reads back as the same double.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) {
        out += "null";
        return;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // 3.0 comes out as "3" and gets ".0" appended, while "0.5" and "1e+30" are left as they are.
    // The "n" in the search set catches "inf" and "nan", which must not get a suffix.
    out += text;
    // A whole-valued double stays a floating-point number when read back.
    if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

void newline(std::string& out, int depth) {
    // Two spaces per level: depth 2 starts the new line with four.
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// SipHash rounds over four lanes.
struct SipState {
    std::uint64_t v0, v1, v2, v3;
    // The order of the steps matters, since each one reads lanes that earlier steps have just
    // changed; moving a line changes every hash.
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    // The block enters `v3` before the rounds and `v0` after them; both halves are part of the
    // algorithm.
    void absorb(std::uint64_t m, int rounds) {
        v3 ^= m;
        for (int r = 0; r < rounds; ++r) round();
        v0 ^= m;
    }
};

// Builds the number byte by byte, so the result does not depend on the machine's byte order or on
// alignment. The bytes 01 02 give 0x0201, and `n` of 0 gives 0; `n` must not exceed 8.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

// Identity of one object node: its oid, or its position in its list when
// the agent gave none.
std::uint64_t oid_or_position(std::uint64_t oid, std::size_t position) { return oid ? oid : position; }

// Holds references to the connection string and the schema header, so it must not outlive the call
// that was given them.
struct Builder {
    const agent::ConnStr& conn_str;
    const NodeHeader& schema;
    // Goes into the third part of the identity of the nodes made by `nodes`.
    std::uint64_t address_key;

    // Name and description are copied rather than moved, because the record that goes into the
    // node keeps its own.
    NodeHeader header(NodeId id, const ObjectInfo& info) const {
        return NodeHeader(id, info.name, info.description, schema.addr, schema.agent);
    }

    template <class Object>
    void place(ObjectInfo& info) const {
        info.conn_str = conn_str;
        info.agent = schema.agent;
    }

    // A node per item in list order, its identity under `parent_oid`.
    template <class Object>
    NodeList nodes(std::vector<Object>& items, std::uint64_t parent_oid, NodeType kind, bool by_position = true) const {
        NodeList out;
        out.reserve(items.size());
        // With `by_position`, the third item of a list gets identity 2 if it came without an oid.
        // Such an identity holds only as long as the order of the list does.
        for (std::size_t i = 0; i < items.size(); ++i) {
            Object& item = items[i];
            place<Object>(item.info);
            const std::uint64_t oid = by_position ? oid_or_position(item.info.oid, i) : item.info.oid;
            // The header must be made before the next line moves the item away. Afterwards `items`
            // holds only moved-from records.
            NodeHeader h = header(NodeId{oid, parent_oid, address_key, kind}, item.info);
            out.push_back(std::make_shared<ObjectNode<Object>>(std::move(h), std::move(item)));
        }
        return out;
    }

    // Index and routine nodes ordered by oid, one per oid: the last item of
    // the reply with it.
    template <class Object>
    std::vector<std::pair<std::uint64_t, NodeRef>> oid_map(std::vector<Object>& items, NodeType kind) const {
        // Positions are turned off because the keys are looked up by the oids that tables and
        // triggers refer to; a position could be mistaken for one.
        NodeList made = nodes(items, schema.node_id.oid, kind, false);
        std::vector<std::pair<std::uint64_t, NodeRef>> map;
        map.reserve(made.size());
        // `std::move` is only a cast here: `oid()` has already returned its value by the time the
        // pair takes over the pointer.
        for (NodeRef& node : made) map.emplace_back(node->oid(), std::move(node));
        // The sort must be stable: equal oids keep their reply order, so overwriting below leaves
        // the last one. Oids 7 (first), 5, 7 (second) sort to 5, 7, 7 and end as 5 and 7 (second).
        std::stable_sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::uint64_t, NodeRef>> unique;
        unique.reserve(map.size());
        for (auto& entry : map) {
            if (!unique.empty() && unique.back().first == entry.first)
                unique.back() = std::move(entry);
            else
                unique.push_back(std::move(entry));
        }
        return unique;
    }
};

// A binary search, so the map must be sorted by oid as `oid_map` leaves it. The pointer refers
// into the map and holds only while the map is unchanged; null means no such oid.
const NodeRef* find_oid(const std::vector<std::pair<std::uint64_t, NodeRef>>& map, std::uint64_t oid) {
    auto it = std::lower_bound(map.begin(), map.end(), oid, [](const auto& e, std::uint64_t o) { return e.first < o; });
    return it != map.end() && it->first == oid ? &it->second : nullptr;
}

// Copies the references, so the folder under the schema and the folders under tables share the
// same nodes.
NodeList values(std::vector<std::pair<std::uint64_t, NodeRef>>& map) {
    NodeList out;
    out.reserve(map.size());
    for (auto& entry : map) out.push_back(entry.second);
    return out;
}

// `make_folder` returns null for an empty list, and this check is what keeps empty folders out of
// the tree.
void push_folder(NodeList& out, NodeRef folder) {
    if (folder) out.push_back(std::move(folder));
}

}  // namespace

json::Result<ParsedSchemaObjects> ParsedSchemaObjects::deserialize(const json::Value& value) {
    ParsedSchemaObjects out;
    // Checked first so that a scalar or null is reported as the wrong type for the whole record.
    if (!value.is_object() && !value.is_array())
        return std::unexpected(json::invalid_type(value, "struct ParsedSchemaObjects"));
    // The form also accepts an array of the lists, in which case the order here, tables first and
    // views last, is the order of its elements.
    if (auto e = json::read_record(value, {"struct ParsedSchemaObjects with 7 elements", true, true},
                                   read_list("tables", out.tables), read_list("indexes", out.indexes),
                                   read_list("materialized_views", out.materialized_views),
                                   read_list("routines", out.routines), read_list("sequences", out.sequences),
                                   read_list("types", out.types), read_list("views", out.views)))
        return std::unexpected(std::move(*e));
    return out;
}

// Writes the value at the current end of `out`; the caller has already placed any indentation
// before it. `depth` is the level of the value itself, so its members go one level deeper and its
// closing bracket returns to `depth`.
void append_pretty_json(std::string& out, const json::Value& value, int depth) {
    using simdjson::dom::element_type;
    switch (value.type()) {
        case element_type::OBJECT: {
            simdjson::dom::object object;
            if (value.get_object().get(object)) return;
            // One scratch list per depth, reused: a big reply has hundreds
            // of thousands of objects.
            thread_local std::deque<std::vector<std::pair<std::string_view, json::Value>>> scratch;  // growing keeps references
            // Each depth needs a list of its own, because the recursion below fills the list of
            // the next depth while this one is still being walked.
            if (scratch.size() <= static_cast<std::size_t>(depth)) scratch.resize(static_cast<std::size_t>(depth) + 1);
            auto& members = scratch[static_cast<std::size_t>(depth)];
            // Clearing keeps the capacity, which is what makes the reuse save allocations.
            members.clear();
            for (auto [key, member] : object) members.emplace_back(key, member);
            // Byte order, and of a repeated key only the last value.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Compacts in place: `kept` counts the members settled so far. The sorted keys a, a, b
            // first settle the first a, replace it with the second, then add b, leaving two
            // members.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (kept && members[kept - 1].first == members[i].first)
                    members[kept - 1] = members[i];
                else
                    members[kept++] = members[i];
            }
            members.resize(kept);
            if (members.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i) out.push_back(',');
                newline(out, depth + 1);
                json::append_quoted(out, members[i].first);
                out += ": ";
                append_pretty_json(out, members[i].second, depth + 1);
            }
            newline(out, depth);
            out.push_back('}');
            return;
        }
        case element_type::ARRAY: {
            simdjson::dom::array array;
            if (value.get_array().get(array)) return;
            if (array.size() == 0) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (json::Value element : array) {
                // The comma goes before each element but the first, so none trails before the
                // bracket.
                if (!first) out.push_back(',');
                first = false;
                newline(out, depth + 1);
                append_pretty_json(out, element, depth + 1);
            }
            newline(out, depth);
            out.push_back(']');
            return;
        }
        case element_type::STRING: {
            std::string_view text;
            if (value.get_string().get(text)) return;
            json::append_quoted(out, text);
            return;
        }
        case element_type::INT64: {
            std::int64_t n = 0;
            if (value.get_int64().get(n)) return;
            // The longest 64-bit values, signed or unsigned, take 20 characters, so the conversion
            // cannot run out of room and its error code is not looked at.
            char buffer[24];
            auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
            out.append(buffer, end);
            return;
        }
        // The parser reports this type for whole numbers too large for a signed 64-bit integer, so
        // it needs its own branch to keep the exact digits.
        case element_type::UINT64: {
            std::uint64_t n = 0;
            if (value.get_uint64().get(n)) return;
            char buffer[24];
            auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
            out.append(buffer, end);
            return;
        }
        case element_type::DOUBLE: {
            double d = 0;
            if (value.get_double().get(d)) return;
            append_number(out, d);
            return;
        }
        case element_type::BOOL: {
            bool b = false;
            if (value.get_bool().get(b)) return;
            out += b ? "true" : "false";
            return;
        }
        case element_type::NULL_VALUE: out += "null"; return;
    }
}

// `size_hint` is the length of the compact text; it affects only the memory reserved, never the
// output.
std::string pretty_json(const json::Value& value, std::size_t size_hint) {
    std::string out;
    // Indentation roughly doubles a compact reply.
    out.reserve(size_hint * 2);
    append_pretty_json(out, value, 0);
    return out;
}

// Each key half seeds two lanes, `k0` the even and `k1` the odd ones. `c_rounds` run for each
// block and `d_rounds` once at the end.
std::uint64_t sip_hash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds, int d_rounds) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) s.absorb(load_le(p + i, 8), c_rounds);
    // The last block is absorbed even when no bytes remain. It holds the 0 to 7 leftover bytes,
    // with the low byte of the length in the free top byte: 11 bytes give one full block, then 3
    // bytes and the length 11.
    s.absorb(load_le(p + i, n - i) | (std::uint64_t{n & 0xFF} << 56), c_rounds);
    // Marks the end of the input, so the closing rounds work on a state that differs from that
    // after an ordinary block.
    s.v2 ^= 0xFF;
    for (int r = 0; r < d_rounds; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    return sip_hash(bytes, k0, k1, 1, 3);
}

// Hashes the host, a separator byte and the port, low byte first: port 5432 is 0x1538 and adds
// 0x38, then 0x15. The byte 0xFF does not occur in UTF-8 text, so the end of the host cannot run
// into the port. Changing this layout changes the identity of the nodes built with it.
std::uint64_t object_node_key(std::string_view host, std::uint16_t port) {
    std::string bytes;
    bytes.reserve(host.size() + 3);
    bytes.append(host);
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(port & 0xFF));
    bytes.push_back(static_cast<char>(port >> 8));
    return siphash13(bytes);
}

// The folder takes its owner's oid as both its own and its parent's, so folders of one owner
// differ only by `kind`.
NodeRef make_folder(const NodeHeader& owner, NodeList children, NodeType kind, std::string title) {
    if (children.empty()) return nullptr;
    const std::uint64_t oid = owner.node_id.oid;
    // Copied before `title` is moved into the header below.
    std::string comment = title;
    auto folder = std::make_shared<TreeFolder>(NodeHeader(NodeId{oid, oid, owner.node_id.instance_oid, kind},
                                                          std::move(title), std::move(comment), owner.addr,
                                                          owner.agent));
    folder->header_mut().children = std::move(children);
    return folder;
}

// Consumes `parsed`: its records are moved into the nodes. The returned list holds the schema's
// top folders in a fixed order, without those that would be empty.
NodeList build_schema_object_tree(const agent::ConnStr& conn_str, const NodeHeader& schema,
                                  ParsedSchemaObjects&& parsed) {
    const std::uint64_t key = schema.addr ? object_node_key(schema.addr->host, schema.addr->port) : 0;
    const Builder b{conn_str, schema, key};
    const std::uint64_t schema_oid = schema.node_id.oid;

    // Both maps must exist before the loop over the tables, which resolves index and trigger
    // function oids against them.
    auto index_map = b.oid_map(parsed.indexes, NodeType::Index);
    auto routine_map = b.oid_map(parsed.routines, NodeType::Routine);

    NodeList tables;
    tables.reserve(parsed.tables.size());
    for (std::size_t t = 0; t < parsed.tables.size(); ++t) {
        TableParsed& item = parsed.tables[t];
        const std::uint64_t table_oid = item.table.info.oid;
        // The owner of the table's folders: the table's own oid as identity.
        NodeHeader owner(NodeId{table_oid, table_oid, schema.node_id.instance_oid, NodeType::Table},
                         item.table.info.name, item.table.info.description, schema.addr, schema.agent);

        NodeList indexes;
        indexes.reserve(item.table_indexes.size());
        // The table's folder gets the node already made for the schema's index list, not a second
        // one. An oid that is not in the map is skipped.
        for (const IndexOid& entry : item.table_indexes)
            if (const NodeRef* node = find_oid(index_map, entry.oid)) indexes.push_back(*node);

        NodeList triggers;
        triggers.reserve(item.triggers.size());
        for (TriggerParsed& parsed_trigger : item.triggers) {
            // Triggers do not go through `nodes`, since their final record is made from the parsed
            // one and a link to a routine; the connection and agent must therefore be set here,
            // before the record is moved.
            parsed_trigger.info.conn_str = conn_str;
            parsed_trigger.info.agent = schema.agent;
            NodeHeader h(NodeId{parsed_trigger.info.oid, table_oid, schema.node_id.instance_oid, NodeType::Trigger},
                         parsed_trigger.info.name, parsed_trigger.info.description, schema.addr, schema.agent);
            // The link is weak, so a trigger does not keep its routine's node alive. When the
            // function is not in the reply, the link is empty and the trigger is still shown.
            const NodeRef* routine = find_oid(routine_map, parsed_trigger.function_oid);
            triggers.push_back(std::make_shared<ObjectNode<Trigger>>(
                std::move(h), Trigger(std::move(parsed_trigger), routine ? NodeWeak(*routine) : NodeWeak())));
        }

        NodeList folders;
        // The order of these calls is the order of the folders under the table.
        push_folder(folders, make_folder(owner, b.nodes(item.columns, table_oid, NodeType::Column), NodeType::Column,
                                         "Columns"));
        push_folder(folders, make_folder(owner, std::move(indexes), NodeType::Index, "Indexes"));
        push_folder(folders, make_folder(owner, b.nodes(item.constraints, table_oid, NodeType::Constraint),
                                         NodeType::Constraint, "Constraints"));
        push_folder(folders, make_folder(owner, b.nodes(item.foreign_keys, table_oid, NodeType::ForeignKey),
                                         NodeType::ForeignKey, "Foreign Keys"));
        push_folder(folders, make_folder(owner, std::move(triggers), NodeType::Trigger, "Triggers"));
        owner.children = std::move(folders);
        // Changed only now, because `make_folder` above reads the owner's identity. From here on
        // the header is the table node's own: its parent is the schema, and a table without an oid
        // takes its position.
        owner.node_id = NodeId{oid_or_position(table_oid, t), schema_oid, key, NodeType::Table};

        // The table record also bypasses `nodes`, so its connection and agent are set by hand
        // before the move.
        item.table.info.conn_str = conn_str;
        item.table.info.agent = schema.agent;
        tables.push_back(std::make_shared<ObjectNode<Table>>(std::move(owner), std::move(item.table)));
    }

    NodeList out;
    push_folder(out, make_folder(schema, std::move(tables), NodeType::Table, "Tables"));
    // Takes the nodes from the map, so the list is ordered by oid, whereas the tables keep the
    // order of the reply.
    push_folder(out, make_folder(schema, values(index_map), NodeType::Index, "Indexes"));
    push_folder(out, make_folder(schema, b.nodes(parsed.views, schema_oid, NodeType::View), NodeType::View, "Views"));
    push_folder(out, make_folder(schema, b.nodes(parsed.materialized_views, schema_oid, NodeType::MaterializedView),
                                 NodeType::MaterializedView, "Materialized Views"));
    push_folder(out, make_folder(schema, values(routine_map), NodeType::Routine, "Routines"));
    push_folder(out, make_folder(schema, b.nodes(parsed.sequences, schema_oid, NodeType::Sequence),
                                 NodeType::Sequence, "Sequences"));
    push_folder(out, make_folder(schema, b.nodes(parsed.types, schema_oid, NodeType::Datatype), NodeType::Datatype,
                                 "Types"));
    return out;
}

}  // namespace velk::tree::instance::database::schemas
