// Export inputs: the first bytes up to a NUL as a "db-objects-names" body
// read into a completion list; the rest as a result's text, typed into
// columns. Invariants: a failed names reply adds no word; every column holds
// one value per row; a number column's values all read as finite numbers,
// a boolean column's as true or false.
#include "fuzz_support.h"
#include "sql/response/export.h"
#include "sql/sql_panel.h"

#include <cmath>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (velk::fuzz::quiet_log(), true);
    (void)quiet;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\0');
    const std::string_view names = all.substr(0, cut);
    const std::string_view rows = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

    velk::text::Completer words;
    const std::size_t before = words.size();
    if (velk::sql::read_object_names(names, words)) VELK_FUZZ_CHECK(words.size() == before);

    velk::sql::response::ResultTable table;
    table.append_text(rows);
    auto options = velk::sql::response::prepare_export_options(table);
    VELK_FUZZ_CHECK(options.has_value());
    VELK_FUZZ_CHECK(options->columns.size() == table.headers.size());
    for (const auto& column : options->columns) {
        VELK_FUZZ_CHECK(column.values.size() == table.rows.size());
        for (const std::string& value : column.values) {
            if (column.type_code == velk::xlsx_export::kNumber) {
                auto number = velk::xlsx_export::read_number(value);
                VELK_FUZZ_CHECK(number && std::isfinite(*number));
            } else if (column.type_code == velk::xlsx_export::kBoolean) {
                VELK_FUZZ_CHECK(velk::xlsx_export::read_boolean(value).has_value());
            }
        }
    }
    return 0;
}
