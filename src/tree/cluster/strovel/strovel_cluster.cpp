/*
 * Keeps a cluster's member list, REST address pool and leader current from HTTP replies, and sends
 * the page's requests to the members. A request waits in the map, info or rest slot;
 * poll_strovel_reply looks at a slot once per frame, records a failure, retries the cluster reads
 * at the next pool address, and hands a status 200 to the slot's parse function. A map reply goes
 * through strovel_update_members, which replaces the members and the pool together. Cluster reads
 * go to the pool, node actions to the node's address cell, which changes only with a map whose
 * leader is listed.
 */
#include "tree/cluster/strovel/strovel_cluster.h"

#include "agent/decode.h"
#include "log/log.h"
#include "text/unescape.h"

#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velk::tree::cluster::strovel {

namespace {

constexpr std::string_view kTarget = "velk::tree::cluster::strovel";

// The host is borrowed, not copied: a key is good only while the string it views stays unchanged.
struct AddressKey {
    std::string_view host;
    std::uint16_t port;
    bool operator==(const AddressKey&) const = default;
};

struct AddressHash {
    std::size_t operator()(const AddressKey& k) const noexcept {
        return std::hash<std::string_view>{}(k.host) * 31u + k.port;
    }
};

// An empty context stands in when the node has none, so a resend goes ahead where a first send
// would stop.
net::RepaintContext repaint_of(const StrovelCluster& node) {
    return node.repaint_ctx().value_or(net::RepaintContext{});
}

// Without a repaint context the slot is left exactly as it was, including an error it may hold.
void send(StrovelCluster& node, std::string_view path, std::optional<agent::PendingRequest>& slot) {
    const std::optional<net::RepaintContext> repaint = node.repaint_ctx();
    if (!repaint) return;
    agent::send_rest_request(node.pool.address(), *repaint, 0, path, slot);
}

// Only the cluster reads may go to another member: a leader switch, a
// deletion or a read of the leader's own database must not reach a member
// it was never meant for.
bool resent_elsewhere(const agent::PendingRequest& request) {
    return request.method == 0 && (request.name == "map" || request.name == "info" || request.name == "logs");
}

// After a failed reply of `slot`: the next member address, and the same
// request again while the attempts allow.
void rotate(StrovelCluster& node, std::optional<agent::PendingRequest>& slot) {
    agent::ConnPool& pool = node.pool;
    if (pool.ips.empty() || !resent_elsewhere(*slot)) return;
    // The pool moves on even when the attempts have run out. With three addresses a count of 3
    // after this step still sends, a count of 4 does not.
    pool.next();
    if (pool.attempts > pool.ips.size()) return;
    // Copied because the name lives in the slot that the call below refills.
    const std::string path = slot->name;
    agent::send_rest_request(pool.address(), repaint_of(node), slot->method, path, slot);
}

// A status-200 body that is not UTF-8 is kept as the slot's error.
bool has_text(std::optional<agent::PendingRequest>& slot, const net::HttpReply& reply) {
    // On false the parse functions return without emptying the slot, so poll_strovel_reply finds
    // the error there and reports the reply as failed.
    if (reply.text) return true;
    log::error(kTarget, "{} -> {}", slot->name, agent::kNotUtf8);
    slot->error = std::string(agent::kNotUtf8);
    return false;
}

}  // namespace

void StrovelCluster::fetch() { strovel_refresh(*this); }
void StrovelCluster::reload() { strovel_refresh(*this); }
void StrovelCluster::row_expanded() { strovel_refresh(*this); }
void StrovelCluster::add_child(NodeRef child) { strovel_add_child(*this, std::move(child)); }
// Every child takes the linking add, so a list is matched to the members just as a single child
// is.
void StrovelCluster::add_children(NodeList children) {
    for (NodeRef& child : children) strovel_add_child(*this, std::move(child));
}
void StrovelCluster::show(Tree& tree, const info_rows::Language& lang) { show_strovel_panel(*this, tree, lang); }

// The namespace is spelled out because this method's own name hides the free function.
std::string StrovelCluster::debug_text() const { return header_.debug_text() + "\n" + strovel::debug_text(config); }

// Members can share the leader's key, so the role decides among them. A key without a Leader under
// it gives null, as does the time between get_members and the next map.
const StrovelMember* leader_member(const StrovelCluster& node) {
    const auto [first, last] = node.members.equal_range(node.leader);
    for (auto it = first; it != last; ++it)
        if (it->second.role == MemberRole::Leader) return &it->second;
    return nullptr;
}

void strovel_refresh(StrovelCluster& node) {
    get_members(node);
    strovel_get_info(node);
}

void get_members(StrovelCluster& node) {
    // Only the members are emptied: the pool keeps its addresses, which the request below needs,
    // and the address cell keeps the last leader.
    node.members.clear();
    log::warn(kTarget, "{}", node.pool.debug_string());
    send(node, "map", node.map_request);
}

void strovel_get_info(StrovelCluster& node) { send(node, "info", node.info_request); }

void link_member_instance(StrovelCluster& node, const NodeRef& child) {
    const NodeId child_id = child->id();
    const auto [first, last] = node.members.equal_range(child_id.oid);
    StrovelMember* target = nullptr;
    for (auto it = first; it != last; ++it) {
        StrovelMember& member = it->second;
        if (member.by_address) {
            // This child (or one of its oid) was matched by address: the
            // member that matched it is the only one it belongs to.
            if (member.node_id == child_id) {
                target = &member;
                break;
            }
            continue;
        }
        // The first member not matched by address is only a fallback. The loop goes on because a
        // later one under the same key may have matched this very child, and that one wins.
        if (!target) target = &member;
    }
    if (!target) return;
    *child->header_mut().addr = net::SocketAddress{target->ip, target->db_port};
    target->instance = child;
}

void strovel_add_child(StrovelCluster& node, NodeRef child) {
    link_member_instance(node, child);
    // The qualified call reaches the common add; a plain node.add_child would come back here
    // through the override without end. Linking comes first because the child is moved away here.
    node.Node::add_child(std::move(child));
}

void strovel_update_members(StrovelCluster& node, const StrovelMapParsed& map) {
    // The first child at each address, built once: matching every member by
    // a scan of the children would be quadratic on big clusters.
    const NodeList& children = node.header().children;
    // The keys view the hosts in the children's address cells, and link_member_instance overwrites
    // those cells. All lookups must therefore be done before the children are linked.
    std::unordered_map<AddressKey, const NodeRef*, AddressHash> by_address;
    by_address.reserve(children.size());
    for (const NodeRef& child : children) {
        const net::SocketAddress& addr = *child->addr();
        by_address.try_emplace(AddressKey{addr.host, addr.port}, &child);
    }

    Members members;
    std::optional<std::uint64_t> leader_key;
    const std::uint64_t own_oid = node.oid();
    for (const auto& [key_text, parsed] : map.nodes) {
        StrovelMember member{parsed.id, parsed.ip, parsed.db_port, parsed.api_port, parsed.kind,
                             NodeId{parsed.id, own_oid, parsed.id, NodeType::Instance}, {},
                             parsed.id == map.leader ? MemberRole::Leader : MemberRole::Replica, false};
        // Stays the strovel id unless a child sits at the member's address. Member 3 at the
        // address of a child with oid 41 is keyed 41; if the map names 3 as leader, `leader_key`
        // becomes 41 as well.
        std::uint64_t key = parsed.id;
        if (const auto match = by_address.find(AddressKey{parsed.ip, parsed.db_port}); match != by_address.end()) {
            member.node_id = (*match->second)->id();
            member.by_address = true;
            key = member.node_id.oid;
        }
        if (!leader_key && parsed.id == map.leader) leader_key = key;
        // Equal keys keep their map order: a multimap inserts at the end of
        // the run of its key.
        members.emplace(key, std::move(member));
    }
    node.members = std::move(members);

    // A fresh pool drops the old position and attempt count along with the old addresses. The
    // order follows the member keys, not the map.
    node.pool = agent::ConnPool{};
    node.pool.ips.reserve(node.members.size());
    for (const auto& [key, member] : node.members)
        node.pool.ips.push_back(fmt::format("http://{}:{}", member.ip, member.api_port));

    // The rebuilt members hold no instances yet, so children that were already present are linked
    // again. This searches `node.members` and has to follow its replacement.
    for (const NodeRef& child : children) link_member_instance(node, child);

    node.leader = leader_key.value_or(map.leader);
    // The cell gets the REST port here, unlike a child's cell, which gets the database port. If
    // the map lists no leader, the previous address stays.
    if (const StrovelMember* leader = leader_member(node)) {
        net::SocketAddress& addr = *node.header_mut().addr;
        addr = net::SocketAddress{leader->ip, leader->api_port};
        fmt::print("Leader Addr: SocketAddress {{ host: {:?}, port: {} }}\n", addr.host, addr.port);
        std::fflush(stdout);
    }

    bool keep_pick = false;
    if (node.selection_picked && node.selected_node)
        for (const auto& [key_text, parsed] : map.nodes)
            if (parsed.id == *node.selected_node) {
                keep_pick = true;
                break;
            }
    // A pick that left the map falls back to the leader: with 5 picked and a map of 1, 2 and 3 led
    // by 2, the selection becomes 2 and later maps may move it again.
    if (!keep_pick) {
        node.selected_node = map.leader;
        node.selection_picked = false;
    }
}

ReplyState poll_strovel_reply(StrovelCluster& node, std::optional<agent::PendingRequest>& slot,
                              std::string_view log_name, ui::FunctionRef<void(StrovelCluster&)> success) {
    using Kind = ReplyState::Kind;
    if (!slot) return {};
    // An error from an earlier frame ends here, so it is logged and retried once, not on every
    // frame.
    if (slot->error) return {Kind::Stored, slot->name, *slot->error, std::nullopt, false};
    const net::Reply* reply = slot->poll();
    if (!reply) return {Kind::Pending, slot->name, {}, std::nullopt, true};

    if (!reply->has_value()) {
        // The state copies what the caller draws before rotate runs, since a resend refills the
        // slot and its name and error are gone.
        ReplyState state{Kind::Failed, slot->name, text::unescape_output(reply->error()), std::nullopt, true};
        log::error(kTarget, "{} -> {}", slot->name, reply->error());
        slot->error = state.text;
        rotate(node, slot);
        return state;
    }
    const net::HttpReply& http = **reply;
    // Only 200 is a success: a 204 also lands here and sends a cluster read to the next address.
    if (http.response.status != 200) {
        ReplyState state{Kind::HttpFailed, slot->name, text::unescape_output(http.response.status_text), std::nullopt,
                         true};
        if (http.text && !http.text->empty()) state.body = text::unescape_output(*http.text);
        log::error(kTarget, "{} -> {} - {}", slot->name, log_name, http.response.status);
        slot->error = state.text;
        rotate(node, slot);
        return state;
    }

    // Reset before the success action, which may replace the pool or start a new request.
    node.pool.attempts = 0;
    success(node);
    // A reply that fails while it is read keeps its error in the slot.
    if (slot && slot->error) return {Kind::Failed, slot->name, *slot->error, std::nullopt, true};
    return {};
}

void strovel_parse_info(StrovelCluster& node, const net::RepaintContext& repaint) {
    std::optional<agent::PendingRequest>& slot = node.info_request;
    // Both dereferences rely on poll_strovel_reply having just seen a reply with a value; call
    // this only as its success action.
    const net::HttpReply& reply = **slot->poll();
    if (!has_text(slot, reply)) return;
    log::debug(kTarget, "{}", *reply.text);
    if (auto info = read_info_text(*reply.text)) {
        node.config = std::move(info->config);
        repaint.request_repaint();
    } else {
        log::error(kTarget, "{}", info.error().text);
    }
    // Emptied for an unreadable body too: that error is only logged, and the previous config
    // stays.
    slot.reset();
}

void strovel_parse_map(StrovelCluster& node, const net::RepaintContext& repaint) {
    std::optional<agent::PendingRequest>& slot = node.map_request;
    const net::HttpReply& reply = **slot->poll();
    if (!has_text(slot, reply)) return;
    log::debug(kTarget, "{}", *reply.text);
    if (auto map = read_map_text(*reply.text)) {
        strovel_update_members(node, *map);
        log::debug(kTarget, "updated with parsed");
        repaint.request_repaint();
        // `reply` refers into the slot, so the slot is emptied only after its last use.
        slot.reset();
    } else {
        // Shown until the next map request; the next address is only
        // remembered, nothing is sent again.
        if (!node.pool.ips.empty()) node.pool.next();
        log::error(kTarget, "{}", map.error().text);
        slot->error = map.error().text;
    }
}

void strovel_pick_member(StrovelCluster& node, std::uint64_t id) {
    node.selected_node = id;
    node.selection_picked = true;
}

// Compares member ids because the keys may be instance oids. A selected id with no member, as
// while the map is being read again, still gives a target, with an empty ip and `leader` false.
std::optional<StrovelCluster::DeleteTarget> strovel_delete_target(const StrovelCluster& node) {
    if (!node.selected_node) return std::nullopt;
    StrovelCluster::DeleteTarget target{*node.selected_node, {}, false};
    for (const auto& [key, member] : node.members)
        if (member.id == target.id) {
            target.ip = member.ip;
            target.leader = member.role == MemberRole::Leader;
            break;
        }
    return target;
}

void strovel_get_logs(StrovelCluster& node) {
    // The count is shared with "map" and "info", whose failures would otherwise use up the tries
    // for the logs.
    node.pool.attempts = 0;
    send(node, "logs", node.rest_request);
}

namespace {

// The leader's REST interface as the last map update set the address cell.
void send_to_node_address(StrovelCluster& node, std::uint8_t method, std::string_view path) {
    const std::optional<net::RepaintContext> repaint = node.repaint_ctx();
    if (!repaint) return;
    // Taken from the cell, not the pool, so moving the pool to another member does not redirect an
    // action.
    const net::SocketAddress& addr = *node.addr();
    const std::string base = fmt::format("http://{}:{}", addr.host, addr.port);
    agent::send_rest_request(base, *repaint, method, path, node.rest_request);
}

// Method numbers for send_rest_request, where 0 is GET. Being other than 0 also keeps these
// requests out of resent_elsewhere.
constexpr std::uint8_t kPost = 1;
constexpr std::uint8_t kDelete = 2;

}  // namespace

void strovel_get_node_rest(StrovelCluster& node, std::string_view path) { send_to_node_address(node, 0, path); }

void strovel_make_leader(StrovelCluster& node) {
    std::fputs("FETCH NEW LEADER\n", stdout);
    std::fflush(stdout);
    if (node.selected_node) send_to_node_address(node, kPost, fmt::format("leader?node={}", *node.selected_node));
}

void strovel_delete_member(StrovelCluster& node, std::optional<std::uint64_t> id) {
    if (id) send_to_node_address(node, kDelete, fmt::format("node/{}", *id));
    // Does not wait for the DELETE, so this map may still list the member; strovel_parse_rest asks
    // again once the deletion has answered with 200.
    get_members(node);
}

void strovel_parse_rest(StrovelCluster& node, const net::RepaintContext& repaint) {
    std::optional<agent::PendingRequest>& slot = node.rest_request;
    const net::HttpReply& reply = **slot->poll();
    if (!has_text(slot, reply)) return;
    const std::string& body = *reply.text;
    // Status 200, text "OK" and body "done" give three lines: 200, OK, done.
    std::string output = fmt::format("{}\n{}\n", reply.response.status, reply.response.status_text);
    output.reserve(output.size() + body.size() + 1);
    output += body;
    output += '\n';
    // The view takes the text before the next line moves it away.
    node.output_view.set_text(output);
    node.output = std::move(output);
    slot.reset();
    get_members(node);
    repaint.request_repaint();
}

}  // namespace velk::tree::cluster::strovel
