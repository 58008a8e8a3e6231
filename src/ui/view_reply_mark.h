#pragma once
// The request mark of a view's own request, from what its poll made of the
// reply this frame. GUI thread only.
#include "agent/view_reply.h"

namespace velk::ui {

// Nothing once the reply was decoded or when nothing was asked; otherwise the
// mark, after the row's other items unless `same_line` is false.
void view_reply_mark(const agent::ViewReply& reply, bool same_line = true);

}  // namespace velk::ui
