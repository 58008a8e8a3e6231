// The instance's readers on arbitrary bytes: a db-list or role-list reply
// body applied to an instance, and the settings record from custom info.
#include "fuzz_support.h"
#include "text/utf8.h"
#include "tree/instance/instance.h"
#include "tree/instance/database/database.h"
#include "tree/instance/role/role.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (fuzz::quiet_log(), fuzz::offline(), true);
    (void)quiet;
    const std::string body(fuzz::as_text(data, size));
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
        // A failed db-list holds the role list back: take it out first.
        inst->db_request.reset();
        auto& field = list == 0 ? inst->db_request : inst->role_request;
        field = agent::PendingRequest{list == 0 ? "db-list" : "role-list", std::nullopt, std::move(receiver), 1};
        inst->poll_tree();
        // Applied and cleared, or kept with its error: never neither.
        VELK_FUZZ_CHECK(!field || field->error);
    }
    for (const auto& [oid, db] : *inst->db_map)
        VELK_FUZZ_CHECK(db->oid() == oid);
    // Membership cycles: the walks end, and releasing the instance frees
    // every role (the leak check sees any left).
    inst->expand_all();
    VELK_FUZZ_CHECK(!inst->contains({0, 0, 0, tree::NodeType::Group}));
    inst->header_mut().info.stored_mut().custom_info = body;
    inst->apply_custom_info();
    VELK_FUZZ_CHECK(!inst->header().info.stored().custom_info);
    return 0;
}
