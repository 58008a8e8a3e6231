/*
 * Follows text from tokens to colours: tokenize cuts it into ranges with a kind according to a
 * Syntax, highlight_spans folds those ranges together, and highlight_code turns them into sections
 * coloured by a Theme. The log, chat and SQL tests compare (text, kind) pairs with blanks left
 * out, so a separate test checks the raw ranges, blanks included. The remaining tests cover theme
 * colours, hex parsing, the fallback for an unreadable colour and the cache in front of
 * highlighting.
 */
#include "text/highlight.h"
#include "text/syntax.h"
#include "text/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velk::text {
namespace {

// The non-blank tokens as (text, kind) pairs.
std::vector<std::pair<std::string, TokenKind>> words_of(std::string_view text, const Syntax& syn) {
    std::vector<std::pair<std::string, TokenKind>> out;
    // Token bounds are byte offsets with end exclusive. The text is copied, so the pairs do not
    // depend on the input staying alive.
    for (const Token& t : tokenize(text, syn))
        if (t.kind != TokenKind::Whitespace) out.emplace_back(std::string(text.substr(t.begin, t.end - t.begin)), t.kind);
    return out;
}

using K = TokenKind;
using W = std::vector<std::pair<std::string, TokenKind>>;

TEST(LogSyntax, SeverityWordsIgnoreCase) {
    const Syntax log = log_syntax();
    EXPECT_EQ(log.language, "Log");
    // The colon after Error is a token of its own, so a severity word is still recognised with
    // punctuation right behind it.
    EXPECT_EQ(words_of("ERROR error Error: WARNING LOG hint NO", log),
              (W{{"ERROR", K::Keyword}, {"error", K::Keyword}, {"Error", K::Keyword}, {":", K::Punctuation},
                 {"WARNING", K::Type}, {"LOG", K::Special}, {"hint", K::Special}, {"NO", K::Keyword}}));
    // A trailing digit belongs to the word: DEBUG5 is one Special token, not a word followed by a
    // number.
    EXPECT_EQ(words_of("DEBUG5 debug1 NOTICE warn unable statement PANIC fatal", log),
              (W{{"DEBUG5", K::Special}, {"debug1", K::Special}, {"NOTICE", K::Special}, {"warn", K::Type},
                 {"unable", K::Type}, {"statement", K::Type}, {"PANIC", K::Keyword}, {"fatal", K::Keyword}}));
}

TEST(LogSyntax, CommentsLinksAndStrings) {
    const Syntax log = log_syntax();
    // A comment opened by "@" stops before the line feed, so ERROR on the next line is a keyword
    // again.
    EXPECT_EQ(words_of("@ ERROR here\nERROR", log), (W{{"@ ERROR here", K::Comment}, {"ERROR", K::Keyword}}));
    // Unlike a single "@", "@@" opens a comment in mid-line. It runs across lines and includes the
    // closing "##".
    EXPECT_EQ(words_of("a @@ ERROR\nstill ## b", log),
              (W{{"a", K::Literal}, {"@@ ERROR\nstill ##", K::Comment}, {"b", K::Literal}}));
    // Without a closing "##" the comment takes the rest of the text.
    EXPECT_EQ(words_of("@@ never closed\nERROR", log), (W{{"@@ never closed\nERROR", K::Comment}}));
    // Only a line's first "@" opens a comment: the common log_line_prefix
    // '%m [%p] %q%u@%d ' puts "user@database" before the severity word.
    for (std::string_view line : {"2026-12-15 12:00:00.123 UTC [4711] app@shop ERROR:  relation \"t\" does not exist",
                                  "LOG here\n2026-12-15 12:00:01 UTC [4712] postgres@postgres FATAL:  terminating"}) {
        // Only the two properties that matter are checked, so the split of timestamps and process
        // ids is left open.
        const W got = words_of(line, log);
        EXPECT_TRUE(std::ranges::none_of(got, [](const auto& w) { return w.second == K::Comment; })) << line;
        EXPECT_TRUE(std::ranges::any_of(got, [](const auto& w) {
            return (w.first == "ERROR" || w.first == "FATAL") && w.second == K::Keyword;
        })) << line;
    }
    EXPECT_EQ(words_of("ERROR\n@ note", log), (W{{"ERROR", K::Keyword}, {"@ note", K::Comment}}));
    // The slashes, "?" and "=" stay inside the link, which ends at the blank.
    EXPECT_EQ(words_of("see https://x.org/a?b=1 now", log),
              (W{{"see", K::Literal}, {"https://x.org/a?b=1", K::Hyperlink}, {"now", K::Literal}}));
    // Apostrophes do not open strings in logs; double quotes do, up to the line end.
    EXPECT_EQ(words_of("can't find \"users\" table", log),
              (W{{"can", K::Literal}, {"'", K::Punctuation}, {"t", K::Literal}, {"find", K::Literal},
                 {"\"users\"", K::Str}, {"table", K::Literal}}));
    // An unclosed quote colours only its own line, so one stray quote cannot swallow later
    // entries.
    EXPECT_EQ(words_of("\"open\nERROR", log), (W{{"\"open", K::Str}, {"ERROR", K::Keyword}}));
}

// Chat answers: the log's severity words in any case, but C-style comments;
// the log's "@" markers are plain text there.
TEST(ChatSyntax, SeverityWordsAndSlashComments) {
    const Syntax chat = chat_syntax();
    EXPECT_EQ(chat.language, "Chat");
    EXPECT_EQ(words_of("error WARNING hint // ERROR here\nFATAL", chat),
              (W{{"error", K::Keyword}, {"WARNING", K::Type}, {"hint", K::Special}, {"// ERROR here", K::Comment},
                 {"FATAL", K::Keyword}}));
    // The "//" inside the URL must not start a comment, so the link has to win over the comment
    // rule at that position.
    EXPECT_EQ(words_of("a /* NO\n */ b @ debug2 http://x.org", chat),
              (W{{"a", K::Literal}, {"/* NO\n */", K::Comment}, {"b", K::Literal}, {"@", K::Punctuation},
                 {"debug2", K::Special}, {"http://x.org", K::Hyperlink}}));
}

TEST(SqlSyntax, KeywordsFunctionsStringsNumbers) {
    const Syntax sql = sql_syntax();
    // The blank before the parenthesis does not stop count from being a Function. A doubled quote
    // stays inside the string, so 'it''s' is one token rather than two.
    EXPECT_EQ(words_of("select count (*), 1.5e3 from public.users where n = 'it''s' -- done", sql),
              (W{{"select", K::Keyword}, {"count", K::Function}, {"(", K::Punctuation}, {"*", K::Punctuation},
                 {")", K::Punctuation}, {",", K::Punctuation}, {"1.5e3", K::Numeric}, {"from", K::Keyword},
                 {"public", K::Literal}, {".", K::Punctuation}, {"users", K::Literal}, {"where", K::Keyword},
                 {"n", K::Literal}, {"=", K::Punctuation}, {"'it''s'", K::Str}, {"-- done", K::Comment}}));
    // Punctuation comes one character per token, so "::" gives two. NULL is Special rather than
    // Keyword, and a Cyrillic word stays whole.
    EXPECT_EQ(words_of("x::int4 /* c */ NULL таблица", sql),
              (W{{"x", K::Literal}, {":", K::Punctuation}, {":", K::Punctuation}, {"int4", K::Type},
                 {"/* c */", K::Comment}, {"NULL", K::Special}, {"таблица", K::Literal}}));
}

TEST(Tokenize, TokensCoverTheTextWithoutGaps) {
    const Syntax syntaxes[] = {log_syntax(), sql_syntax()};
    // Empty and blank texts, control and ill-formed bytes, unclosed quotes and a bare "http" that
    // never becomes a link.
    const char* texts[] = {"", "   ", "a\x01\xFF\x80 \"q\\\"x\" @@ ## -- /* */ 12ab 'x", "\n\n\"\n", "http"};
    for (const Syntax& syn : syntaxes) {
        for (std::string_view t : texts) {
            // Where the next token has to start. Empty text gives no tokens, so it stays 0 and
            // equals the size.
            std::uint32_t at = 0;
            for (const Token& tok : tokenize(t, syn)) {
                EXPECT_EQ(tok.begin, at);
                // An empty token would pass the check for gaps, so length is tested separately.
                EXPECT_LT(tok.begin, tok.end);
                at = tok.end;
            }
            EXPECT_EQ(at, t.size());
        }
    }
}

TEST(HighlightSpans, BlanksFoldIntoTheSpanBefore) {
    // Blanks fill bytes 0-1, ERROR 2-6, FATAL 9-13 and x is byte 15. The blanks at 7-8 and 14 join
    // the keyword span, which therefore runs from 2 to 15. The leading blanks have no span before
    // them and keep their own.
    const std::string_view t = "  ERROR  FATAL x";
    const auto spans = highlight_spans(t, log_syntax());
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].kind, K::Whitespace);
    EXPECT_EQ(spans[1].begin, 2u);
    EXPECT_EQ(spans[1].kind, K::Keyword);  // ERROR and FATAL share one span
    EXPECT_EQ(spans[2].begin, 15u);
    EXPECT_EQ(spans[2].kind, K::Literal);
}

TEST(Themes, GruvboxColoursAndBadTexts) {
    const Theme dark = gruvbox(), light = gruvbox_light();
    EXPECT_EQ(dark.name, "Gruvbox");
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(light.name, "Gruvbox Light");
    EXPECT_FALSE(light.dark);
    EXPECT_EQ(colour_text(dark, K::Keyword), "#fb4934");
    EXPECT_EQ(colour_text(light, K::Keyword), "#9d0006");
    EXPECT_EQ(colour_text(dark, K::Hyperlink), "#83a598");
    EXPECT_EQ(colour_text(light, K::Whitespace), "#7c6f64");
    EXPECT_EQ(colour_text(light, K::Unknown), "#7c6f64");
    // Six digits give full opacity, eight carry the alpha in the last pair, and letter case does
    // not matter.
    EXPECT_EQ(parse_hex_colour("#fabd2f"), (Rgba{0xfa, 0xbd, 0x2f, 255}));
    EXPECT_EQ(parse_hex_colour("#FABD2F80"), (Rgba{0xfa, 0xbd, 0x2f, 0x80}));
    // Each text breaks one part of the form: the "#", the number of digits or the digits
    // themselves.
    for (const char* bad : {"", "fabd2f", "#fabd2", "#gggggg", "#fabd2f8"}) EXPECT_FALSE(parse_hex_colour(bad)) << bad;
    EXPECT_EQ(palette_for(true).of(K::Type), (Rgba{0xfa, 0xbd, 0x2f, 255}));
    EXPECT_EQ(palette_for(false).of(K::Type), (Rgba{0xb5, 0x76, 0x14, 255}));
}

TEST(HighlightCode, SectionsTakeTheThemeColourOfTheirKind) {
    Theme broken = gruvbox();
    // Not a hex colour, so WARNING, a Type, falls back to kBadColour while the other sections keep
    // their colours.
    broken.types = "yellow";
    const LayoutJob job = highlight_code("error WARNING", log_syntax(), broken);
    EXPECT_EQ(job.text, "error WARNING");
    // The blank has a section of its own here, whereas highlight_spans would fold it into the span
    // before.
    ASSERT_EQ(job.sections.size(), 3u);
    EXPECT_EQ(job.sections[0].colour, (Rgba{0xfb, 0x49, 0x34, 255}));
    EXPECT_EQ(job.sections[1].colour, (Rgba{0x92, 0x83, 0x74, 255}));  // the blank, as a comment
    EXPECT_EQ(job.sections[2].colour, kBadColour);
    const LayoutJob light = highlight_code("error", log_syntax(), gruvbox_light());
    EXPECT_EQ(light.sections[0].colour, (Rgba{0x9d, 0x00, 0x06, 255}));
}

TEST(HighlightCache, RebuildsOnTextOrStyleChangeOnly) {
    HighlightCache cache;
    const Syntax& log = log_syntax();
    // The reference is read before the next call to job, which may replace what it refers to.
    const LayoutJob* first = &cache.job("error", log, true);
    EXPECT_EQ(first->sections[0].colour, (Rgba{0xfb, 0x49, 0x34, 255}));
    // Same text and syntax, but the flag now selects the light theme, so the dark colours must not
    // come back.
    EXPECT_EQ(cache.job("error", log, false).sections[0].colour, (Rgba{0x9d, 0x00, 0x06, 255}));
    EXPECT_EQ(cache.job("error WARNING", log, false).sections.size(), 3u);
}

}  // namespace
}  // namespace velk::text
