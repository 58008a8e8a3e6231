// The instance's readers on arbitrary bytes: a db-list or role-list reply
// body applied to an instance, and the settings record from custom info.
#include "tree/instance/instance.h"
#include "text/utf8.h"
#include "tree/instance/database/database.h"
#include "tree/instance/role/role.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto agent = std::make_shared<agent::Agent>();
    auto make = [&] {
        return std::make_shared<tree::instance::Instance>(
            tree::NodeHeader({7, 0, 7, tree::NodeType::Instance}, "i", "", net::make_address(), agent),
            tree::instance::InstanceInfo{}, tree::NodeWeak(), tree::NodeWeak());
    };
    auto inst = make();
    for (int list = 0; list < 2; ++list) {
        // The poll stops at the first failed load, so each list gets an
        // instance of its own.
        if (list == 1) inst = make();
        auto [sender, receiver] = net::make_slot<net::Reply>();
        net::HttpReply http;
        http.response = net::Response{200, "OK", body};
        if (text::is_valid_utf8(body)) http.text = body;
        sender.send(net::Reply(std::move(http)));
        auto& field = list == 0 ? inst->db_request : inst->role_request;
        field = agent::PendingRequest{list == 0 ? "db-list" : "role-list", std::nullopt, std::move(receiver), 1};
        inst->poll_tree();
        // Applied and cleared, or kept with its error: never neither.
        if (field && !field->error) std::abort();
    }
    for (const auto& [oid, db] : *inst->db_map)
        if (db->oid() != oid) std::abort();
    inst->header_mut().info.stored_mut().custom_info = body;
    inst->apply_custom_info();
    if (inst->header().info.stored().custom_info) std::abort();
    return 0;
}
