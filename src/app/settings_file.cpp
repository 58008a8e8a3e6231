/*
 * Turns a TOML settings file into the agent's connection and chatbot settings. A load runs in a
 * fixed order: the bounded text is read and checked as UTF-8, parsed into a document, and its
 * "agent" and "chatbot" values are converted to typed records, which are then moved into the
 * agent. Failures travel back as LoadError values, and only the start-up path logs them. At start
 * the file named by the environment comes first, and the one in the working directory is tried
 * when that gives no loaded settings.
 */
#include "app/settings_file.h"
#include "text/utf8.h"

#include "log/log.h"
#include "net/reply.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velk::app {
namespace {

constexpr std::string_view kTarget = "velk::agent";

// A settings file holds a few short tables; anything larger is no settings
// file, and reading it whole on the GUI thread would stall or exhaust memory.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// Takes the code as an argument, so errno is read at the failing call before anything else can
// overwrite it.
std::unexpected<LoadError> errno_error(int code) {
    return std::unexpected(LoadError{std::error_code(code, std::generic_category()).message()});
}

// Without blocking: a FIFO would otherwise hold the first frame in `open`
// until a writer comes. The kind and size are checked on the opened
// descriptor, so the file cannot be swapped between the check and the read.
std::expected<std::string, LoadError> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno_error(errno);
    // Closes the descriptor on every return below. An error's errno is already turned into text by
    // then, so the close cannot change the message.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno_error(errno);
    // Opening a directory read-only succeeds, so it has to be caught here; it gets the system's
    // own wording, not the general message below.
    if (S_ISDIR(info.st_mode)) return errno_error(EISDIR);
    // Devices (/dev/zero never ends), FIFOs and sockets are no settings file.
    if (!S_ISREG(info.st_mode)) return std::unexpected(LoadError{"Not a regular file"});
    // The bound itself is allowed: 1048576 bytes pass, 1048577 fail.
    if (info.st_size > static_cast<off_t>(kMaxSettingsBytes)) return errno_error(EFBIG);
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal that arrived before any byte was read is no failure; the same read is tried
            // again.
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        // A file that grows while it is read stops at the same bound.
        if (text.size() + static_cast<std::size_t>(n) > kMaxSettingsBytes) return errno_error(EFBIG);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // Checked on the whole text, not per chunk: a multi-byte character may straddle two reads of
    // 16384 bytes.
    if (!text::is_valid_utf8(text)) return std::unexpected(LoadError{"stream did not contain valid UTF-8"});
    return text;
}

// How a value shows in a reader message, worded like the JSON reader's.
std::string describe(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "map";
        case toml::node_type::array: return "sequence";
        case toml::node_type::string: return fmt::format("string \"{}\"", node.as_string()->get());
        case toml::node_type::integer: return fmt::format("integer `{}`", node.as_integer()->get());
        case toml::node_type::floating_point: return fmt::format("floating point `{}`", node.as_floating_point()->get());
        case toml::node_type::boolean: return fmt::format("boolean `{}`", node.as_boolean()->get());
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return "datetime";
        case toml::node_type::none: break;
    }
    return "value";
}

// Starts with a space because it is appended straight to a message. A node without a source
// position gets the key alone.
std::string where(const toml::node& node, std::string_view key) {
    const auto& begin = node.source().begin;
    if (!begin) return fmt::format(" for key `{}`", key);
    return fmt::format(" for key `{}` at line {}, column {}", key, begin.line, begin.column);
}

LoadError invalid_type(const toml::node& node, std::string_view expected, std::string_view key) {
    return {fmt::format("invalid type: {}, expected {}{}", describe(node), expected, where(node, key))};
}

// The fields of a record in their positional order; a table gives them by
// key, an array by position.
template <std::size_t N>
using Slots = std::array<const toml::node*, N>;

// A slot stays null when its key is absent or the array is too short: ["h", 5] fills slots 0 and 1
// and leaves the rest null. Table keys outside `names` are ignored. The slots point into the
// parsed document, so they are valid only while it lives.
template <std::size_t N>
std::expected<Slots<N>, LoadError> slots_of(const toml::node& value, const std::array<std::string_view, N>& names,
                                             std::string_view expecting, std::string_view key) {
    Slots<N> out{};
    if (const toml::table* table = value.as_table()) {
        for (std::size_t i = 0; i < N; ++i) out[i] = table->get(names[i]);
        return out;
    }
    if (const toml::array* array = value.as_array()) {
        // A longer array has elements with no field to go to, so seven values for six names are an
        // error, while fewer are accepted.
        if (array->size() > N)
            return std::unexpected(LoadError{fmt::format("invalid length {}, expected fewer elements in array{}",
                                                         array->size(), where(value, key))});
        for (std::size_t i = 0; i < array->size(); ++i) out[i] = array->get(i);
        return out;
    }
    return std::unexpected(invalid_type(value, expecting, key));
}

// [agent] values never fail: anything unreadable is the type's default.
std::string text_or_empty(const toml::node* node) {
    // A missing key and a value of another type both end up as the empty string.
    if (const auto* s = node ? node->as_string() : nullptr) return s->get();
    return {};
}

std::uint16_t port_or_zero(const toml::node* node) {
    const auto* i = node ? node->as_integer() : nullptr;
    if (!i) return 0;
    const std::int64_t v = i->get();
    // The range is tested before the cast, which would otherwise wrap: 65535 is kept, while 65536
    // and -1 become 0.
    return v >= 0 && v <= std::numeric_limits<std::uint16_t>::max() ? static_cast<std::uint16_t>(v) : 0;
}

// The order is part of the file format, since arrays are read by position, and the readers below
// index their slots by it. Moving a name means changing both.
constexpr std::array<std::string_view, 6> kAgentKeys{"host", "port", "kvb_port", "metrics_db", "user", "password"};
constexpr std::array<std::string_view, 6> kChatKeys{"url", "key", "model", "temperature", "max_tokens", "prompt"};

// Fails only on the outer shape: a value that is neither table nor array, or an array of more than
// six elements.
std::expected<ConnectionConfig, LoadError> read_connection(const toml::node& value) {
    auto slots = slots_of(value, kAgentKeys, "struct ConnectionConfig", "agent");
    if (!slots) return std::unexpected(std::move(slots.error()));
    const auto& s = *slots;
    return ConnectionConfig{text_or_empty(s[0]), port_or_zero(s[1]), port_or_zero(s[2]),
                            text_or_empty(s[3]), text_or_empty(s[4]), text_or_empty(s[5])};
}

// Returns the error, if there is one. An absent key leaves `out` as it was, so the default in
// BotSettings survives.
std::optional<LoadError> read_text(const toml::node* node, std::string_view key, std::string& out) {
    if (!node) return std::nullopt;
    const auto* s = node->as_string();
    if (!s) return invalid_type(*node, "a string", key);
    out = s->get();
    return std::nullopt;
}

// Stricter than the connection reader: the first field of the wrong type ends the read, and
// nothing partly filled is returned.
std::expected<agent::BotSettings, LoadError> read_bot_settings(const toml::node& value) {
    auto slots = slots_of(value, kChatKeys, "struct BotSettings", "chatbot");
    if (!slots) return std::unexpected(std::move(slots.error()));
    const auto& s = *slots;
    agent::BotSettings out;
    if (auto e = read_text(s[0], "chatbot.url", out.url)) return std::unexpected(std::move(*e));
    if (auto e = read_text(s[1], "chatbot.key", out.key)) return std::unexpected(std::move(*e));
    if (auto e = read_text(s[2], "chatbot.model", out.model)) return std::unexpected(std::move(*e));
    // TOML keeps 1 and 1.0 apart as types, so both are accepted; otherwise `temperature = 1` would
    // be refused.
    if (const toml::node* t = s[3]) {
        if (const auto* f = t->as_floating_point())
            out.temperature = static_cast<float>(f->get());
        else if (const auto* i = t->as_integer())
            out.temperature = static_cast<float>(i->get());
        else
            return std::unexpected(invalid_type(*t, "f32", "chatbot.temperature"));
    }
    if (const toml::node* m = s[4]) {
        const auto* i = m->as_integer();
        if (!i) return std::unexpected(invalid_type(*m, "u64", "chatbot.max_tokens"));
        // TOML integers are signed, so the sign is tested before the cast: -1 would turn into
        // 18446744073709551615.
        if (i->get() < 0)
            return std::unexpected(
                LoadError{fmt::format("invalid value: {}, expected u64{}", describe(*m), where(*m, "chatbot.max_tokens"))});
        out.max_tokens = static_cast<std::uint64_t>(i->get());
    }
    if (auto e = read_text(s[5], "chatbot.prompt", out.prompt)) return std::unexpected(std::move(*e));
    return out;
}

// Keeps exceptions from leaving this module's parse step. The parse_error handler stands first
// because that type derives from std::exception, and the general handler would lose the line and
// column.
std::expected<toml::table, LoadError> parse_toml(std::string_view text, const std::filesystem::path& path) {
    try {
        return toml::parse(text, path.string());
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        return std::unexpected(LoadError{fmt::format("{} at line {}, column {}", e.description(), at.line, at.column)});
    } catch (const std::exception& e) {
        return std::unexpected(LoadError{e.what()});
    }
}

}  // namespace

// Returns no value on success. Both tables are optional: a file with neither loads without error
// and changes nothing.
std::optional<LoadError> load_config_file(agent::Agent& agent, const std::filesystem::path& path) {
    auto text = read_text_file(path);
    if (!text) return std::move(text.error());
    auto doc = parse_toml(*text, path);
    if (!doc) return std::move(doc.error());

    if (const toml::node* value = doc->get("agent")) {
        // Converted in full before the first assignment, so a failure here leaves the agent's
        // connection untouched. On success all six fields are replaced; a key the file omits
        // resets its field to empty or 0.
        auto config = read_connection(*value);
        if (!config) return std::move(config.error());
        agent.host = std::move(config->host);
        agent.port = config->port;
        agent.kvb_port = config->kvb_port;
        agent.metrics_db = std::move(config->metrics_db);
        agent.user = std::move(config->user);
        agent.password = std::move(config->password);
        // Before the first frame there is no GUI to wake, so nothing is sent.
        if (agent.repaint_ctx) agent.login(*agent.repaint_ctx);
    }
    // Read after the connection has been applied, so an error here returns with the new connection
    // values already in the agent. The chat settings are replaced as a whole, and only when every
    // field was readable.
    if (const toml::node* value = doc->get("chatbot")) {
        auto settings = read_bot_settings(*value);
        if (!settings) return std::move(settings.error());
        agent.chat.settings = std::move(*settings);
    }
    return std::nullopt;
}

std::expected<agent::BotSettings, LoadError> load_chatbot_file(const std::filesystem::path& path) {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto doc = parse_toml(*text, path);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const toml::node* value = doc->get("chatbot");
    // Here the table is what the caller asked for, so its absence is an error, unlike in
    // load_config_file.
    if (!value) return std::unexpected(LoadError{"no chatbot header in config"});
    return read_bot_settings(*value);
}

// Collects both places without judging them: each holds either its value or the reason it is
// unavailable, which load_settings_at_start logs later.
ConfigLocations config_locations_from_environment() {
    ConfigLocations out{std::unexpected(std::string()), std::unexpected(std::string())};
    if (const char* value = std::getenv(kConfigEnv)) {
        if (text::is_valid_utf8(value))
            out.env_path = std::string(value);
        else
            out.env_path = std::unexpected(std::string("environment variable was not valid unicode"));
    } else {
        out.env_path = std::unexpected(std::string("environment variable not found"));
    }
    std::error_code ec;
    // The error_code overload reports a failure, such as a deleted working directory, without
    // throwing.
    std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec)
        out.working_dir = std::unexpected(ec.message());
    else
        out.working_dir = std::move(dir);
    return out;
}

// The first file that loads ends the search. An unset variable and a file that failed take the
// same way on: one warning with the reason, then the nearby file. Failing there too is only
// logged, so start-up goes on.
void load_settings_at_start(agent::Agent& agent, const ConfigLocations& where) {
    std::string env_error;
    if (where.env_path) {
        auto error = load_config_file(agent, *where.env_path);
        if (!error) return;
        env_error = std::move(error->text);
    } else {
        env_error = where.env_path.error();
    }
    log::warn(kTarget, "Load config from {}: {}", kConfigEnv, env_error);

    if (!where.working_dir) {
        log::warn(kTarget, "Load config from nearby path: {}", where.working_dir.error());
        return;
    }
    const std::filesystem::path nearby = *where.working_dir / kConfigFileName;
    log::info(kTarget, "Look for config in {}", nearby.string());
    if (auto error = load_config_file(agent, nearby)) log::warn(kTarget, "Load config from nearby path: {}", error->text);
}

// Reads the environment and passes it on; the other overload works on whatever locations it is
// given.
void load_settings_at_start(agent::Agent& agent) { load_settings_at_start(agent, config_locations_from_environment()); }

}  // namespace velk::app
