/*
 * Carries one explain run from the form to the drawn graph. Sending stores a copy of the form
 * beside the pending request; polling then turns the reply into documents, a history entry
 * labelled with that copy, and a graph of the first document. The copy is dropped once a reply has
 * been handled here, whether it was readable or not. Without an agent, neither sending nor polling
 * does anything.
 */
#include "tree/instance/database/plans/request.h"

#include "agent/decode.h"
#include "log/log.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"

#include <utility>

namespace velk::tree::instance::database::plans {

std::vector<HeatMetric> offered_heat_metrics(const ExplainForm& form) {
    using M = HeatMetric;
    std::vector<HeatMetric> out;
    // Appends in call order, so the order of the blocks below is the order offered. With analyze
    // and wal as the only switches on, the result is ActualRows, ActualLoops, WalBytes, WalFpi,
    // WalRecords.
    const auto add = [&](std::initializer_list<HeatMetric> metrics) { out.insert(out.end(), metrics); };
    if (form.costs) add({M::TotalCost, M::StartupCost, M::PlanRows, M::PlanWidth});
    if (form.explain_settings) add({M::RowsRemovedByFilter, M::RowsRemovedByIndexRecheck, M::RowsRemovedByJoinFilter});
    if (form.analyze) {
        add({M::ActualRows, M::ActualLoops});
        if (form.buffers) add({M::IoReadTime});
        if (form.wal) add({M::WalBytes, M::WalFpi, M::WalRecords});
        if (form.timing)
            add({M::ActualStartupTime, M::ActualTotalTime, M::IoWriteTime, M::TempIoReadTime, M::TempIoWriteTime});
    }
    return out;
}

void take_explain_query(PlansState& state, std::string sql) { state.form.sql_query = std::move(sql); }

void send_explain(PlansState& state) {
    if (!state.agent) return;
    const agent::Agent& agent = *state.agent;
    agent.send_explain_analyze(state.connection.host, agent::PresetRequest::explain_analyze(explain_options(state.form)),
                               state.explain_pending);
    // The form can be edited while the reply is on its way, so the history entry takes its
    // switches from this copy.
    state.sent_form = state.form;
}

void clear_plan_graph(PlansState& state) {
    // A fresh view resets everything at once; the two members copied over would otherwise be lost
    // with the old one.
    graph_view::GraphView empty;
    empty.direction = state.plan_graph.direction;
    empty.request_repaint = state.plan_graph.request_repaint;
    state.plan_graph = std::move(empty);
}

namespace {

// Copies `reply.detail` into the pending request as the text to keep showing, so the caller must
// have set it first. `logged` goes to the log only.
void keep_failure(PlansState& state, agent::ViewReply& reply, std::string_view logged, std::string_view target) {
    log::error(target, "{} -> {}", reply.name, logged);
    reply.state = agent::ViewReply::State::DecodeFailed;
    state.explain_pending = agent::PendingRequest{reply.name, reply.detail, {}, 1};
    state.sent_form.reset();
}

}  // namespace

agent::ViewReply poll_explain(PlansState& state, std::string_view target) {
    if (!state.agent || !state.explain_pending) return {};
    agent::Agent& agent = *state.agent;
    std::string output;
    std::vector<Explain> documents;
    agent::ViewReply reply = agent::poll_view_reply(
        state.explain_pending, target, "get_explain", agent.repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            std::string text;
            auto error = agent::decode_body(&agent, agent::OnCode::EndSession, body,
                                            [&](const json::Value& v) -> std::optional<json::Error> {
                                                auto s = agent::output_as_string(v);
                                                if (!s) return s.error();
                                                text = std::move(*s);
                                                return std::nullopt;
                                            });
            if (error) return error;
            auto read = read_explain_documents(text);
            if (!read) return read.error();
            documents = std::move(*read);
            // Handed out last, after every step that can fail, so a failed reading leaves both
            // outer variables empty.
            output = std::move(text);
            return std::nullopt;
        });

    using State = agent::ViewReply::State;
    if (reply.state == State::DecodeFailed) {
        // A refusal's text was unescaped by the decoder; a second pass would
        // turn the server's own escaped quotes into real ones.
        const std::string logged = reply.detail;
        keep_failure(state, reply, logged, target);
    } else if (reply.state == State::Decoded) {
        PlanHistoryEntry entry;
        // Falls back to the current form when no sent copy is held.
        entry.form = state.sent_form.value_or(state.form);
        entry.output = std::move(output);
        state.documents = std::move(documents);
        // Comes before the check for an empty list: an output that reads as zero documents still
        // enters the history, though it is reported as a failure below.
        history_push(state, std::move(entry));
        if (state.documents.empty()) {
            // The graph shows the selected entry's plan, and this one has none.
            clear_plan_graph(state);
            reply.detail = std::string(kNoExplanation);
            keep_failure(state, reply, kNoExplanation, target);
        } else {
            // Only the first document is drawn; any others stay in `state.documents`.
            build_plan_graph(state, state.documents.front());
            state.sent_form.reset();
        }
    }
    return reply;
}

}  // namespace velk::tree::instance::database::plans
