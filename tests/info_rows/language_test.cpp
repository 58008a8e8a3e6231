/*
 * Checks the two caption records and the icon table that the information rows draw on. Both
 * languages are compared entry by entry, lookups are tried with near-miss keys, and chosen
 * captions are compared byte for byte. The icon names are then tied to the glyphs that the ui
 * module yields for their design code points. The tests only read the shared records, so they can
 * run in any order.
 */
#include "info_rows/language.h"

#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velk::info_rows {
namespace {

TEST(Language, BothRecordsHoldTheSameKeys) {
    const auto& en = english().texts.entries;
    const auto& ru = russian().texts.entries;
    // The exact count means that adding or removing a caption also needs a change here. Both size
    // checks are fatal because the loop below indexes the two lists with the same i.
    ASSERT_EQ(en.size(), 351u);
    ASSERT_EQ(ru.size(), en.size());
    for (std::size_t i = 0; i < en.size(); ++i) {
        // Keys are compared position by position, so the same set of keys in a different order
        // fails too.
        EXPECT_EQ(en[i].key, ru[i].key);
        EXPECT_FALSE(en[i].text.empty()) << en[i].key;
        EXPECT_FALSE(ru[i].text.empty()) << ru[i].key;
    }
}

TEST(Language, LookupIsExact) {
    struct Case {
        std::string_view key;
        bool found;
    };
    // The misses cover a wrong case ("Name"), a trailing space ("name ") and the empty key, so
    // lookup neither folds case nor trims.
    const Case cases[] = {
        {"name", true},          {"sql/readonly", true}, {"db-config", true}, {"sure?", true},
        {"node_delete_sure", false}, {"Name", false},   {"name ", false},    {"", false},
        {"edit", false},  // an icon name is not a caption
    };
    for (const auto& c : cases) EXPECT_EQ(tr(english().texts, c.key).has_value(), c.found) << c.key;
    EXPECT_FALSE(tr(icons(), "name").has_value());
    EXPECT_STREQ(tr_or_missing(english(), "Name"), "????");
    EXPECT_STREQ(icon("name"), "????");
}

TEST(Language, CaptionsAreReproducedExactly) {
    struct Case {
        const Language& lang;
        std::string_view key;
        std::string_view text;
    };
    // Odd spellings and doubled spaces are part of the expected text. Correcting one here without
    // changing the record makes the test fail.
    const Case cases[] = {
        {english(), "last_lsn", "Last LSN"},
        {english(), "bypass_rls", "Bypass RLS"},
        {english(), "export_xls", "Export XLS"},
        {english(), "short_desc", "Description"},
        {english(), "description", "Description"},
        {english(), "backend_pid", "PID"},
        {english(), "m_pid", "PID"},
        {english(), "dir_not_empty", "⚠ This Directory isn't empty:"},
        {english(), "maint_count", "Maintainance Count"},
        {english(), "finction_oid", "Function OID"},
        {english(), "settings", "Settings"},
        {english(), "chatbot", "ChatBot"},
        {english(), "login", "Login"},
        {russian(), "sure?", "Вы  уверены?"},
        {russian(), "backup_remove_sure", "Вы  готовы удалить выбранный файл?"},
        {russian(), "delete_sure", "Вы действительно готовы удалить узел?"},
        {russian(), "dir_not_empty", "⚠ Каталог не пуст:"},
        {russian(), "settings", "Настройки"},
        {russian(), "chatbot", "Чат-бот"},
        {russian(), "login", "Логин"},
        {russian(), "minute", "м"},
        {russian(), "year", "Г"},
        {russian(), "kvb_port", "Порт KVB"},
        {russian(), "clear_filters", "Сбросить фильтры"},
        {russian(), "hi", "Привет!"},
        // The instance's tabs, information rows and metrics toggles.
        {russian(), "config", "Настройки"},
        {russian(), "log", "Лог"},
        {russian(), "backup", "Резервное копирование"},
        {russian(), "backups_dir", "Каталог резервирования"},
        {russian(), "use_metrics", "Использовать Метрики"},
        {russian(), "log_file", "Лог-файл"},
        {russian(), "m_config", "Настройки генерации метрик"},
        {russian(), "show_summary", "Показать Сводку"},
        {russian(), "explain", "Explain"},
        {russian(), "timing", "Timing"},
    };
    for (const auto& c : cases) {
        auto text = tr(c.lang.texts, c.key);
        // Fatal, since the next line dereferences the optional. A wrong text, by contrast, is
        // reported and the loop goes on to the remaining captions.
        ASSERT_TRUE(text.has_value()) << c.key;
        EXPECT_EQ(*text, c.text) << c.lang.code << " " << c.key;
    }
}

TEST(Language, OtherLanguageFlips) {
    EXPECT_EQ(other_language(english()).code, "ru");
    EXPECT_EQ(other_language(russian()).code, "en");
}

TEST(Icons, EveryIconIsTheMappedGlyphOfItsDesignCodePoint) {
    const std::pair<std::string_view, char32_t> design[] = {
        {"edit", 0xE3AE},  {"settings", 0xE272}, {"right", 0xE52C},   {"expand", 0xE060},  {"segment", 0xE6D4},
        {"refresh", 0xE038}, {"asterisk", 0xE832}, {"left", 0xE51A},  {"minus", 0xE32A},   {"save", 0xE248},
        {"stop", 0xE46C},  {"collapse", 0xE066}, {"ok", 0xEBA6},      {"plus", 0xE3D4},    {"err", 0xE4E0},
        {"copy", 0xE1CA},  {"delete", 0xE4A6},   {"log", 0xE34E},     {"chart", 0xE154},   {"equals", 0xE21C},
        {"load", 0xE256},
    };
    // Equal sizes together with a match for each of the 21 distinct names below leave no room for
    // an icon missing from this list.
    ASSERT_EQ(icons().entries.size(), std::size(design));
    // Holds views compared by content, so two names drawn with the same glyph collapse into one
    // element and the final count drops to 20.
    std::set<std::string_view> glyphs;
    for (auto [name, cp] : design) {
        EXPECT_EQ(std::string_view(icon(name)), ui::glyph_utf8(cp)) << name;
        glyphs.insert(icon(name));
    }
    // "load" and the group kind share one design code point; every other icon is its own pictogram.
    EXPECT_EQ(glyphs.size(), std::size(design));
}

}  // namespace
}  // namespace velk::info_rows
