/*
 * Requests the instance's space overview, decodes it and spreads the sizes over the chunks of the
 * instance's nodes. request_inst_space puts a request into the instance's slot, and
 * apply_inst_space, meant to be called repeatedly, waits there until both a reply and at least one
 * database node exist. Decoding finishes before any chunk is touched, so a bad reply leaves the
 * old sizes in place. After a good one the slot is emptied.
 */
#include "tree/instance/space/inst_space.h"

#include "agent/decode.h"
#include "json/lenient.h"
#include "json/reader.h"
#include "log/log.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"

namespace velk::tree::instance {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::space";
constexpr std::uint32_t kDarkBlue = space::rgba(0, 0, 139);
constexpr std::uint32_t kBlue = space::rgba(0, 0, 255);
constexpr std::uint32_t kGreen = space::rgba(0, 255, 0);
constexpr std::uint32_t kYellow = space::rgba(255, 255, 0);
constexpr std::uint32_t kLightYellow = space::rgba(255, 255, 224);

// A list whose elements that do not read are left out; a value that is no
// list at all is an empty one. The agent's views of the catalogue can carry
// odd rows, and one of them must not hide the others.
template <class T, class Read>
auto kept_elements(std::vector<T>& out, Read read) {
    // The list is filled through a reference, so it must outlive the returned reader. It is
    // cleared first, which makes a value that is no array end as an empty list. The reader never
    // reports an error: of three elements where the second does not read, the first and third are
    // kept in order.
    return [&out, read](json::Value v) -> std::optional<json::Error> {
        out.clear();
        simdjson::dom::array array;
        // get yields an error code that is true on failure, so this branch is the one for a value
        // that is no array.
        if (v.get_array().get(array)) return std::nullopt;
        out.reserve(array.size());
        for (json::Value element : array)
            if (auto item = read(element)) out.push_back(std::move(*item));
        return std::nullopt;
    };
}

space::SpaceChunk chunk(std::string name, std::string detail, std::uint64_t size, std::uint32_t color) {
    space::SpaceChunk c;
    c.name = std::move(name);
    c.detail = std::move(detail);
    c.size = size;
    c.color = color;
    return c;
}

}  // namespace

json::Result<SpaceDatabase> read_space_database(const json::Value& value) {
    SpaceDatabase d;
    if (auto e = json::read_record(value, {"struct SpaceDatabase with 5 elements"}, json::field("db_oid", d.db_oid),
                                   json::field("dbname", d.dbname), json::field("size", d.size),
                                   json::field("spc_oid", d.spc_oid), json::field("tablespace", d.tablespace)))
        return std::unexpected(std::move(*e));
    return d;
}

// Size is the one strict member. If it fails to read, kept_elements drops this tablespace while
// the others stay.
json::Result<SpaceTbs> read_space_tbs(const json::Value& value) {
    SpaceTbs t;
    if (auto e = json::read_record(value, {"struct SpaceTbs with 5 elements"},
                                   json::lenient_field("description", t.description),
                                   json::lenient_field("location", t.location), json::field("size", t.size),
                                   json::lenient_field("spc_oid", t.spc_oid), json::lenient_field("spcname", t.spcname)))
        return std::unexpected(std::move(*e));
    return t;
}

json::Result<SpaceInstance> read_space_instance(const json::Value& value) {
    SpaceInstance s;
    if (auto e = json::read_record(
            value, {"struct SpaceInstance with 4 elements"},
            json::field_with("db_info", kept_elements(s.db_info, read_space_database)),
            json::field_with("tbs_info", kept_elements(s.tbs_info, read_space_tbs)),
            json::lenient_field("log_size", s.log_size), json::lenient_field("wal_size", s.wal_size)))
        return std::unexpected(std::move(*e));
    return s;
}

json::Result<SpaceInstance> decode_inst_space(std::string_view body) {
    // A non-zero code here is a failed overview, not a failed login.
    return agent::decode_body_as<SpaceInstance>(nullptr, agent::OnCode::OutputOnly, body, read_space_instance);
}

agent::ConnStr space_conn_str(const Instance& inst) {
    const InstanceInfo& info = inst.instance_info.stored();
    return agent::ConnStr{info.host, info.port, "velk", "velk", std::nullopt};
}

void request_inst_space(Instance& inst, agent::ConnStr conn_str) {
    // Without an agent nothing is sent, and the slot keeps whatever it held.
    const agent::AgentHandle agent = inst.header().agent;
    if (!agent) return;
    const std::string host = inst.addr()->host;
    agent->send_preset(host, agent::PresetRequest{"inst-space", std::move(conn_str)}, inst.space_request);
}

// Rebuilds the instance's own chunk from nothing, so applying the same reply twice does not add
// the logs and WAL twice. The database chunks belong to their nodes and are updated in place.
void apply_space_instance(Instance& inst, const SpaceInstance& reply) {
    space::SpaceChunk& own = inst.header_mut().space_chunk;
    own.children.clear();
    own.size = 0;
    own.children_size = 0;
    own.color = kDarkBlue;

    space::SpaceChunk tbs = chunk("TBS", {}, 0, kYellow);
    tbs.children.reserve(reply.tbs_info.size());
    for (const SpaceTbs& t : reply.tbs_info) tbs.children.push_back(chunk(t.spcname, t.description, t.size, kLightYellow));
    // Summing once after the last one gives what summing after every append would.
    tbs.sum_sizes();
    // The tablespaces are kept in a separate chunk, not among own.children, next to the databases'
    // sizes and not as part of them.
    inst.space->tbs_chunk = std::move(tbs);

    const DatabaseMap& dbs = *inst.db_map;
    for (const SpaceDatabase& d : reply.db_info) {
        const auto found = dbs.find(d.db_oid);
        // A database the tree does not know is skipped, and a known one that the reply leaves out
        // keeps its earlier size.
        if (found == dbs.end()) continue;
        space::SpaceChunk& c = found->second->header_mut().space_chunk;
        c.size = d.size;
        c.detail = d.tablespace;
    }

    own.children.push_back(chunk("Logs", {}, reply.log_size, kBlue));
    own.children.push_back(chunk("WAL", {}, reply.wal_size, kGreen));
    // Must run last: it adds up the database, log and WAL sizes written above, and own.size was
    // set to 0 at the start.
    sum_space(inst.header_mut());
}

void apply_inst_space(Instance& inst, const std::optional<net::RepaintContext>& repaint) {
    std::optional<agent::PendingRequest>& field = inst.space_request;
    // An empty map makes the reply wait, as applying it now would find no nodes and the reset
    // would then lose the sizes. A stored error stops the same bad body from being decoded and
    // logged again on later calls.
    if (!field || inst.db_map->empty() || field->error) return;
    const net::Reply* reply = field->poll();
    if (!reply || !reply->has_value() || (*reply)->response.status != 200) return;
    const auto& body = (*reply)->text;
    // The text is absent when the body is not valid UTF-8; that becomes an ordinary decode error
    // and takes the same path as bad JSON.
    json::Result<SpaceInstance> decoded =
        body ? decode_inst_space(*body) : json::fail(std::string(agent::kNotUtf8));
    // Asked for before the result is checked, since a new error changes the display as much as new
    // sizes do.
    if (repaint) repaint->request_repaint();
    if (!decoded) {
        // The text is logged before the next line moves it away.
        log::error(kTarget, "{}", decoded.error().text);
        field->error = std::move(decoded.error().text);
        return;
    }
    apply_space_instance(inst, *decoded);
    // With the slot empty, later calls return at the first check, so one reply is applied once.
    field.reset();
}

}  // namespace velk::tree::instance
