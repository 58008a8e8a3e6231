#pragma once
// Server control of an instance: the five commands ("kvb-status", "-start",
// "-stop", "-reload", "-restart") sent to its host's agent with the stored
// data directory, and the reply handling behind the buttons, which writes
// the instance's "status output". GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/instance.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance {

// The command keys in button order; the preset is "kvb-" and the key.
inline constexpr std::array<std::string_view, 5> kCommandKeys{"status", "start", "stop", "reload", "restart"};
// Whether a command's button asks "sure?" first.
constexpr bool needs_confirmation(std::string_view key) { return key != "status" && key != "start"; }
std::string command_preset(std::string_view key);

// What a status-200 command reply leaves: the text for "status output", and
// for a refusal (a non-zero result code) the request's error "<code>: <output>".
struct CommandOutcome {
    std::string output;
    std::optional<std::string> error;
};
CommandOutcome decode_command_reply(std::string_view body);

// How the command request stands after a poll, for its mark beside the buttons.
struct CommandMark {
    enum Kind : std::uint8_t { None, Pending, Failed, HttpFailed } kind = None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};
// Takes the reply of `command_request` once it is there. A failure stays in
// the request until the next command; a good reply empties it. Either way
// "status output" changes only for a status-200 body.
CommandMark poll_command(Instance& inst);
void set_status_output(Instance& inst, std::string text);

// The buttons, their confirmations and the reply's mark, in a wrapping row.
void show_instance_control(const info_rows::Language& lang, Instance& inst);
void instance_control_row(const info_rows::Language& lang, Instance& inst);
// The read-only "status output" view.
void show_status_output(Instance& inst);

}  // namespace velk::tree::instance
