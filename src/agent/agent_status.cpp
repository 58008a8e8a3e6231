/*
 * Keeps one status entry per host and turns it into an indicator on each poll. The entry's
 * optional request carries the state: absent means nothing is outstanding, one with an error is a
 * kept failure, and any other is still to be polled. A failure stays in the entry, so later polls
 * report it again without asking the network, while the last good output remains shown beside it.
 */
#include "agent/agent_status.h"

#include "agent/decode.h"
#include "text/unescape.h"
#include "log/log.h"

namespace velk::agent {

namespace {
constexpr std::string_view kTarget = "velk::agent";
constexpr std::string_view kStatusPreset = "velk-agent-status";
}

// Creates an empty entry on first use. Map references survive later insertions, so the result
// stays valid while other hosts are added.
AgentStatus& status_entry(Agent& agent, const std::string& host) {
    auto it = agent.status_requests.find(host);
    if (it == agent.status_requests.end()) it = agent.status_requests.emplace(host, AgentStatus{}).first;
    return it->second;
}

StatusIndicator poll_agent_status(Agent& agent, const std::string& host) {
    AgentStatus& entry = status_entry(agent, host);
    StatusIndicator out;
    if (!entry.request) {
        out.output = entry.output;
        return out;
    }
    PendingRequest& request = *entry.request;
    if (request.error) {
        out.output = entry.output;
        out.state = StatusIndicator::State::Failed;
        out.name = request.name;
        // Points into the entry rather than copying, so it holds only until this request is
        // replaced or reset.
        out.kept_detail = &*request.error;
        return out;
    }
    const net::Reply* reply = request.poll();
    if (!reply) {
        out.output = entry.output;
        out.state = StatusIndicator::State::Pending;
        out.name = request.name;
        return out;
    }
    if (!reply->has_value()) {
        log::error(kTarget, "{} -> {}", request.name, reply->error());
        request.error = text::unescape_output(reply->error());
        out.output = entry.output;
        out.state = StatusIndicator::State::Failed;
        out.name = request.name;
        out.kept_detail = &*request.error;
        return out;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(kTarget, "{} -> get_status - {}", request.name, http.response.status);
        // Once set, the next poll returns from the error branch above: a 404, say, gives
        // HttpFailed with its body now and Failed without a body afterwards.
        request.error = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        out.output = entry.output;
        out.state = StatusIndicator::State::HttpFailed;
        out.name = request.name;
        out.kept_detail = &*request.error;
        return out;
    }
    // The decoder drops the request; its name is the preset's.
    auto repaint = agent.repaint_ctx.value_or(net::RepaintContext{});
    // From here on `request`, `reply` and `http` refer to a dropped request and must not be read,
    // which is why the log line below uses kStatusPreset.
    auto error = decode_reply_text(entry, repaint);
    out.output = entry.output;
    if (!error) return out;
    log::error(kTarget, "{} -> {}", kStatusPreset, error->text);
    // The decoder dropped the request; a failed one takes its place, so the
    // error stays shown, in the header as in the form, until the next request.
    entry.request = PendingRequest{std::string(kStatusPreset), text::unescape_output(error->text), {}, 1};
    out.state = StatusIndicator::State::Failed;
    out.name = entry.request->name;
    out.kept_detail = &*entry.request->error;
    return out;
}

}  // namespace velk::agent
