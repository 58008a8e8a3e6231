#include "ui/glyphs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velk::ui {
namespace {

struct Entry {
    char32_t design;
    char32_t material;
    char utf8[5];
};

constexpr Entry make(char32_t design, char32_t material) {
    Entry e{design, material, {}};
    // Material code points are all in the BMP's private use area (three UTF-8 bytes).
    e.utf8[0] = static_cast<char>(0xE0 | (material >> 12));
    e.utf8[1] = static_cast<char>(0x80 | ((material >> 6) & 0x3F));
    e.utf8[2] = static_cast<char>(0x80 | (material & 0x3F));
    e.utf8[3] = 0;
    return e;
}

// Sorted by design code point; checked below.
constexpr std::array kTable{
    make(0x2600, 0xE518),   // sun: "light_mode"
    make(0xE038, 0xE5D5),   // refresh
    make(0xE060, 0xE5D7),   // expand: "unfold_more"
    make(0xE066, 0xE5D6),   // collapse: "unfold_less"
    make(0xE09A, 0xE3DC),   // pan to selection, gathers: "filter_center_focus"
    make(0xE0B8, 0xE8B6),   // scans: "search"
    make(0xE136, 0xEAEB),   // bitmap or: "join_full"
    make(0xE13C, 0xEAF4),   // bitmap and: "join_inner"
    make(0xE154, 0xE6E1),   // chart: "show_chart"
    make(0xE1CA, 0xE14D),   // copy: "content_copy"
    make(0xE1DE, 0xE1DB),   // database: "storage"
    make(0xE21C, 0xE25D),   // equals: "drag_handle"
    make(0xE220, 0xE8F4),   // view: "visibility"
    make(0xE248, 0xE161),   // save
    make(0xE24A, 0xE2C7),   // folder
    make(0xE256, 0xE2C8),   // load, group: "folder_open"
    make(0xE272, 0xE8B8),   // settings
    make(0xE296, 0xE9B0),   // reposition: "grid_view"
    make(0xE2A0, 0xE335),   // cluster: "device_hub"
    make(0xE2A2, 0xE9EF),   // index, hashing: "tag"
    make(0xE2C2, 0xE97A),   // root: "account_tree"
    make(0xE2D6, 0xE0DA),   // foreign key: "vpn_key"
    make(0xE2DA, 0xE179),   // materialize: "inventory"
    make(0xE2DE, 0xE3E7),   // trigger: "flash_on"
    make(0xE2E2, 0xE897),   // constraint: "lock"
    make(0xE302, 0xE899),   // lock rows: "lock_outline"
    make(0xE31E, 0xEAF2),   // set operation: "join_left"
    make(0xE32A, 0xE15B),   // minus: "remove"
    make(0xE34E, 0xE873),   // log: "description"
    make(0xE3AE, 0xE3C9),   // edit
    make(0xE3D4, 0xE145),   // plus: "add"
    make(0xE3E9, 0xE8FD),   // unknown: "help_outline"
    make(0xE444, 0xE164),   // sorts: "sort"
    make(0xE46C, 0xE047),   // stop
    make(0xE476, 0xE265),   // table: "table_chart"
    make(0xE4A6, 0xE872),   // delete
    make(0xE4C2, 0xE7FD),   // user: "person"
    make(0xE4E0, 0xE000),   // err: "error"
    make(0xE512, 0xE258),   // limit: "vertical_align_bottom"
    make(0xE51A, 0xE5C4),   // left: "arrow_back"
    make(0xE52C, 0xE5C8),   // right: "arrow_forward"
    make(0xE542, 0xE03B),   // append: "playlist_add"
    make(0xE546, 0xE8EC),   // column: "view_column"
    make(0xE562, 0xE30A),   // host: "computer"
    make(0xE5AA, 0xE90D),   // unique: "fingerprint"
    make(0xE5E2, 0xE262),   // data type: "text_fields"
    make(0xE610, 0xE875),   // instance: "dns"
    make(0xE63E, 0xE322),   // memoize: "memory"
    make(0xE67C, 0xE028),   // nested loop, recursive union: "loop"
    make(0xE6D4, 0xE94B),   // segment
    make(0xE832, 0xE838),   // asterisk: "star"
    make(0xE85E, 0xE242),   // sequence: "format_list_numbered"
    make(0xE8A6, 0xE7EF),   // role: "group"
    make(0xEA38, 0xEBBE),   // result: "output"
    make(0xEA4C, 0xE8F0),   // materialized view: "view_module"
    make(0xEAB8, 0xEA5F),   // aggregates: "calculate"
    make(0xEB0E, 0xE5DB),   // top to bottom: "arrow_downward"
    make(0xEB10, 0xE941),   // left to right: "arrow_right_alt"
    make(0xEB16, 0xE1A0),   // group: "workspaces"
    make(0xEB54, 0xE8EF),   // project set: "view_list"
    make(0xEB58, 0xE4FD),   // schema
    make(0xEBA6, 0xE86C),   // ok: "check_circle"
    make(0xED3E, 0xE252),   // merges: "merge_type"
    make(0xED46, 0xE24A),   // routine: "functions"
    make(0x1F319, 0xE51C),  // moon: "dark_mode"
    make(0x1F4C6, 0xE935),  // calendar: "calendar_today"
};

constexpr bool sorted_unique() {
    for (std::size_t i = 1; i < kTable.size(); ++i)
        if (!(kTable[i - 1].design < kTable[i].design)) return false;
    return true;
}
static_assert(sorted_unique(), "glyph table must be sorted by design code point");

const Entry* find(char32_t cp) {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), cp,
                               [](const Entry& e, char32_t c) { return e.design < c; });
    return it != kTable.end() && it->design == cp ? &*it : nullptr;
}

constexpr auto kDesignPoints = [] {
    std::array<char32_t, kTable.size()> out{};
    for (std::size_t i = 0; i < kTable.size(); ++i) out[i] = kTable[i].design;
    return out;
}();

// Each glyph as its own single-point range, merged where adjacent would be
// possible but needless: the atlas packs only what is listed.
constexpr auto kRanges = [] {
    std::array<ImWchar, kTable.size() * 2 + 1> out{};
    std::array<char32_t, kTable.size()> points{};
    for (std::size_t i = 0; i < kTable.size(); ++i) points[i] = kTable[i].material;
    std::sort(points.begin(), points.end());
    std::size_t n = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0 && points[i] == points[i - 1]) continue;
        out[n++] = static_cast<ImWchar>(points[i]);
        out[n++] = static_cast<ImWchar>(points[i]);
    }
    out[n] = 0;
    return out;
}();

}  // namespace

char32_t glyph(char32_t design_code_point) {
    const Entry* e = find(design_code_point);
    return e ? e->material : design_code_point;
}

std::string_view glyph_utf8(char32_t design_code_point) {
    const Entry* e = find(design_code_point);
    if (e) return e->utf8;
    return "?";
}

std::span<const char32_t> known_design_code_points() { return kDesignPoints; }

const ImWchar* icon_font_ranges() { return kRanges.data(); }

}  // namespace velk::ui
