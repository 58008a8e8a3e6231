#pragma once
// The one record through which the console talks to the agents. Shared by the
// application, the tree and every node; touched on the GUI thread only.
#include "net/repaint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::agent {

// A separately shared cell: every holder of a copy sees each change.
template <class T>
using SharedCell = std::shared_ptr<T>;

template <class T, class... A>
SharedCell<T> make_cell(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

struct Message {
    std::string text;
    std::int64_t code = 0;
};

struct ChatState {
    SharedCell<bool> chatbot_open = make_cell<bool>(false);
};

struct Agent {
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t kvb_port = 5432;
    std::string metrics_db = "metrics";
    std::string user;
    std::string password;
    std::string ticket;
    std::vector<Message> messages;
    bool login_open = true;
    SharedCell<bool> settings_open = make_cell<bool>(false);
    std::string_view settings_title = "settings";
    ChatState chat;
    std::optional<net::RepaintContext> repaint_ctx;
};

using AgentHandle = std::shared_ptr<Agent>;

}  // namespace velk::agent
