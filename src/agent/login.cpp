/*
 * Sends the login and takes its reply. Agent::login posts login_body after the status request; the
 * completion puts the reply into a slot, and poll_login picks it up there on a later frame. A
 * failed attempt stays in `login_request` with its error, which later polls return at once, while
 * a success removes the request.
 */
#include "agent/login.h"

#include "agent/decode.h"
#include "agent/unescape.h"
#include "json/reader.h"
#include "json/writer.h"
#include "log/log.h"
#include "net/client.h"

#include <fmt/format.h>

namespace velk::agent {

namespace {
constexpr std::string_view kTarget = "velk::agent";
}

json::Result<LoginTicket> read_login_ticket(const json::Value& output) {
    LoginTicket ticket;
    if (auto error = json::read_record(output, {"struct LoginTicket", true}, json::field("login_ticket", ticket.login_ticket)))
        return std::unexpected(std::move(*error));
    return ticket;
}

std::string login_body(const Agent& agent) {
    ConnStr conn = agent.conn_str();
    conn.user = agent.user;
    // With an empty password field the block keeps whatever password state conn_str() gave it.
    if (!agent.password.empty()) conn.password = agent.password;
    json::Writer out;
    out.begin_object().member("name", kLoginPreset).key("conn_str");
    conn.write(out);
    out.end_object();
    return out.take();
}

void Agent::login(const net::RepaintContext& repaint) {
    send_agent_status(repaint, host);
    auto [sender, receiver] = net::make_slot<net::Reply>();
    std::string url = fmt::format("http://{}:{}/run-preset", host, port);
    // The body holds the password: only the address goes to the log.
    log::debug(kTarget, "{} -> POST {}", kLoginPreset, url);
    net::HttpRequest request{1, std::move(url), {"Accept: */*", "Content-type: application/json"}, login_body(*this)};
    // The completion runs on the network thread, so it captures only a repaint handle and the
    // sender, nothing of the Agent. It is mutable because the sender is passed on as a non-const
    // reference.
    net::Client::shared().start(std::move(request), [repaint, sender = std::move(sender)](net::Reply reply) mutable {
        on_login_fetch_done(repaint, sender, std::move(reply));
    });
    // Replacing the field drops the receiver of an earlier login, so a late reply to that one is
    // discarded.
    login_request = PendingRequest{std::string(kLoginPreset), std::nullopt, std::move(receiver), 1};
}

LoginIndicator poll_login(Agent& agent) {
    using State = LoginIndicator::State;
    if (!agent.login_request) return {};
    PendingRequest& request = *agent.login_request;
    // Reads the error without a check, so it may be called only once request.error is set. The
    // indicator's views point into the request, which therefore has to stay in place.
    const auto failed = [&] { return LoginIndicator{State::Failed, request.name, *request.error}; };
    if (request.error) return failed();
    const net::Reply* reply = request.poll();
    if (!reply) return {State::Pending, request.name, {}};

    if (!reply->has_value()) {
        request.error = unescape_output(reply->error());
        log::error(kTarget, "{} -> {}", request.name, *request.error);
        return failed();
    }
    const net::HttpReply& http = **reply;
    // Any status but 200 fails with the status text, and the body is not read. As with a transport
    // error, the ticket held so far is kept.
    if (http.response.status != 200) {
        log::error(kTarget, "{} -> get_login - {}", request.name, http.response.status);
        request.error = unescape_output(http.response.status_text);
        return failed();
    }

    // Whatever the body says, the ticket held so far is no longer valid.
    agent.ticket.clear();
    std::optional<LoginTicket> ticket;
    std::optional<json::Error> error;
    if (http.text) {
        // With no agent passed, a refused login adds no message and does not go through
        // end_session; its text is shown under the form instead.
        error = decode_body(nullptr, OnCode::OutputOnly, *http.text, [&](const json::Value& output) -> std::optional<json::Error> {
            auto read = read_login_ticket(output);
            if (!read) return read.error();
            ticket = std::move(*read);
            return std::nullopt;
        });
    } else {
        // Not a success with an empty ticket: the agent sent something we cannot read.
        error = json::Error{std::string(kNotUtf8)};
    }
    if (agent.repaint_ctx) agent.repaint_ctx->request_repaint();

    if (error) {
        log::error(kTarget, "LoginTicket: parse error: {}", error->text);
        std::string shown = unescape_output(error->text);
        log::error(kTarget, "{} -> {}", request.name, shown);
        // Kept with the request so that it stays under the form until the next login.
        request.error = std::move(shown);
        return failed();
    }
    // Without an error the ticket is set: decode_body reports success only through the reader,
    // which fills it first.
    agent.ticket = std::move(ticket->login_ticket);
    agent.messages.push_back(Message{"OK", 0});
    agent.login_open = false;
    // This ends the life of `request`, `reply` and `http`, so the log line below uses the constant
    // and not request.name.
    agent.login_request.reset();
    log::debug(kTarget, "{} -> ticket received", kLoginPreset);
    return {};
}

}  // namespace velk::agent
