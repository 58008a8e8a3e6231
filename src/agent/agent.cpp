/*
 * Small members of Agent that send no request themselves: they build the connection to the agent's
 * own store, pass links to the opener and collect its failures, and render the state for logs.
 */
#include "agent/agent.h"

#include <fmt/format.h>

namespace velk::agent {

ConnStr Agent::conn_str() const { return ConnStr{host, kvb_port, "velk", "velk", std::nullopt}; }

void Agent::open_link(std::string_view url) { links.open(url, repaint_ctx.value_or(net::RepaintContext{})); }

// Taking the failures out of links means a later call does not log them again; code -1 marks them
// as the console's own.
void Agent::log_link_failures() {
    for (std::string& text : links.take_failures()) messages.push_back(Message{std::move(text), -1});
}

std::string Agent::debug_string() const {
    // An unset secret prints as "" and a set one as ***, so a log still shows which it was.
    const auto secret = [](const std::string& s) { return s.empty() ? "\"\"" : "***"; };
    return fmt::format(
        "Agent {{ host: {:?}, port: {}, kvb_port: {}, metrics_db: {:?}, user: {:?}, password: {}, ticket: {}, "
        "login_request: {}, status_requests: {}, pending_actions: {}, messages: {}, login_open: {}, "
        "settings_open: {}, host_nodes: {}, cluster_nodes: {}, chat: {}, repaint_ctx: {} }}",
        host, port, kvb_port, metrics_db, user, secret(password), secret(ticket),
        login_request ? "pending" : "none", status_requests.size(), pending_actions.size(), messages.size(),
        login_open, settings_open && *settings_open, host_nodes ? host_nodes->size() : 0,
        cluster_nodes ? cluster_nodes->size() : 0, chat.settings.debug_string(), repaint_ctx ? "set" : "none");
}

}  // namespace velk::agent
