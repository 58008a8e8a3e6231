#pragma once
// The assistant chat's part of the Agent: its settings, the conversation of
// this run and the stream of the most recent question. Owned by the Agent and
// touched on the GUI thread only; a stream's handler on the network thread
// sees nothing of it but the request's own stop flag and its channel.
#include "agent/bot_settings.h"
#include "net/stream.h"
#include "net/stream_channel.h"
#include "text/highlight.h"
#include "ui/code_view.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::agent {

template <class T>
using SharedCell = std::shared_ptr<T>;

// What the answer view keeps of a segment between frames, rebuilt only when
// the segment's revision moves on.
struct SegmentLayout {
    std::uint64_t revision = ~std::uint64_t{0};
    bool dark = true;
    text::LayoutJob job;                  // text segments
    std::unique_ptr<ui::CodeView> code;   // SQL blocks
};

struct AnswerSegment {
    bool is_code = false;  // an SQL block
    std::string text;
    std::uint64_t revision = 0;  // moves on with every change of `text`
    SegmentLayout layout;
};

struct ChatExchange {
    std::string question;  // empty for the greeting
    std::vector<AnswerSegment> answer;
    std::uint64_t revision = 0;  // moves on with every change of the answer
    // The height it took when last laid out, and at which revision: an
    // exchange scrolled out of view takes its place without being laid out.
    float drawn_height = 0.0f;
    std::uint64_t drawn_revision = ~std::uint64_t{0};
    bool drawn_dark = true;
};

// Handed over by a schema's "feed_schema": the schema's name as shown and
// the raw text of its last object-list reply.
struct FedSchema {
    std::string name;
    std::string text;
};

struct ChatState {
    BotSettings settings;
    std::string input;
    std::vector<ChatExchange> history;  // only grows
    std::optional<FedSchema> fed_schema;
    SharedCell<bool> chatbot_open = std::make_shared<bool>(false);
    // The channel of the most recent request, and that request's own stop
    // flag: a stop or a newer question ends it, and nothing of an older
    // stream can reach a newer answer.
    std::optional<net::StreamReceiver> receiver;
    std::optional<net::StreamStop> stream_stop;
    // The end of the current stream's text that did not make a whole record
    // yet: the transport may cut a record anywhere.
    std::string carry;
    bool carry_read_record = false;  // the current stream gave at least one record
    // Why the last "Load TOML" failed, shown in the settings menu until the next load.
    std::string load_error;
    // Height of the question strip as the operator dragged it; 0: four rows.
    float input_height = 0.0f;

    // No stream is running: the stop strip is hidden.
    bool finished() const { return !stream_stop || stream_stop->stopped(); }
};

}  // namespace velk::agent
