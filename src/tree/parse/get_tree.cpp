/*
 * Takes the tree reply, draws its outcome as a request mark and passes back whether the child rows
 * follow.
 */
#include "tree/parse/get_tree.h"

#include "info_rows/language.h"
#include "tree/parse/load.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::parse {

namespace {

}  // namespace

bool get_tree(Tree& tree) {
    // Comes first, as it may replace the whole tree; what follows reads `load` and not `tree`.
    const TreeLoad load = take_tree_reply(tree);
    using State = TreeLoad::State;
    // DecodeFailed has no mark of its own and ends in the last branch, as Failed.
    const ui::RequestMark mark = load.state == State::Idle      ? ui::RequestMark::None
                                 : load.state == State::Pending ? ui::RequestMark::Pending
                                 : load.state == State::HttpFailed ? ui::RequestMark::HttpFailed
                                                                   : ui::RequestMark::Failed;
    const std::optional<std::string_view> body = load.body ? std::optional<std::string_view>(*load.body) : std::nullopt;
    ui::request_mark(mark, load.name, load.detail, body);
    return load.rows;
}

}  // namespace velk::tree::parse
