#pragma once
// A Patroni cluster node. It asks the cluster's REST interface for the
// dynamic configuration and the member list, asks every member for its own
// status, links the members to the instance nodes under the cluster and
// draws one page of it all. Requests go out when the row is expanded, the
// page is first shown or its refresh is pressed; replies are taken only
// while the page is drawn. GUI thread only.
#include "agent/pending_request.h"
#include "tree/cluster/cluster.h"
#include "tree/cluster/patroni/address.h"
#include "tree/cluster/patroni/records.h"
#include "tree/node.h"
#include "ui/url_opener.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::cluster::patroni {

inline constexpr std::string_view kLogTarget = "velk::tree::cluster::patroni";

// Leader or Replica for "leader" or "replica" in any letter case.
MemberRole classify_role(std::string_view role);

// One member of the last parsed member list, with its status request.
struct PatroniMember {
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    MemberRole role = MemberRole::Other;
    std::string state;
    std::string api_url;
    std::uint16_t api_port = kPatroniPort;
    std::optional<std::uint64_t> timeline;
    std::optional<std::string> lag;  // as shown
    NodeWeak instance;               // the instance child with this host and port
    std::optional<agent::PendingRequest> status_request;
    std::optional<Status> status;
};

struct PatroniMembers {
    std::map<std::uint64_t, PatroniMember> by_instance;  // by the matched instance's OID
    std::vector<PatroniMember> unmatched;                // in reply order

    bool empty() const { return by_instance.empty() && unmatched.empty(); }
    void clear() {
        by_instance.clear();
        unmatched.clear();
    }
    // Matched ones in OID order, then the unmatched ones.
    template <class F>
    void for_each(F&& f) {
        for (auto& [oid, member] : by_instance) f(member);
        for (PatroniMember& member : unmatched) f(member);
    }
};

// Where a request stands for drawing: nothing to show, waiting, or failed
// with its error kept in the request until the next fetch.
enum class RequestState : std::uint8_t { None, Pending, Failed };
RequestState request_state(const std::optional<agent::PendingRequest>& request);

class PatroniCluster : public Node {
public:
    PatroniCluster(NodeHeader&& header, ClusterInfo info, net::AddressCell rest_addr)
        : Node(std::move(header)), cluster_info(std::move(info)), rest_addr(std::move(rest_addr)) {}

    const net::AddressCell& addr() const override { return rest_addr; }
    void fetch() override { patroni_fetch(); }
    void refresh() override { patroni_fetch(); }
    void show(Tree& tree, const info_rows::Language& lang) override;
    std::string debug_text() const override;

    // "config" and "cluster" to port 8009 of the first listed member; the
    // member list is emptied until the new one arrives. Sends nothing before
    // the GUI's repaint handle is there.
    void patroni_fetch();

    // The reply polls of the page, one per frame each. A transport failure,
    // a body that is not UTF-8 or one that does not read is logged once and
    // kept as the request's error until the next fetch; the HTTP status is
    // not looked at, as members answer "status" with 503 and a usable body.
    void poll_config();
    void poll_cluster();
    void poll_status(PatroniMember& member) const;

    // Turns a parsed member list into the members: roles, REST ports,
    // instance matches, the leader, and one status request each.
    void patroni_member_addresses(std::vector<PatroniNodeParse> parsed);

    // Opens a member's REST address in the browser when it is an http or
    // https address; false (nothing opened) otherwise.
    bool open_api_url(std::string_view url) const;

    ClusterInfo cluster_info;
    net::AddressCell rest_addr;
    std::optional<agent::PendingRequest> config_request;
    std::optional<agent::PendingRequest> cluster_request;
    std::optional<Config> config;
    PatroniMembers members;
    std::optional<std::uint64_t> leader;  // OID of the leader's instance
    ui::UrlOpener url_opener;  // empty: the agent opens it, and logs a failure
};

}  // namespace velk::tree::cluster::patroni
