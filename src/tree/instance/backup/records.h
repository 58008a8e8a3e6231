#pragma once
// One backup of an instance's backup directory as the agent describes it,
// and one setting of the backup tool. Plain values owned by the backup tab's
// lists, replaced as a whole by each reply; texts are kept exactly as the
// agent writes them (LSNs and times are never reformatted).
#include <cstdint>
#include <optional>
#include <string>

namespace velk::tree::instance::backup {

struct BackupKind {
    enum class Type : std::uint8_t { Full, Incremental };
    Type type = Type::Full;
    std::string text;  // what the agent attaches to the kind

    bool operator==(const BackupKind&) const = default;
};

struct BackupStatus {
    enum class Type : std::uint8_t { Done, InProgress, Cancelled, Error, Unknown };
    Type type = Type::Unknown;
    std::string error;  // the text of Error, empty otherwise

    bool operator==(const BackupStatus&) const = default;
};

struct BackupFile {
    std::string identifier;
    BackupStatus status;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> compressed_size;
    BackupKind kind;
    std::string start_lsn;
    std::string start_time;
    std::string end_time;
    std::optional<std::string> parent;
    std::string comment;

    bool operator==(const BackupFile&) const = default;
};

// What the table shows of one backup beside its record, made once when a
// list is taken so that a frame only draws.
struct BackupRowTexts {
    std::string kind;             // Incremental("wal")
    std::string size;             // "1 MiB"
    std::string compressed_size;  // empty when the backup has none

    bool operator==(const BackupRowTexts&) const = default;
};

struct BackupSetting {
    std::string name;
    std::string setting;
    std::string short_desc;

    bool operator==(const BackupSetting&) const = default;
};

}  // namespace velk::tree::instance::backup
