#include "text/completer.h"

#include "text/code_document.h"
#include "text/contains.h"
#include "text/syntax.h"

namespace velk::text {

Completer Completer::sql() {
    Completer c;
    const Syntax syn = sql_syntax();
    for (const WordSet* set : {&syn.keywords, &syn.types, &syn.special})
        for (const std::string& w : *set) c.add(w);
    return c;
}

void Completer::add(std::string_view word) {
    if (word.empty()) return;
    std::string w(word);
    if (!seen_.insert(w).second) return;
    lowered_.push_back(to_lower(w));
    words_.push_back(std::move(w));
}

void Completer::add_identifiers(std::string_view sql) {
    for (const Token& t : tokenize(sql, *builtin_syntax(CodeLanguage::Sql)))
        if (t.kind == TokenKind::Function || t.kind == TokenKind::Literal) add(sql.substr(t.begin, t.end - t.begin));
}

std::vector<std::string_view> Completer::suggest(std::string_view prefix, std::size_t limit) const {
    std::vector<std::string_view> out;
    if (prefix.empty() || limit == 0) return out;
    const std::string low = to_lower(prefix);
    for (std::size_t i = 0; i < words_.size() && out.size() < limit; ++i) {
        if (words_[i] == prefix) continue;
        if (lowered_[i].starts_with(low)) out.push_back(words_[i]);
    }
    return out;
}

}  // namespace velk::text
