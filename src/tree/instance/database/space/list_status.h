#pragma once
// How a space list's own request stands this frame, and the one poll that
// all three lists share: a transport failure or an HTTP status other than
// 200 stays in the request (logged once); a status-200 reply goes to the
// list's decoder and the request is dropped; a reply that does not decode
// is logged twice ("<type>: parse error: <error>", then "<name> -> <error>")
// and stays shown above the old rows until the list is requested again.
// GUI thread only.
#include "agent/pending_request.h"
#include "agent/view_reply.h"
#include "net/repaint.h"
#include "ui/request_mark.h"

#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance::database::space {

// A decode failure of a list, kept until its next request.
struct KeptError {
    std::string name;  // the preset
    std::string text;
};

struct ListStatus {
    ui::RequestMark mark = ui::RequestMark::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;  // HTTP failure, in the frame it came only
    // The request held a kept transport or HTTP failure before this frame.
    bool request_failed = false;
    // A reply decoded in this frame.
    bool decoded = false;
};

struct ListLog {
    std::string_view target;        // the list's own records
    std::string_view parse_target;  // the "<type>: parse error" record
    std::string_view type_name;
    // The word of an HTTP failure's record: "<name> -> <op> - <status>".
    std::string_view op = "get_info";
};

ListStatus poll_list(std::optional<agent::PendingRequest>& request, std::optional<KeptError>& kept,
                     const ListLog& log, const std::optional<net::RepaintContext>& repaint,
                     const agent::BodyDecoder& decode);

}  // namespace velk::tree::instance::database::space
