/*
 * Turns the state of a view's reply into a request mark, or draws nothing when the reply was
 * decoded or nothing was asked.
 */
#include "ui/view_reply_mark.h"

#include "ui/request_mark.h"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace velk::ui {

void view_reply_mark(const agent::ViewReply& reply, bool same_line) {
    using State = agent::ViewReply::State;
    RequestMark mark = RequestMark::None;
    switch (reply.state) {
        case State::None:
        case State::Decoded: return;
        case State::Pending: mark = RequestMark::Pending; break;
        case State::HttpFailed: mark = RequestMark::HttpFailed; break;
        case State::Failed:
        case State::DecodeFailed: mark = RequestMark::Failed; break;
    }
    // Stays below the early return above: SameLine with no mark after it would pull the caller's
    // next item onto this row.
    if (same_line) ImGui::SameLine();
    if (mark == RequestMark::Pending) {
        request_mark(mark, reply.name, {});
        return;
    }
    const std::optional<std::string_view> body =
        mark == RequestMark::HttpFailed && reply.body ? std::optional<std::string_view>(*reply.body) : std::nullopt;
    request_mark(mark, reply.name, reply.detail, body);
}

}  // namespace velk::ui
