// Every way an agent reply is taken through a completed slot: the generic
// envelope poll, text replies, the header update, the tree reply, the agent
// status and the login. The first byte picks the path and the HTTP status
// (or a transport error); the rest is the body.
#include "fuzz_support.h"
#include "agent/agent.h"
#include "agent/agent_status.h"
#include "agent/decode.h"
#include "agent/login.h"
#include "agent/pending_request.h"
#include "json/reader.h"
#include "text/utf8.h"
#include "tree/node_header.h"
#include "tree/node_panel/update_reply.h"
#include "tree/parse/load.h"
#include "tree/tree.h"

#include <memory>
#include <optional>
#include <string>

using namespace velk;

namespace {

net::Reply make_reply(std::uint8_t selector, std::string_view body) {
    static constexpr long kStatuses[] = {200, 200, 200, 500, 404, 403, 302, 0};
    const long status = kStatuses[selector & 7];
    // The client always words a transport error (curl has a text for each).
    if (status == 0) return std::unexpected("Failed: " + std::string(body));
    net::HttpReply ok;
    ok.response.status = status;
    ok.response.status_text = "Reason";
    ok.response.body = std::string(body);
    if (text::is_valid_utf8(body)) ok.text = ok.response.body;
    return ok;
}

agent::PendingRequest completed(std::string name, net::Reply reply) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    sender.send(std::move(reply));
    return agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

// A poll either leaves the request in place with its error kept, or takes it.
void check_poll(const std::optional<json::Error>& error) { fuzz::check_error(error); }

}  // namespace

VELK_FUZZ_QUIET_OFFLINE_START()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string_view body = fuzz::as_text(data + 1, size - 1);
    const bool transport_error = (selector & 7) == 7;
    net::RepaintContext repaint([] {});
    auto agent = std::make_shared<agent::Agent>();
    agent->ticket = "t";
    agent->login_open = false;

    switch ((selector >> 3) % 9) {
        case 0: {  // the envelope with a text output, session ending
            std::optional<agent::PendingRequest> field = completed("p", make_reply(selector, body));
            std::string out;
            auto error = agent::poll_reply_into(agent.get(), agent::OnCode::EndSession, repaint, field, "String",
                                                agent::output_as_string, out);
            check_poll(error);
            if (transport_error) VELK_FUZZ_CHECK(error && field && field->error);
            // Ending the session drops the ticket and opens the login window.
            if (agent->ticket.empty()) VELK_FUZZ_CHECK(agent->login_open && !agent->messages.empty());
            // Polled again: the same error once more, or nothing new.
            check_poll(agent::poll_reply_into(agent.get(), agent::OnCode::EndSession, repaint, field, "String",
                                              agent::output_as_string, out));
            break;
        }
        case 1: {  // a text reply of a panel
            std::optional<agent::PendingRequest> field = completed("p", make_reply(selector, body));
            std::string text = "before";
            auto error = agent::poll_reply_text(*agent, repaint, field, text);
            check_poll(error);
            if (error) VELK_FUZZ_CHECK(text == "before");
            break;
        }
        case 2: {  // the agent status of a host, as the indicator takes it
            agent::AgentStatus& status = agent::status_entry(*agent, "h");
            status.request = completed("velk-agent-status", make_reply(selector, body));
            for (int i = 0; i < 2; ++i) {
                agent::StatusIndicator shown = agent::poll_agent_status(*agent, "h");
                if (shown.state == agent::StatusIndicator::State::Failed ||
                    shown.state == agent::StatusIndicator::State::HttpFailed)
                    VELK_FUZZ_CHECK(!shown.detail().empty() || !shown.name.empty());
                VELK_FUZZ_CHECK(text::is_valid_utf8(shown.output));
                if (shown.body) VELK_FUZZ_CHECK(text::is_valid_utf8(*shown.body));
            }
            // A status reply never ends the session.
            VELK_FUZZ_CHECK(agent->ticket == "t");
            break;
        }
        case 3: {  // the login
            agent->login_request = completed(std::string(agent::kLoginPreset), make_reply(selector, body));
            agent->login_open = true;
            agent::LoginIndicator shown = agent::poll_login(*agent);
            if (shown.state == agent::LoginIndicator::State::Failed) {
                VELK_FUZZ_CHECK(!shown.detail.empty());
                VELK_FUZZ_CHECK(agent->login_open);
            } else if (shown.state == agent::LoginIndicator::State::Idle) {
                // Success: a ticket, the window closed, "OK" in the log.
                VELK_FUZZ_CHECK(!agent->login_open);
                VELK_FUZZ_CHECK(!agent->messages.empty());
            }
            VELK_FUZZ_CHECK(text::is_valid_utf8(agent->ticket));
            break;
        }
        case 4: {  // a header update
            tree::NodeHeader header;
            header.agent = agent;
            header.info.edit().name = "edited";
            header.promise_update_info = completed("node-tree-upd", make_reply(selector, body));
            check_poll(tree::decode_reply_header_info(header, repaint));
            VELK_FUZZ_CHECK(text::is_valid_utf8(header.info.stored().name));
            break;
        }
        case 5: {  // the tree reply
            tree::Tree tree(agent);
            tree.tree_request = completed("node-tree", make_reply(selector, body));
            tree::parse::TreeLoad load = tree::parse::take_tree_reply(tree);
            using State = tree::parse::TreeLoad::State;
            if (load.state == State::Failed || load.state == State::DecodeFailed) VELK_FUZZ_CHECK(!load.detail.empty());
            if (load.state == State::DecodeFailed) VELK_FUZZ_CHECK(tree.tree_error.has_value());
            VELK_FUZZ_CHECK(tree.root != nullptr);
            tree::parse::take_tree_reply(tree);
            break;
        }
        case 6: {  // the envelope itself, under each rule for a non-zero code
            const auto on_code = static_cast<agent::OnCode>((selector >> 6) % 3);
            bool read = false;
            auto error = agent::decode_body(agent.get(), on_code, body, [&](const json::Value&) -> std::optional<json::Error> {
                read = true;
                return std::nullopt;
            });
            // The reader runs only for a zero code, and then nothing fails after it.
            if (read) VELK_FUZZ_CHECK(!error);
            if (on_code != agent::OnCode::OutputExact) fuzz::check_error(error);
            if (on_code != agent::OnCode::EndSession) VELK_FUZZ_CHECK(agent->ticket == "t" && agent->messages.empty());
            if (agent->ticket.empty()) VELK_FUZZ_CHECK(agent->login_open && !agent->messages.empty());
            break;
        }
        case 7: {  // the agent-status text, read straight from its request
            agent::AgentStatus status;
            status.request = completed("velk-agent-status", make_reply(selector, body));
            status.output = "before";
            auto error = agent::decode_reply_text(status, repaint);
            if (error) VELK_FUZZ_CHECK(status.output == "before");
            VELK_FUZZ_CHECK(text::is_valid_utf8(status.output));
            VELK_FUZZ_CHECK(agent->ticket == "t");
            break;
        }
        case 8: {  // a header update as the node panel takes it
            tree::NodeHeader header;
            header.agent = agent;
            header.info.edit().name = "edited";
            header.promise_update_info = completed("node-tree-upd", make_reply(selector, body));
            const std::string before = header.info.stored().name;
            auto error = tree::decode_reply_header_info(header, repaint);
            // Only a transport failure stays in the request, for the panel to show.
            if (!transport_error) VELK_FUZZ_CHECK(!header.promise_update_info);
            if (error) VELK_FUZZ_CHECK(header.info.stored().name == before);
            VELK_FUZZ_CHECK(text::is_valid_utf8(header.info.stored().name));
            break;
        }
    }
    return 0;
}
