#pragma once
// The completion word list of a SQL editor: starts with the SQL keywords and
// grows with object names and the words of results. Shared by a console (or
// session) and its result entries; GUI thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk::text {

class Completer {
public:
    Completer() = default;
    // A list holding the SQL keyword, type and special words.
    static Completer sql();

    // Adds a word once; empty words and repeats are ignored.
    void add(std::string_view word);
    // Adds, in order, every function name and plain identifier of `sql` as
    // the SQL tokenizer reads it.
    void add_identifiers(std::string_view sql);

    // Up to `limit` words starting with `prefix` (ignoring case), in the
    // order they were added; the prefix itself (same case) is left out.
    std::vector<std::string_view> suggest(std::string_view prefix, std::size_t limit) const;

    bool contains(std::string_view word) const;
    std::size_t size() const { return (base_ ? base_->words.size() : 0) + words_.size(); }

private:
    struct Words {
        std::vector<std::string> words;
        std::vector<std::string> lowered;
        std::unordered_set<std::string> seen;
    };
    // The SQL words every list starts with, made once and shared: a tree of
    // thousands of databases has a console each, and copying the keywords
    // into every one would make loading the databases slow. Words added
    // later are the list's own, after them.
    std::shared_ptr<const Words> base_;
    std::vector<std::string> words_;
    std::vector<std::string> lowered_;
    std::unordered_set<std::string> seen_;
};

}  // namespace velk::text
