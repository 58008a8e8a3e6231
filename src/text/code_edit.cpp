/*
 * Moves a caret through a CodeDocument, edits the text at it and keeps undo steps. A caret has a
 * position, an anchor that differs from it while something is selected, and a column remembered
 * for vertical moves. Insertion and both deletions go through insert_text, which replaces the
 * selection. The history stores whole texts with their carets, so record() has to be called before
 * an edit, while the document still holds the state to return to.
 */
#include "text/code_edit.h"

#include "text/utf8.h"

#include <algorithm>

namespace velk::text {
namespace {

enum class CharClass { Blank, Word, Other };

// Looks at one byte, which must be inside the text. Bytes from 0x80 up count as Word, so non-ASCII
// letters do not split a word.
CharClass class_at(std::string_view t, std::size_t i) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return CharClass::Blank;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
        static_cast<unsigned char>(c) >= 0x80)
        return CharClass::Word;
    return CharClass::Other;
}

// Skips blanks first, then one run of a single class: in "select  foo" position 8 goes to 6 and
// then to 0. Line feeds are blanks, so the move crosses lines.
std::size_t word_left(std::string_view t, std::size_t pos) {
    while (pos > 0) {
        const std::size_t p = prev_code_point(t, pos);
        if (class_at(t, p) != CharClass::Blank) break;
        pos = p;
    }
    // Only blanks lay before the caret; there is no character left to classify.
    if (pos == 0) return 0;
    const CharClass cls = class_at(t, prev_code_point(t, pos));
    while (pos > 0) {
        const std::size_t p = prev_code_point(t, pos);
        if (class_at(t, p) != cls) break;
        pos = p;
    }
    return pos;
}

// Skips the run under the caret and then the blanks after it, landing on the next word: in "foo
// bar" 0 goes to 5. Starting on a blank skips blanks only.
std::size_t word_right(std::string_view t, std::size_t pos) {
    const std::size_t n = t.size();
    if (pos >= n) return n;
    const CharClass cls = class_at(t, pos);
    if (cls != CharClass::Blank)
        while (pos < n && class_at(t, pos) == cls) pos = next_code_point(t, pos);
    while (pos < n && class_at(t, pos) == CharClass::Blank) pos = next_code_point(t, pos);
    return pos;
}

// The column is taken at the first vertical move and kept for the next ones: from column 20
// through a line of 5 columns the caret comes back to column 20 on a longer line. Moving past the
// first or last line goes to the text's start or end.
std::size_t vertical(const CodeDocument& doc, Caret& caret, long long lines) {
    const std::size_t line = doc.line_of(caret.pos);
    if (caret.preferred_column == Caret::kNoColumn)
        caret.preferred_column = column_of(doc.line(line), caret.pos - doc.line_start(line));
    const long long target = static_cast<long long>(line) + lines;
    if (target < 0) return 0;
    if (target >= static_cast<long long>(doc.line_count())) return doc.text().size();
    const auto t = static_cast<std::size_t>(target);
    return doc.line_start(t) + byte_at_column(doc.line(t), caret.preferred_column);
}

}  // namespace

void move_caret(const CodeDocument& doc, Caret& caret, Move move, bool select, std::size_t page_lines) {
    const std::string_view t = doc.text();
    const bool keep_column = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    // Any sideways move forgets the remembered column, so the next vertical move takes it afresh.
    if (!keep_column) caret.preferred_column = Caret::kNoColumn;
    std::size_t pos = caret.pos;
    switch (move) {
        case Move::Left:
            // Without `select`, a selection collapses to its near edge and the caret makes no
            // further step: Left on 3 to 7 gives 3, Right gives 7.
            if (!select && caret.has_selection()) {
                pos = caret.begin();
            } else {
                pos = prev_code_point(t, pos);
            }
            break;
        case Move::Right:
            if (!select && caret.has_selection()) {
                pos = caret.end();
            } else {
                pos = next_code_point(t, pos);
            }
            break;
        case Move::WordLeft: pos = word_left(t, pos); break;
        case Move::WordRight: pos = word_right(t, pos); break;
        case Move::Up: pos = vertical(doc, caret, -1); break;
        case Move::Down: pos = vertical(doc, caret, 1); break;
        // A page of 0 lines counts as 1, so the key still moves the caret.
        case Move::PageUp: pos = vertical(doc, caret, -static_cast<long long>(std::max<std::size_t>(page_lines, 1))); break;
        case Move::PageDown: pos = vertical(doc, caret, static_cast<long long>(std::max<std::size_t>(page_lines, 1))); break;
        case Move::LineStart: pos = doc.line_start(doc.line_of(pos)); break;
        case Move::LineEnd: pos = doc.line_end(doc.line_of(pos)); break;
        case Move::DocStart: pos = 0; break;
        case Move::DocEnd: pos = t.size(); break;
    }
    caret.pos = pos;
    // Leaving the anchor behind is what makes or extends a selection.
    if (!select) caret.anchor = pos;
}

// Only the text's length is checked, so `offset` must already be a code-point boundary.
void place_caret(const CodeDocument& doc, Caret& caret, std::size_t offset, bool select) {
    caret.pos = std::min(offset, doc.text().size());
    if (!select) caret.anchor = caret.pos;
    caret.preferred_column = Caret::kNoColumn;
}

void select_all(const CodeDocument& doc, Caret& caret) {
    caret.anchor = 0;
    caret.pos = doc.text().size();
    caret.preferred_column = Caret::kNoColumn;
}

// In "foo bar" offset 7 steps back to the "r" and selects 4 to 7, while offset 3 selects just the
// blank. A character of class Other is selected alone, and a run stops at a line feed so that
// blanks do not join lines.
void select_word(const CodeDocument& doc, Caret& caret, std::size_t offset) {
    const std::string_view t = doc.text();
    offset = std::min(offset, t.size());
    if (t.empty()) {
        caret = Caret{};
        return;
    }
    // At a line's end, the word before the caret is meant.
    if (offset == t.size() || (t[offset] == '\n' && offset > 0)) offset = prev_code_point(t, offset);
    const CharClass cls = class_at(t, offset);
    std::size_t b = offset, e = next_code_point(t, offset);
    if (cls != CharClass::Other) {
        while (b > 0) {
            const std::size_t p = prev_code_point(t, b);
            if (class_at(t, p) != cls || t[p] == '\n') break;
            b = p;
        }
        while (e < t.size() && class_at(t, e) == cls && t[e] != '\n') e = next_code_point(t, e);
    }
    caret.anchor = b;
    caret.pos = e;
    caret.preferred_column = Caret::kNoColumn;
}

// For a caret kept from another state of the text: each end is cut to the length and then moved
// back over continuation bytes to the start of its character.
void clamp_caret(const CodeDocument& doc, Caret& caret) {
    const std::string_view t = doc.text();
    auto fix = [&](std::size_t p) {
        p = std::min(p, t.size());
        while (p > 0 && p < t.size() && (static_cast<unsigned char>(t[p]) & 0xC0) == 0x80) --p;
        return p;
    };
    caret.pos = fix(caret.pos);
    caret.anchor = fix(caret.anchor);
}

std::string selected_text(const CodeDocument& doc, const Caret& caret) {
    return doc.text().substr(caret.begin(), caret.end() - caret.begin());
}

void insert_text(CodeDocument& doc, Caret& caret, std::string_view text) {
    const std::size_t b = caret.begin();
    // The length of what stays. With "abcd", 1 to 3 selected and "xyz" inserted it is 2; the new
    // length is 5, so the caret goes to 1 + 3 = 4.
    const std::size_t before = doc.text().size() - (caret.end() - b);
    doc.replace(b, caret.end(), text);
    // The inserted text may have been repaired; step over what really went in.
    caret.pos = caret.anchor = b + (doc.text().size() - before);
    caret.preferred_column = Caret::kNoColumn;
}

// Without a selection it selects the character before the caret and lets insert_text replace that
// with nothing. At the text's start the document is not touched, so its generation stays.
void backspace(CodeDocument& doc, Caret& caret) {
    if (!caret.has_selection()) {
        if (caret.pos == 0) return;
        caret.anchor = prev_code_point(doc.text(), caret.pos);
    }
    insert_text(doc, caret, {});
}

void delete_forward(CodeDocument& doc, Caret& caret) {
    if (!caret.has_selection()) {
        if (caret.pos >= doc.text().size()) return;
        caret.anchor = next_code_point(doc.text(), caret.pos);
    }
    insert_text(doc, caret, {});
}

// Dots count as part of the word, so a qualified name stays whole: in "select public.us" position
// 16 gives 7. With no such character right before it, `pos` itself comes back.
std::size_t word_start_before(const CodeDocument& doc, std::size_t pos) {
    const std::string_view t = doc.text();
    pos = std::min(pos, t.size());
    std::size_t b = pos;
    while (b > 0) {
        const std::size_t p = prev_code_point(t, b);
        if (class_at(t, p) != CharClass::Word && t[p] != '.') break;
        b = p;
    }
    return b;
}

void EditHistory::record(const CodeDocument& doc, const Caret& caret, bool typing) {
    // A text this large is not stored, and the older steps go too: undoing to one of them would
    // silently take back the unrecorded edit as well.
    if (doc.text().size() > kMaxBytes) {
        clear();
        return;
    }
    // Stands before the early return below, since merged typing also makes the redo steps
    // obsolete.
    redo_.clear();
    // Typing "abc" into an empty text records only the empty text at the first letter, so one undo
    // removes all three.
    if (typing && last_typing_ && !undo_.empty()) return;  // merged into the step already recorded
    last_typing_ = typing;
    undo_.push_back({doc.text(), caret});
    if (undo_.size() > kMaxSteps) undo_.erase(undo_.begin());
}

// The current state goes to the redo list before the text is replaced. Resetting last_typing_
// makes the next typed letter start a step of its own.
bool EditHistory::undo(CodeDocument& doc, Caret& caret) {
    last_typing_ = false;
    if (undo_.empty()) return false;
    redo_.push_back({doc.text(), caret});
    Step step = std::move(undo_.back());
    undo_.pop_back();
    doc.set_text(std::move(step.text));
    caret = step.caret;
    clamp_caret(doc, caret);
    return true;
}

bool EditHistory::redo(CodeDocument& doc, Caret& caret) {
    last_typing_ = false;
    if (redo_.empty()) return false;
    // Pushed directly and not through record(), which would clear the redo steps still to come. A
    // step only changes lists, so their total does not grow.
    undo_.push_back({doc.text(), caret});
    Step step = std::move(redo_.back());
    redo_.pop_back();
    doc.set_text(std::move(step.text));
    caret = step.caret;
    clamp_caret(doc, caret);
    return true;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    // Otherwise the next typed letter would count as a continuation of typing whose step is gone.
    last_typing_ = false;
}

}  // namespace velk::text
