/*
 * Turns the agent's JSON replies about backups and backup settings into records, and backup
 * records into the texts of their table row. A backup list passes through decode_backup_list,
 * which takes the output text out of the body, then read_backup_list_output, which parses that
 * text as a second document and reads its items with read_backup_file. Settings need one parse,
 * because their output is already an array. An odd status is absorbed by read_status, while an odd
 * kind is returned as an error by read_kind. The functions share no state beyond the constant name
 * tables.
 */
#include "tree/instance/backup/decode.h"

#include "agent/decode.h"
#include "json/lenient.h"
#include "json/reader.h"
#include "text/utf8.h"
#include "tree/space/binary_size.h"

#include <fmt/format.h>

#include <unicode/uchar.h>

#include <array>

namespace velk::tree::instance::backup {

namespace {

// read_kind picks the type by position, 0 for Full and 1 for Incremental, so swapping the entries
// would swap the kinds.
constexpr std::array<std::string_view, 2> kKindVariants{"Full", "Incremental"};
// Runs parallel to the types array in plain_status: entry i here names type i there, so both
// change together. Error is absent because it carries a text and read_status handles it apart.
constexpr std::array<std::string_view, 4> kPlainStatuses{"Done", "InProgress", "Cancelled", "Unknown"};

std::optional<BackupStatus::Type> plain_status(std::string_view word) {
    using Type = BackupStatus::Type;
    constexpr std::array<Type, 4> types{Type::Done, Type::InProgress, Type::Cancelled, Type::Unknown};
    for (std::size_t i = 0; i < kPlainStatuses.size(); ++i)
        if (word == kPlainStatuses[i]) return types[i];
    return std::nullopt;
}

// The one object member of `value`, when it is an object of exactly one.
std::optional<std::pair<std::string_view, json::Value>> single_member(json::Value value) {
    simdjson::dom::object object;
    // get returns an error code, so a true result means the value is no object. An empty object or
    // one with two members ends here too.
    if (value.get_object().get(object) || object.size() != 1) return std::nullopt;
    for (auto [key, member] : object) return std::pair{key, member};
    return std::nullopt;
}

// A status the agent words another way is Unknown, never a failed list: a
// newer agent may know states this console does not.
BackupStatus read_status(json::Value value) {
    std::string_view word;
    // The negated error code means the value is a string: "Done" gives Done, while an unlisted
    // word such as "Paused" gives the default status.
    if (!value.get_string().get(word)) {
        if (auto type = plain_status(word)) return BackupStatus{*type, {}};
        return {};
    }
    auto only = single_member(value);
    if (!only) return {};
    // {"Error":"disk full"} becomes Error with that text, copied out of the document. {"Error":5}
    // has no text to show and falls back to the default status.
    if (only->first == "Error") {
        std::string_view text;
        if (only->second.get_string().get(text)) return {};
        return BackupStatus{BackupStatus::Type::Error, std::string(text)};
    }
    // A plain status may also come as an object with a null payload: {"Done":null} reads like
    // "Done", but {"Done":1} gives the default status.
    if (!only->second.is_null()) return {};
    if (auto type = plain_status(only->first)) return BackupStatus{*type, {}};
    return {};
}

// Returns nothing on success. `out` is assigned as the last step, so a failure leaves it as it
// was.
std::optional<json::Error> read_kind(json::Value value, BackupKind& out) {
    if (!value.is_object()) return json::invalid_type(value, "enum BackupKind");
    auto only = single_member(value);
    if (!only) return json::invalid_type(value, "map with a single key");
    BackupKind kind;
    if (only->first == kKindVariants[0])
        kind.type = BackupKind::Type::Full;
    else if (only->first == kKindVariants[1])
        kind.type = BackupKind::Type::Incremental;
    else
        return json::unknown_variant(only->first, kKindVariants);
    // The payload must be a string: {"Full":"base"} gives the type Full with the text base.
    auto text = json::read_string(only->second);
    if (!text) return text.error();
    kind.text = std::move(*text);
    out = std::move(kind);
    return std::nullopt;
}

// What stands in the table as itself: a blank, or a visible character that
// is no format control (an invisible one would hide where the text ends).
bool shows_as_itself(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    return cp == U' ' || (u_isgraph(c) && u_charType(c) != U_FORMAT_CHAR);
}

// The text between double quotes with backslash escapes: \" \\ \n \r \t,
// and \u{hex} for every other character that does not show as itself.
void append_literal(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Length 0 marks a byte that starts no valid sequence. Just that byte is consumed, so the
        // text after it is still read: 0xff gives \x{ff}. The unsigned cast keeps high bytes from
        // turning negative.
        if (text::utf8_sequence_length(text, pos) == 0) {
            // Not from a JSON reader: a stray byte shows as what it is.
            out += fmt::format("\\x{{{:x}}}", static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const std::size_t next = text::next_code_point(text, pos);
        const char32_t cp = text::code_point_at(text, pos);
        switch (cp) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (shows_as_itself(cp))
                    out.append(text.substr(pos, next - pos));
                else
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        }
        pos = next;
    }
    out += '"';
}

}  // namespace

// The type Full with the text a"b gives Full("a\"b"), so a quote or bracket inside the text can't
// be taken for the end.
std::string backup_kind_text(const BackupKind& kind) {
    std::string out = kind.type == BackupKind::Type::Full ? "Full(" : "Incremental(";
    append_literal(out, kind.text);
    out += ')';
    return out;
}

std::string_view backup_status_key(const BackupStatus& status) {
    // Without a default label the compiler can warn when a new type has no case. Unknown leaves
    // the switch and shares the final return.
    switch (status.type) {
        case BackupStatus::Type::Done: return "done";
        case BackupStatus::Type::InProgress: return "in_progress";
        case BackupStatus::Type::Cancelled: return "cancelled";
        case BackupStatus::Type::Error: return "error";
        case BackupStatus::Type::Unknown: break;
    }
    return "unknown";
}

BackupRowTexts backup_row_texts(const BackupFile& backup) {
    BackupRowTexts texts;
    texts.kind = backup_kind_text(backup.kind);
    // A double holds whole numbers exactly up to 2^53, far finer than a rounded size text needs.
    texts.size = space::binary_size_text(static_cast<double>(backup.size));
    // Without a compressed size the text keeps its initial value, so an absent size is not shown
    // as zero bytes.
    if (backup.compressed_size) texts.compressed_size = space::binary_size_text(static_cast<double>(*backup.compressed_size));
    return texts;
}

// Keeps order and count: the texts at index i belong to the backup at index i.
std::vector<BackupRowTexts> backup_row_texts(const std::vector<BackupFile>& backups) {
    std::vector<BackupRowTexts> out;
    out.reserve(backups.size());
    for (const BackupFile& b : backups) out.push_back(backup_row_texts(b));
    return out;
}

json::Result<BackupFile> read_backup_file(json::Value value) {
    BackupFile b;
    // The order of the fields matters for the positional array form, which has no names to match
    // by. The two lambdas write straight into b, which is returned only when the whole record was
    // read.
    if (auto e = json::read_record(
            value, json::RecordForm{"struct BackupFile"}, json::field("identifier", b.identifier),
            json::field_with("status",
                             [&b](json::Value v) -> std::optional<json::Error> {
                                 // Reports success whatever the value was, so a status can't fail
                                 // the record.
                                 b.status = read_status(v);
                                 return std::nullopt;
                             }),
            json::field("size", b.size), json::optional_field("compressed_size", b.compressed_size),
            json::field_with("kind", [&b](json::Value v) { return read_kind(v, b.kind); }),
            json::lenient_field("start_lsn", b.start_lsn), json::lenient_field("start_time", b.start_time),
            json::lenient_field("end_time", b.end_time), json::optional_field("parent", b.parent),
            json::lenient_field("comment", b.comment)))
        return std::unexpected(std::move(*e));
    return b;
}

json::Result<std::vector<BackupFile>> read_backup_list_output(std::string_view output) {
    // The document stays alive until read_list has returned, as the values handed to the readers
    // point into it.
    auto doc = json::Document::parse(output);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return json::read_list(doc->root(), read_backup_file);
}

json::Result<std::vector<BackupFile>> decode_backup_list(std::string_view body) {
    // No agent is passed and the code rule is OutputOnly, so a refused list stays an error of this
    // call. decode_backup_settings passes its agent with EndSession instead.
    return agent::decode_body_as<std::vector<BackupFile>>(
        nullptr, agent::OnCode::OutputOnly, body, [](json::Value output) -> json::Result<std::vector<BackupFile>> {
            // The list arrives encoded twice: "output" is the text of the array.
            std::string_view text;
            // A true result is an error code: an output that is a bare array instead of a string
            // is refused here. The view stays valid for the nested parse, which ends before this
            // callback returns.
            if (output.get_string().get(text)) return std::unexpected(json::invalid_type(output, "a string"));
            return read_backup_list_output(text);
        });
}

// Takes the array itself, not a text holding it, so it can serve directly as the callback of
// decode_backup_settings.
json::Result<std::vector<BackupSetting>> read_backup_settings(json::Value output) {
    return json::read_list(output, [](json::Value v) -> json::Result<BackupSetting> {
        BackupSetting s;
        if (auto e = json::read_record(v, json::RecordForm{"struct BackupSetting"}, json::field("name", s.name),
                                       json::field("setting", s.setting), json::field("short_desc", s.short_desc)))
            return std::unexpected(std::move(*e));
        return s;
    });
}

json::Result<std::vector<BackupSetting>> decode_backup_settings(agent::Agent& agent, std::string_view body) {
    return agent::decode_body_as<std::vector<BackupSetting>>(&agent, agent::OnCode::EndSession, body,
                                                             read_backup_settings);
}

}  // namespace velk::tree::instance::backup
