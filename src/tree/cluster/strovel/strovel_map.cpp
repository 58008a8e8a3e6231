/*
 * Turns the JSON text of a cluster map into plain structs. The text is parsed into a document
 * whose root goes to the map reader; that calls the node reader for each member, which reads the
 * role through the kind reader. Each reader returns nullopt on success and writes its output only
 * then, so a failed read leaves the caller's value as it was.
 */
#include "tree/cluster/strovel/strovel_map.h"

#include <array>

namespace velk::tree::cluster::strovel {

std::optional<json::Error> read_into(json::Value value, StrovelNodeKind& out) {
    // Same order as StrovelNodeKind, because the index found is cast to it: "kvb" matches at 1 and
    // becomes Kvb.
    static constexpr std::array<std::string_view, 2> kNames{"jxd", "kvb"};
    std::string_view text;
    if (value.get_string().get(text)) return json::invalid_type(value, "a string");
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (text == kNames[i]) {
            out = static_cast<StrovelNodeKind>(i);
            return std::nullopt;
        }
    return json::unknown_variant(text, kNames);
}

std::optional<json::Error> read_into(json::Value value, StrovelNodeParsed& out) {
    StrovelNodeParsed node;
    if (auto e = json::read_record(value, {"struct StrovelNodeParsed with 5 elements", true},
                                   json::field("id", node.id), json::field("ip", node.ip),
                                   json::field("db-port", node.db_port), json::field("api-port", node.api_port),
                                   json::field("role", node.kind)))
        return e;
    out = std::move(node);
    return std::nullopt;
}

std::optional<json::Error> read_into(json::Value value, StrovelMapParsed& out) {
    StrovelMapParsed map;
    auto nodes = json::field_with("nodes", [&map](json::Value v) -> std::optional<json::Error> {
        simdjson::dom::object object;
        if (v.get_object().get(object)) return json::invalid_type(v, "a map");
        for (auto [key, member] : object) {
            StrovelNodeParsed node;
            // One bad member fails the whole map.
            if (auto e = read_into(member, node)) return e;
            // The key is copied, as its view points into the document; emplace would keep the
            // first of two equal keys.
            map.nodes.insert_or_assign(std::string(key), std::move(node));
        }
        return std::nullopt;
    });
    if (auto e = json::read_record(value, {"struct StrovelMapParsed with 2 elements", true},
                                   json::field("leader", map.leader), nodes))
        return e;
    out = std::move(map);
    return std::nullopt;
}

json::Result<StrovelMapParsed> read_map_text(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    StrovelMapParsed map;
    if (auto e = read_into(doc->root(), map)) return std::unexpected(std::move(*e));
    // The map owns its strings, so it may outlive the document.
    return map;
}

}  // namespace velk::tree::cluster::strovel
