#pragma once
// A strovel cluster node: its members, their REST address pool, the leader,
// the cluster configuration and the requests its page sends to the members
// (not through the agent). When a cluster read fails it moves on to the next
// member address and asks again. GUI thread only.
#include "agent/rest.h"
#include "tree/cluster/cluster.h"
#include "tree/cluster/strovel/strovel_info.h"
#include "tree/cluster/strovel/strovel_map.h"
#include "tree/node.h"
#include "ui/code_view.h"
#include "ui/function_ref.h"
#include "ui/panels.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::cluster::strovel {

struct StrovelMember {
    std::uint64_t id = 0;
    std::string ip;
    std::uint16_t db_port = 0;   // of the member's database server
    std::uint16_t api_port = 0;  // of its REST interface
    StrovelNodeKind kind = StrovelNodeKind::Jxd;
    NodeId node_id;     // the matched instance's identity, or one made from the member id
    NodeWeak instance;  // the instance child linked to this member
    MemberRole role = MemberRole::Replica;
    // Matched to its instance child by host and database port: only this
    // member links that child, whoever else shares its key.
    bool by_address = false;
};

// Keyed by the matched instance child's oid, else by the member's strovel id.
// Members sharing a key are all kept, in map order.
using Members = std::multimap<std::uint64_t, StrovelMember>;

class StrovelCluster : public Node {
public:
    explicit StrovelCluster(NodeHeader&& header) : Node(std::move(header)) {}

    void fetch() override;
    void show(Tree& tree, const info_rows::Language& lang) override;
    // Gives the child its member's address first, then the common sorted add.
    void add_child(NodeRef child) override;
    void add_children(NodeList children) override;
    // The cluster's map is asked for whether or not the node is expanded.
    void reload() override;
    // An expanded row shows the members, so their map is asked for; the page
    // header's refresh stays the common one.
    void row_expanded() override;
    std::string debug_text() const override;

    // The strovel id picked in the members table, else the map's leader.
    std::optional<std::uint64_t> selected_node;
    // Whether `selected_node` is the operator's pick: a member update keeps
    // it while that id is in the map.
    bool selection_picked = false;
    agent::ConnPool pool;  // one address per member, in member order
    Config config;         // from the last accepted "info"
    std::string output;    // the bottom panel's output view
    std::optional<agent::PendingRequest> info_request;
    std::optional<agent::PendingRequest> map_request;
    // "logs", the leader's REST reads and the node actions share this slot.
    std::optional<agent::PendingRequest> rest_request;
    std::uint64_t leader = 0;  // member key of the leader
    Members members;
    bool map_refresh = true;  // the map view offers its refresh button
    // `output` as the bottom panel shows it, tokenised once per new text.
    ui::CodeView output_view{text::CodeLanguage::Log};
    // The member the open "Delete" popup names, taken when it opened: a
    // selection changed meanwhile does not change what is deleted.
    struct DeleteTarget {
        std::uint64_t id = 0;
        std::string ip;
        bool leader = false;
    };
    std::optional<DeleteTarget> delete_target;
    // The log panel's height as a share of the page, so that the log keeps
    // its part when the window shrinks or grows; `min` (never less than 20)
    // is set from the panel's rows when the page is drawn.
    ui::PanelShare bottom_panel{0.4f, 20.0f};
    // Until the operator drags the log's edge, the log leaves the map view
    // the height its members' first rows need (as the map view measured it
    // when last drawn; 0 before), down to the log's own minimum: under the
    // config's rows a share of a mid-sized window hid every member.
    bool bottom_panel_dragged = false;
    float map_first_rows = 0.0f;
};

// The member the map names as leader: among those keyed `leader`, the one
// whose role is Leader, else the first; null when none is keyed so.
const StrovelMember* leader_member(const StrovelCluster& node);

// "map" then "info", to the pool's current address.
void strovel_refresh(StrovelCluster& node);
// Empties the members and asks for the map (nothing is sent before the GUI
// has handed its repaint context to the Agent).
void get_members(StrovelCluster& node);
void strovel_get_info(StrovelCluster& node);

// Rebuilds the members, the address pool, the leader and the selection from
// a map, links the children to their members, and points the node's address
// cell at the leader's REST interface.
void strovel_update_members(StrovelCluster& node, const StrovelMapParsed& map);
// A member keyed by the child's oid gives it its host and database port and
// links it; a child matched by address links only the member that matched it.
void link_member_instance(StrovelCluster& node, const NodeRef& child);
void strovel_add_child(StrovelCluster& node, NodeRef child);

// The operator's row click: kept by member updates while the id is listed.
void strovel_pick_member(StrovelCluster& node, std::uint64_t id);
// The member the "Delete" popup is about: the selected id, its ip and
// whether it leads; none without a selection.
std::optional<StrovelCluster::DeleteTarget> strovel_delete_target(const StrovelCluster& node);

// GET "logs" to the pool's current address, with a new series of attempts.
void strovel_get_logs(StrovelCluster& node);
// GET `path` ("db-config", "sql/readonly") to the node's address cell.
void strovel_get_node_rest(StrovelCluster& node, std::string_view path);
// Writes "FETCH NEW LEADER" and, with a selection, POSTs "leader?node=<id>"
// to the node's address cell.
void strovel_make_leader(StrovelCluster& node);
// DELETEs "node/<id>" at the node's address cell when there is a target,
// then asks for the members again in every case.
void strovel_delete_member(StrovelCluster& node, std::optional<std::uint64_t> id);
// The success action of the bottom panel's slot: status, status text and
// body into `output`, then the members again.
void strovel_parse_rest(StrovelCluster& node, const net::RepaintContext& repaint);

// What one frame's look at a request slot found, for drawing.
struct ReplyState {
    enum class Kind { None, Pending, Stored, Failed, HttpFailed } kind = Kind::None;
    std::string name;                 // the slot's path
    std::string text;                 // the error shown (hover text)
    std::optional<std::string> body;  // an HTTP failure's body, unescaped, when not empty
    // False only for an error kept from an earlier frame: the caller draws
    // nothing more of its own.
    bool go_on = true;
};

// Takes the reply of one request slot, once per frame. A failure is logged,
// kept as the slot's error and, for the cluster reads "map", "info" and
// "logs", sent again to the next member address while the pool's attempts
// allow; a status 200 resets the attempts and runs `success`, which takes
// the reply from the slot and empties it.
ReplyState poll_strovel_reply(StrovelCluster& node, std::optional<agent::PendingRequest>& slot,
                              std::string_view log_name, ui::FunctionRef<void(StrovelCluster&)> success);
// The same, drawing the spinner or the "err" icon; whether the caller goes on.
bool handle_strovel_reply(StrovelCluster& node, std::optional<agent::PendingRequest>& slot, std::string_view log_name,
                          ui::FunctionRef<void(StrovelCluster&)> success);

// The success actions of "info" and "map".
void strovel_parse_info(StrovelCluster& node, const net::RepaintContext& repaint);
void strovel_parse_map(StrovelCluster& node, const net::RepaintContext& repaint);

// The node's page: the bottom panel, and above it the info reply and the map view.
void show_strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang);
void strovel_panel(StrovelCluster& node, Tree& tree, const info_rows::Language& lang);
void strovel_map_view(StrovelCluster& node, Tree& tree, const info_rows::Language& lang);
void strovel_bottom_panel(StrovelCluster& node, const info_rows::Language& lang);
void strovel_config_view(StrovelCluster& node, const info_rows::Language& lang);
void strovel_node_actions(StrovelCluster& node, const info_rows::Language& lang);

}  // namespace velk::tree::cluster::strovel
