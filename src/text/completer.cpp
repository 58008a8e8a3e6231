/*
 * Gathers completion words and finds those matching a prefix by a linear scan, the shared base
 * words first, then the list's own. Each word sits beside its lower-case form at the same index,
 * so a lookup lowers only the prefix. A hash set of exact spellings keeps repeats out.
 */
#include "text/completer.h"

#include "text/code_document.h"
#include "text/contains.h"
#include "text/syntax.h"

namespace velk::text {

Completer Completer::sql() {
    static const std::shared_ptr<const Words> base = [] {
        Completer c;
        const Syntax syn = sql_syntax();
        for (const WordSet* set : {&syn.keywords, &syn.types, &syn.special})
            for (const std::string& w : *set) c.add(w);
        return std::make_shared<const Words>(Words{std::move(c.words_), std::move(c.lowered_), std::move(c.seen_)});
    }();
    Completer out;
    out.base_ = base;
    return out;
}

bool Completer::contains(std::string_view word) const {
    const std::string w(word);
    return (base_ && base_->seen.contains(w)) || seen_.contains(w);
}

void Completer::add(std::string_view word) {
    if (word.empty()) return;
    std::string w(word);
    if (base_ && base_->seen.contains(w)) return;
    if (!seen_.insert(w).second) return;
    // Lowered before `w` is moved from; both vectors must grow together, since `suggest` pairs
    // them by index.
    lowered_.push_back(to_lower(w));
    words_.push_back(std::move(w));
}

void Completer::add_identifiers(std::string_view sql) {
    for (const Token& t : tokenize(sql, *builtin_syntax(CodeLanguage::Sql)))
        if (t.kind == TokenKind::Function || t.kind == TokenKind::Literal) add(sql.substr(t.begin, t.end - t.begin));
}

// The views point into the stored strings, so a later `add`, which may reallocate `words_`, can
// invalidate them.
std::vector<std::string_view> Completer::suggest(std::string_view prefix, std::size_t limit) const {
    std::vector<std::string_view> out;
    if (prefix.empty() || limit == 0) return out;
    const std::string low = to_lower(prefix);
    const auto scan = [&](const std::vector<std::string>& words, const std::vector<std::string>& lowered) {
        for (std::size_t i = 0; i < words.size() && out.size() < limit; ++i) {
            // Compares exact case: "select" still offers "SELECT", while "SELECT" does not.
            if (words[i] == prefix) continue;
            if (lowered[i].starts_with(low)) out.push_back(words[i]);
        }
    };
    if (base_) scan(base_->words, base_->lowered);
    scan(words_, lowered_);
    return out;
}

}  // namespace velk::text
