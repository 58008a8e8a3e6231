#pragma once
// Caret, selection and editing of a `CodeDocument`, apart from drawing and
// keyboard handling, so every rule can be tested directly. Offsets are bytes
// on code-point boundaries.
#include "text/code_document.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk::text {

// The caret is at `pos`; the selection runs between `anchor` and `pos`.
struct Caret {
    std::size_t pos = 0;
    std::size_t anchor = 0;
    // Column kept while moving up and down through shorter lines.
    std::size_t preferred_column = kNoColumn;

    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

    bool has_selection() const { return pos != anchor; }
    std::size_t begin() const { return pos < anchor ? pos : anchor; }
    std::size_t end() const { return pos < anchor ? anchor : pos; }
};

enum class Move { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, DocStart, DocEnd, PageUp, PageDown };

// Moves the caret; with `select` the anchor stays (the selection grows),
// without it the selection collapses (Left and Right to its near edge).
void move_caret(const CodeDocument& doc, Caret& caret, Move move, bool select, std::size_t page_lines = 1);
// Places the caret (a click), keeping the anchor when `select`.
void place_caret(const CodeDocument& doc, Caret& caret, std::size_t offset, bool select);
void select_all(const CodeDocument& doc, Caret& caret);
// Selects the word (or run of blanks or one punctuation mark) at `offset` (a double click).
void select_word(const CodeDocument& doc, Caret& caret, std::size_t offset);
// Keeps the caret inside the text after the text was replaced from outside.
void clamp_caret(const CodeDocument& doc, Caret& caret);

std::string selected_text(const CodeDocument& doc, const Caret& caret);

// Edits. Each replaces the selection when there is one.
void insert_text(CodeDocument& doc, Caret& caret, std::string_view text);
void backspace(CodeDocument& doc, Caret& caret);
void delete_forward(CodeDocument& doc, Caret& caret);

// Start of the identifier that ends at `pos` (letters, digits, "_", "$",
// "." for qualified names), for completion; `pos` itself when there is none.
std::size_t word_start_before(const CodeDocument& doc, std::size_t pos);

// Undo and redo of whole edits. Consecutive typing merges into one step.
// Texts over `kMaxBytes` are not recorded (a long log is not edited).
class EditHistory {
public:
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kMaxSteps = 200;

    // Call before an edit; `typing` edits right after each other merge.
    void record(const CodeDocument& doc, const Caret& caret, bool typing);
    bool undo(CodeDocument& doc, Caret& caret);
    bool redo(CodeDocument& doc, Caret& caret);
    void clear();

private:
    struct Step {
        std::string text;
        Caret caret;
    };
    std::vector<Step> undo_, redo_;
    bool last_typing_ = false;
};

}  // namespace velk::text
