#pragma once
// The reply of a view's own request, taken the way the instance's views take
// theirs: a transport failure or an HTTP status other than 200 is logged once
// and kept in the request (which stays, so the view can show it until the
// next send); a status-200 reply is handed to the view's decoder and the
// request is dropped. What the view then draws is the returned value.
// GUI thread only.
#include "agent/pending_request.h"
#include "json/value.h"
#include "net/repaint.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velk::agent {

struct ViewReply {
    enum class State : std::uint8_t {
        None,          // nothing held
        Pending,       // waiting; hover `name`
        Failed,        // kept failure; hover `name` + " -> " + `detail`
        HttpFailed,    // taken in this frame: `name`, status text in `detail`, `body` when present
        Decoded,       // taken in this frame and decoded
        DecodeFailed,  // taken in this frame; `detail` is the decoder's error
    };
    State state = State::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};

// Decodes a status-200 text body; the view changes its data only on success.
using BodyDecoder = std::function<std::optional<json::Error>(std::string_view body)>;

// `target` is the log target, `op` the word of the HTTP failure's log record
// ("<name> -> <op> - <status>"). A body that is not valid UTF-8 is a decode
// failure with the standing error text.
ViewReply poll_view_reply(std::optional<PendingRequest>& field, std::string_view target, std::string_view op,
                          const std::optional<net::RepaintContext>& repaint, const BodyDecoder& decode);

// Puts a decoding failure back in the request's place, so that the view's
// "err" mark stays until its next request (for a request sent once, for the
// view's life) and an emptied view never passes for an empty result.
void keep_decode_failure(std::optional<PendingRequest>& field, const ViewReply& reply);

}  // namespace velk::agent
