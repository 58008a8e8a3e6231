/*
 * Moves the tree request on by one step a call and reports what to draw. While a request exists,
 * its recorded error or its reply decides the result. Once a status-200 reply is decoded the
 * request is dropped, and either a new tree is built or the error goes to `tree_error`, which
 * later calls report.
 */
#include "tree/parse/load.h"

#include "agent/decode.h"
#include "text/unescape.h"
#include "log/log.h"
#include "net/reply.h"
#include "tree/parse/build.h"

namespace velk::tree::parse {

namespace {

constexpr std::string_view kTarget = "velk::tree";

// `detail` is kept as a view, so callers pass text held by the request or the tree, not a
// temporary.
TreeLoad failed(TreeLoad::State state, std::string_view detail, bool rows) {
    TreeLoad out;
    out.state = state;
    out.name = kTreePreset;
    out.detail = detail;
    out.rows = rows;
    return out;
}

}  // namespace

TreeLoad take_tree_reply(Tree& tree) {
    if (!tree.tree_request) {
        if (tree.tree_error) return failed(TreeLoad::State::DecodeFailed, *tree.tree_error, true);
        return {};
    }
    agent::PendingRequest& request = *tree.tree_request;
    if (request.error) return failed(TreeLoad::State::Failed, *request.error, false);

    const net::Reply* reply = request.poll();
    if (!reply) {
        TreeLoad out;
        out.state = TreeLoad::State::Pending;
        out.name = kTreePreset;
        return out;
    }
    if (!reply->has_value()) {
        const std::string& error = reply->error();
        log::error(kTarget, "{} -> {}", kTreePreset, error);
        request.error = text::unescape_output(error);
        // This frame shows the text as received; later frames the kept one.
        return failed(TreeLoad::State::Failed, error, true);
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(kTarget, "{} -> get_tree - {}", kTreePreset, http.response.status);
        request.error = text::unescape_output(http.response.status_text);
        TreeLoad out = failed(TreeLoad::State::HttpFailed, *request.error, true);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        return out;
    }

    const agent::AgentHandle agent = tree.agent;
    // A reply without text counts as not UTF-8 and takes the decode failure path.
    json::Result<std::vector<ParsedElement>> rows =
        http.text ? decode_tree_body(*agent, *http.text) : json::fail(std::string(agent::kNotUtf8));
    // Dropped only after decoding, since the reply was polled through it; `request` must not be
    // used from here on.
    tree.tree_request.reset();
    if (agent->repaint_ctx) agent->repaint_ctx->request_repaint();
    if (rows) {
        build_tree(tree, std::move(*rows));
        // The default result is Idle with `rows` true, so the new tree's rows follow in this same
        // frame.
        return {};
    }
    // A reply that does not read keeps the tree it would have replaced.
    const std::string& error = rows.error().text;
    log::error("velk::agent", "{}: parse error: {}", kRowsTypeName, error);
    log::error(kTarget, "{} -> {}", kTreePreset, error);
    tree.tree_error = text::unescape_output(error);
    return failed(TreeLoad::State::DecodeFailed, *tree.tree_error, true);
}

}  // namespace velk::tree::parse
