#pragma once
// Reading a streamed chat answer: the "data:" records of the body and the
// fence rules that set SQL blocks apart from text. Plain model code; GUI
// thread (the window reads the pieces it takes from the channel).
#include "agent/chat_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::app::chatbot {

// One streamed record: the "content" of every choice's "delta", in order.
struct ChatAnswer {
    std::vector<std::string> fragments;
};

// One record as one JSON value with nothing after it (also as a one-element
// array); nothing when it is not a readable ChatAnswer.
std::optional<ChatAnswer> parse_chat_answer(std::string_view text);

// Splits the stream into records at "data:". A record that the transport
// cut is kept in `carry` and completed by the next piece; only the unfinished
// record is carried, so a long answer is never scanned twice. Returns the
// fragments of the records completed by this piece, in order. An empty piece
// ends the body: whatever is carried is read one last time.
std::vector<std::string> read_body_piece(std::string& carry, std::string_view piece, bool end_of_body,
                                         bool* read_record = nullptr);

// Adds one fragment to an answer by the fence rules (a fence is three
// backquotes; "```sql" opens an SQL block).
void add_fragment(agent::ChatExchange& exchange, std::string_view fragment);

// Appends a text segment holding `text` (a status text, a failure).
void add_text_segment(agent::ChatExchange& exchange, std::string text);

}  // namespace velk::app::chatbot
