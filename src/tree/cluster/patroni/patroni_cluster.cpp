/*
 * Sends the cluster's REST requests and turns the replies into the configuration, members, leader
 * and statuses that the page draws. patroni_fetch starts the config and cluster requests; a parsed
 * member list then starts one status request per usable host. The three poll methods share
 * poll_once, which takes a reply, stores the result through a callback and either clears the
 * request or leaves its error in it. They must be called repeatedly, since a reply is taken only
 * inside a poll.
 */
#include "tree/cluster/patroni/patroni_cluster.h"

#include "agent/decode.h"
#include "agent/rest.h"
#include "log/log.h"
#include "text/contains.h"

#include <fmt/format.h>

namespace velk::tree::cluster::patroni {

namespace {

constexpr std::uint8_t kGet = 0;

// One reply, taken once. `parse_name` names the reply in its parse error
// ("config -> ...", "members -> ..."); a transport failure is named by the
// request's path. The error stays in the request, so it is shown until the
// next fetch replaces the request and written to the log only once.
template <class Apply>
void poll_once(std::optional<agent::PendingRequest>& field, std::string_view parse_name,
               const std::optional<net::RepaintContext>& repaint, Apply&& apply) {
    // A request that already failed is skipped, which keeps its error in place and prevents a
    // second log entry.
    if (!field || field->error) return;
    const net::Reply* reply = field->poll();
    if (!reply) return;
    std::optional<std::string> error;
    // The order matters: the text may be looked at only when there is a reply, and parsed only
    // when it is valid UTF-8. `apply` returns nothing on success, so `error` stays empty then.
    if (!*reply) {
        error = fmt::format("{} -> {}", field->name, reply->error());
    } else if (!(*reply)->text) {
        error = fmt::format("{} -> {}", parse_name, agent::kNotUtf8);
    } else if (std::optional<json::Error> failed = apply(std::string_view(*(*reply)->text))) {
        error = fmt::format("{} -> {}", parse_name, failed->text);
    }
    if (error) {
        log::error(kLogTarget, "{}", *error);
        field->error = std::move(error);
    } else {
        field.reset();
    }
    // Success and failure both change the page, so both ask for another frame.
    if (repaint) repaint->request_repaint();
}

}  // namespace

// Only the two exact words count: "LEADER" is Leader, while "standby_leader" is Other.
MemberRole classify_role(std::string_view role) {
    const std::string lower = text::to_lower(role);
    if (lower == "leader") return MemberRole::Leader;
    if (lower == "replica") return MemberRole::Replica;
    return MemberRole::Other;
}

RequestState request_state(const std::optional<agent::PendingRequest>& request) {
    if (!request) return RequestState::None;
    return request->error ? RequestState::Failed : RequestState::Pending;
}

std::string PatroniCluster::debug_text() const {
    std::string list;
    for (const std::string& name : cluster_info.cluster_node_list) {
        if (!list.empty()) list += ", ";
        list += fmt::format("\"{}\"", name);
    }
    return fmt::format("{}\nClusterInfo {{ cluster_node_list: [{}], cluster: {} }}", Node::debug_text(), list,
                       cluster_kind_name(cluster_info.cluster));
}

// Without a repaint handle nothing is sent, but the member list is still emptied. Clearing it also
// drops the status requests stored in the members.
void PatroniCluster::patroni_fetch() {
    const std::optional<net::RepaintContext> repaint = repaint_ctx();
    const std::string base = fmt::format("http://{}:{}", rest_addr ? rest_addr->host : "", kPatroniPort);
    if (repaint) agent::send_rest_request(base, *repaint, kGet, "config", config_request);
    members.clear();
    if (repaint) agent::send_rest_request(base, *repaint, kGet, "cluster", cluster_request);
}

void PatroniCluster::poll_config() {
    poll_once(config_request, "config", repaint_ctx(), [this](std::string_view body) -> std::optional<json::Error> {
        auto parsed = read_config(body);
        if (!parsed) return parsed.error();
        // A body of plain null empties `config`; a body that fails to parse returns earlier and
        // keeps the previous one.
        config = std::move(*parsed);
        return std::nullopt;
    });
}

void PatroniCluster::poll_cluster() {
    poll_once(cluster_request, "members", repaint_ctx(), [this](std::string_view body) -> std::optional<json::Error> {
        auto parsed = read_members(body);
        if (!parsed) return parsed.error();
        patroni_member_addresses(std::move(parsed->members));
        return std::nullopt;
    });
}

// Const for the cluster only: the request and the status that change belong to the member passed
// in.
void PatroniCluster::poll_status(PatroniMember& member) const {
    // Taking the reply changes what the page shows: the next frame must come
    // even when nothing else asks for one.
    poll_once(member.status_request, "status", repaint_ctx(), [&member](std::string_view body) -> std::optional<json::Error> {
        auto parsed = read_status(body);
        if (!parsed) return parsed.error();
        member.status = std::move(*parsed);
        return std::nullopt;
    });
}

// Rebuilds the member list from one reply. Matched members are gathered in a local map and put in
// place at the end; the unmatched ones go straight into the list emptied here.
void PatroniCluster::patroni_member_addresses(std::vector<PatroniNodeParse> parsed) {
    const net::RepaintContext repaint = repaint_ctx().value_or(net::RepaintContext{});
    std::map<std::uint64_t, PatroniMember> matched;
    members.unmatched.clear();
    // Each reply says afresh who leads: a cluster without a leader shows none.
    leader.reset();
    for (PatroniNodeParse& row : parsed) {
        PatroniMember member;
        member.role = classify_role(row.role);
        // Must read row.api_url before it is moved into the member below.
        member.api_port = api_port(row.api_url);
        member.name = std::move(row.name);
        member.host = std::move(row.host);
        member.port = row.port;
        member.state = std::move(row.state);
        member.api_url = std::move(row.api_url);
        member.timeline = row.timeline;
        member.lag = std::move(row.lag);

        std::optional<std::uint64_t> key;
        for (const NodeRef& child : header_.children) {
            const net::AddressCell& cell = child->addr();
            // Host and port must both be equal, and the host is compared as text, so a name does
            // not match the same machine's IP address. The first matching child wins.
            if (cell && cell->host == member.host && cell->port == member.port) {
                member.instance = child;
                key = child->oid();
                break;
            }
        }
        // `key` is empty when the leader has no instance under this cluster, and then no leader is
        // shown. If several rows claim the role, the last one decides.
        if (member.role == MemberRole::Leader) leader = key;

        // The host comes from the peer: only a plain host name or address
        // may go into the URL, never text that moves the request elsewhere.
        if (const std::optional<std::string> host = url_host(member.host)) {
            agent::send_rest_request(fmt::format("http://{}:{}", *host, member.api_port), repaint, kGet, "status",
                                     member.status_request);
        } else {
            // A request made with its error already set is never sent. The page shows it like any
            // failed one, and poll_once skips it, so the line below is its only log entry.
            member.status_request = agent::PendingRequest{
                "status", fmt::format("status -> host `{}` cannot be used in an address", member.host), {}, kGet};
            log::error(kLogTarget, "{}", *member.status_request->error);
        }

        if (key)
            matched.insert_or_assign(*key, std::move(member));
        else
            members.unmatched.push_back(std::move(member));
    }
    members.by_instance = std::move(matched);
}

// The address comes from the reply, so it is checked before it reaches an opener. A set url_opener
// takes precedence over the agent, and the result tells whether the address passed the check.
bool PatroniCluster::open_api_url(std::string_view url) const {
    if (!ui::is_web_url(url)) return false;
    if (url_opener)
        url_opener(url);
    else if (agent())
        agent()->open_link(url);
    return true;
}

}  // namespace velk::tree::cluster::patroni
