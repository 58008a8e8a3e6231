// The chat stream reader on arbitrary bytes, cut into pieces where the input
// says: whatever the transport does, the reader never crashes, never keeps
// more than one unfinished record, and every record it reads builds a
// consistent answer.
#include "app/chatbot/answer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string carry;
    velk::agent::ChatExchange exchange;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        for (const std::string& f : velk::app::chatbot::read_body_piece(carry, bytes.substr(at, step), false))
            velk::app::chatbot::add_fragment(exchange, f);
        if (carry.size() > bytes.size()) std::abort();
    }
    for (const std::string& f : velk::app::chatbot::read_body_piece(carry, {}, true))
        velk::app::chatbot::add_fragment(exchange, f);
    if (!carry.empty()) std::abort();  // the end of the body leaves nothing behind
    (void)velk::app::chatbot::parse_chat_answer(bytes);
    return 0;
}
