// The role's own requests and the merge of its "role-info" reply.
#include "agent/decode.h"
#include "agent/presets/preset_request.h"
#include "log/log.h"
#include "tree/instance/role/role.h"

#include <unordered_set>

namespace velk::tree::instance::role {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::role";
constexpr std::string_view kRoleInfo = "role-info";

void merge(Role& node, Role& reply) {
    node.member_of = std::move(reply.member_of);
    node.valid_until = std::move(reply.valid_until);
    node.special_settings = std::move(reply.special_settings);
    node.db_list = std::move(reply.db_list);
    node.conn_limit = reply.conn_limit;
    node.can_login = reply.can_login;
    node.bypass_rls = reply.bypass_rls;
    node.create_db = reply.create_db;
    node.create_role = reply.create_role;
    node.inherit = reply.inherit;
    node.replication = reply.replication;
    node.is_super = reply.is_super;
}

}  // namespace

void Role::fetch() {
    // Copies first: the send replaces a field of this node.
    const agent::AgentHandle agent = header().agent;
    const net::AddressCell cell = header().addr;
    info_error.reset();
    if (!agent) return;  // a row not yet bound to its instance
    agent->send_preset_oid(cell->host,
                           agent::presets::PresetOid{std::string(kRoleInfo), agent::ConnStr::from_address(cell, "velk"),
                                                     oid()},
                           info_request);
}

void Role::reload() {
    fetch();
    if (tab == RoleTab::Privileges) privileges::request_role_privs(role_privileges);
}

void Role::expand_all() {
    // Memberships can loop (A in B in A, a role in itself): each role is
    // reloaded and opened once per walk, and the walk keeps its own stack so
    // a long chain cannot overflow the call stack.
    std::unordered_set<const Node*> seen;
    std::vector<Node*> stack{this};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
        auto* role = dynamic_cast<Role*>(node);
        if (!role) {
            node->expand_all();
            continue;
        }
        role->reload();
        role->header().opened = true;
        const NodeList& members = role->children();
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (*it) stack.push_back(it->get());
    }
}

json::Result<std::shared_ptr<Role>> decode_role_info(std::string_view body) {
    return agent::decode_body_as<std::shared_ptr<Role>>(nullptr, agent::OnCode::OutputExact, body, read_role);
}

agent::ViewReply poll_info(Role& role) {
    using State = agent::ViewReply::State;
    if (!role.info_request && role.info_error) {
        agent::ViewReply kept;
        kept.state = State::Failed;
        kept.name = std::string(kRoleInfo);
        kept.detail = *role.info_error;
        return kept;
    }
    std::shared_ptr<Role> read;
    agent::ViewReply reply = agent::poll_view_reply(
        role.info_request, kTarget, "get_info", role.repaint_ctx(), [&](std::string_view body) -> std::optional<json::Error> {
            auto decoded = decode_role_info(body);
            if (!decoded) return std::move(decoded.error());
            read = std::move(*decoded);
            return std::nullopt;
        });
    if (reply.state == State::Decoded && read) {
        merge(role, *read);
    } else if (reply.state == State::DecodeFailed) {
        log::error(kTarget, "Role parse error: {}", reply.detail);
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        // A refusal's output went through unescaping in the envelope
        // already; a second pass would change texts with backslashes.
        role.info_error = reply.detail;
    }
    return reply;
}

}  // namespace velk::tree::instance::role
