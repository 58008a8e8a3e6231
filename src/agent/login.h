#pragma once
// Login and ticket: `Agent::login` (declared with the Agent) sends the agent
// status request and then "velk-login"; `poll_login` takes the reply once per
// frame for the connection form, stores the ticket on success and keeps a
// failure for display until the next login. GUI thread only.
#include "agent/agent.h"
#include "json/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::agent {

inline constexpr std::string_view kLoginPreset = "velk-login";

// The "output" of a successful login reply.
struct LoginTicket {
    std::string login_ticket;  // secret
};

// From an object with the member "login_ticket" (others ignored) or a
// one-element array holding the ticket text.
json::Result<LoginTicket> read_login_ticket(const json::Value& output);

// The "velk-login" body: the name and the tree store's connection block with
// the operator's user and, when set, password. Never a ticket.
std::string login_body(const Agent& agent);

// What the form shows for the login this frame.
struct LoginIndicator {
    enum class State : std::uint8_t {
        Idle,     // no login outstanding, or it succeeded
        Pending,  // spinner
        Failed,   // "err" icon and `name` + " -> " + `detail`
    };
    State state = State::Idle;
    std::string_view name;    // the request's name
    std::string_view detail;  // the request's recorded error
};

// Polls the login request once. On a decoded success: the ticket is stored,
// ("OK", 0) appended to the message log and the login window flag cleared.
// Every failure is logged once and kept in the request, so it stays under the
// form until the next login replaces the request. The views point into
// `agent.login_request` until the next call.
LoginIndicator poll_login(Agent& agent);

}  // namespace velk::agent
