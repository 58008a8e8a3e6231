// The role replies on arbitrary bytes: "role-info" merged into a role node
// and "role-privs" taken into its privileges tab. A reply that does not
// read changes nothing and stays reported; one that reads keeps the node's
// name and leaves the named, lowered rows consistent with the list.
#include "fuzz_support.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"

#include <cstdint>
#include <string>

using namespace velk;
using tree::instance::role::Role;
namespace privileges = tree::instance::role::privileges;

namespace {

agent::PendingRequest answered(std::string name, const std::string& body) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    net::HttpReply http;
    http.response = net::Response{200, "OK", body};
    if (text::is_valid_utf8(body)) http.text = body;
    sender.send(net::Reply(std::move(http)));
    return agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet_log();
    fuzz::offline();
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto agent = std::make_shared<agent::Agent>();
    agent->ticket = "T";
    Role role(tree::NodeHeader({16388, 7, 7, tree::NodeType::User}, "analyst", "c", net::make_address(), agent));
    role.conn_limit = 77;
    role.info_request = answered("role-info", body);

    using State = agent::ViewReply::State;
    const agent::ViewReply info = tree::instance::role::poll_info(role);
    VELK_FUZZ_CHECK(info.state == State::Decoded || info.state == State::DecodeFailed);
    VELK_FUZZ_CHECK(!role.info_request);
    if (info.state == State::DecodeFailed) {
        VELK_FUZZ_CHECK(role.conn_limit == 77 && role.info_error);
        VELK_FUZZ_CHECK(tree::instance::role::poll_info(role).state == State::Failed);
    }
    VELK_FUZZ_CHECK(role.name() == "analyst" && role.oid() == 16388);

    privileges::RolePrivileges& p = role.role_privileges;
    p.role_name = "analyst";
    p.role_oid = 16388;
    p.agent = agent;
    p.promise_privileges = answered("role-privs", body);
    const agent::ViewReply privs = privileges::poll_privileges(p);
    VELK_FUZZ_CHECK(privs.state == State::Decoded || privs.state == State::DecodeFailed);
    if (privs.state == State::DecodeFailed) {
        VELK_FUZZ_CHECK(p.list.empty() && p.error);
    } else {
        VELK_FUZZ_CHECK(p.lowered.size() == p.list.size());
        p.show_public = true;
        VELK_FUZZ_CHECK(privileges::kept_rows(p).size() == p.list.size());
        p.filters.privs = "select";
        for (const std::uint32_t r : privileges::kept_rows(p)) {
            VELK_FUZZ_CHECK(r < p.list.size());
            VELK_FUZZ_CHECK(privileges::privileges_row_matches(p.list[r], p.filters));
        }
    }
    VELK_FUZZ_CHECK(agent->ticket == "T" && agent->messages.empty());

    // The body readers on their own agree with what the polls made of it.
    // (A refusal without an output text is an empty error text here, as sent.)
    const auto info_direct = tree::instance::role::decode_role_info(body);
    if (info.state == State::Decoded) VELK_FUZZ_CHECK(info_direct.has_value());
    const auto privs_direct = privileges::decode_role_privs(body);
    if (privs.state == State::Decoded) VELK_FUZZ_CHECK(privs_direct && privs_direct->size() == p.list.size());
    return 0;
}
