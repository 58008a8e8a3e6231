#pragma once
// The plan history of a plans tab: choosing and deleting entries, the plan
// history file of one entry (written byte for byte in a fixed layout, read
// back into a new entry), and the history list with its load button.
// GUI thread only; files are read and written on it.
#include "info_rows/language.h"
#include "json/value.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/state.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::ui {
class FileDialog;
}

namespace velk::tree::instance::database::plans {

inline constexpr std::string_view kHistoryTarget = "velk::tree::instance::database::plans::history";

// What a history row asked for in this frame; at most one per frame.
struct HistoryAction {
    enum class Kind : std::uint8_t { None, Select, Delete };
    Kind kind = Kind::None;
    std::size_t index = 0;
    friend bool operator==(const HistoryAction&, const HistoryAction&) = default;
};

// The row caption: the first two words of the SQL text, split at Unicode
// white space, joined by one blank.
std::string history_label(std::string_view sql);

// The "port_par" text read back: ASCII digits with at most one leading plus
// sign, at most 65535; anything else is port 0.
std::uint16_t port_from_text(std::string_view text);

// The whole plan history file of an entry: the request {"name", "params"}
// as indented JSON, the heat, and the entry's output unchanged. The params
// carry every switch as set, the settings switch under "use_sett".
std::string plan_history_file_text(const PlanHistoryEntry& entry);

// The chosen path with the extension "json" (replaced or appended).
std::filesystem::path with_json_extension(const std::filesystem::path& chosen);

// Writes the entry's file for the path the operator chose. The text goes to
// a new file beside the target and is renamed over it, so a failed save
// leaves no partial file; a file that is replaced keeps its permissions, a
// new one gets 0666 less the umask. When the extension rule renames the
// chosen file and a file of the new name exists, nothing is written. The
// error text on failure.
std::optional<std::string> write_plan_history_file(const PlanHistoryEntry& entry, const std::filesystem::path& chosen);

// The save button: asks for the path ("Save JSON"), writes, and keeps a
// failure on the entry (logged at error level) until its next save.
void save_plan_history_file(PlanHistoryEntry& entry, ui::FileDialog& dialog);

// One plan history file as read.
struct SavedPlan {
    ExplainForm form;
    // The compact text of the file's "output" value.
    std::string output;
    std::vector<Explain> documents;
    // Empty when the file has none or it does not read.
    Heat heat;
};

// Reads the text of a plan history file: "params" (all eleven texts, as an
// object or an array) and "output" (an array of EXPLAIN documents) are
// required, "heat" optional; of a top-level key given twice the last counts.
json::Result<SavedPlan> read_plan_history(std::string_view text);

// Loads one file into the tab: a new selected entry, its form and documents,
// and the graph of its first document. Nothing changes when the file does
// not read; an empty plan list adds the entry, clears the graph and fails
// with "no explanation".
std::optional<json::Error> load_saved_explain(PlansState& state, const std::filesystem::path& path);

// The load button: several files chosen in one dialog ("Load JSON"), loaded
// in the dialog's order; each failure logged and kept in `history_errors`.
// A cancelled dialog changes nothing.
void load_plan_history_files(PlansState& state, ui::FileDialog& dialog);

// Applies a row's action. Select: the entry's form becomes the tab's form
// and its documents and graph are shown. Delete: the entry goes, the entry
// that takes its place (or the new last one) is selected and its documents
// and graph are shown, the form staying; no entry left clears both. The
// graph always shows the selected entry's plan or nothing.
void apply_history_action(PlansState& state, HistoryAction action);

// One row: save, delete and the selectable caption.
void plan_history_row(PlanHistoryEntry& entry, std::size_t index, HistoryAction& action,
                      std::optional<std::size_t>& selected, ui::FileDialog& dialog);

// The history area of the plans tab: the load button with the failures of
// the last load or choice, the rows, then the frame's action.
void plan_history_load(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog);

}  // namespace velk::tree::instance::database::plans
