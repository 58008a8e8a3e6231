#pragma once
// The per-host agent status: what the indicator shows this frame, worked out
// from the host's entry in `status_requests`. Taking a reply, logging and
// recording a failure happen here; status_view only draws the result.
// GUI thread only.
#include "agent/agent.h"

#include <optional>
#include <string>
#include <string_view>

namespace velk::agent {

struct StatusIndicator {
    enum class State : std::uint8_t {
        Idle,        // no request: only the icon
        Pending,     // spinner, hover text `name`
        Failed,      // "err" icon, hover text `name` + " -> " + `detail()`
        HttpFailed,  // "err" icon, tooltip lines `name`, `detail()`, and `body` when present
    };
    State state = State::Idle;
    std::string_view output;  // the version text for the icon's tooltip (into the entry)
    std::string_view name;    // into the entry's request, or static text
    const std::string* kept_detail = nullptr;  // the request's recorded error
    std::optional<std::string> body;           // HttpFailed: the body text unescaped, when it has text

    std::string_view detail() const { return kept_detail ? std::string_view(*kept_detail) : std::string_view(); }
};

// The host's entry, made empty on first use.
AgentStatus& status_entry(Agent& agent, const std::string& host);

// Polls the host's status request once and says what to draw. The returned
// views point into the entry, or static text, until the next call.
StatusIndicator poll_agent_status(Agent& agent, const std::string& host);

}  // namespace velk::agent
