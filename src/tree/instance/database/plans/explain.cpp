/*
 * Reads the agent's EXPLAIN JSON into Explain values and stops at the first error, so a caller
 * gets the whole list or none of it. The text overload parses, checks the nesting and hands the
 * root to the array overload, which runs from_value on each element. from_value goes over a
 * document twice: once for its plan, then through deserialize for the other members. Objects other
 * than the plan go through read_keyed, which holds the rules on unknown and repeated keys.
 */
#include "tree/instance/database/plans/explain.h"

#include "json/reader.h"
#include "tree/instance/database/plans/node_type.h"

#include <bitset>
#include <utility>

namespace velk::tree::instance::database::plans {

namespace {

// Walks an object's members with a key reader: unknown keys skipped, a
// member named twice (in either spelling) refused by its snake name.
template <class Field, std::size_t N, class KeyOf, class NameOf, class Read>
std::optional<json::Error> read_keyed(json::Value value, std::string_view expecting, KeyOf key_of, NameOf name_of,
                                      Read read) {
    simdjson::dom::object object;
    if (value.get_object().get(object)) return json::invalid_type(value, expecting);
    // N must exceed the greatest value of Field, since `seen` is indexed by that value without a
    // range check.
    std::bitset<N> seen;
    for (auto [key, member] : object) {
        const std::optional<Field> field = key_of(key);
        if (!field) continue;
        const auto index = std::size_t(*field);
        if (seen[index]) return json::duplicate_field(name_of(*field));
        // Set before the member is read, so a null also counts as given. Both spellings of a key
        // give one Field and so share one bit.
        seen[index] = true;
        if (auto e = read(*field, member)) return e;
    }
    return std::nullopt;
}

std::optional<json::Error> read_optional_f64(json::Value v, std::optional<double>& out) {
    return json::read_into(v, out);
}
std::optional<json::Error> read_optional_i64(json::Value v, std::optional<std::int64_t>& out) {
    return json::read_into(v, out);
}

std::optional<json::Error> read_settings(json::Value v, ExplainSettings& out) {
    return read_keyed<SettingsField, 2>(v, "struct ExplainSettings", settings_key, settings_field_name,
                                        [&](SettingsField f, json::Value m) {
                                            // Whatever is not TempBuffers lands in work_mem, so a
                                            // third settings field would need its own branch here.
                                            return json::read_into(
                                                m, f == SettingsField::TempBuffers ? out.temp_buffers : out.work_mem);
                                        });
}

std::optional<json::Error> read_buffers(json::Value v, PlanBuffers& out) {
    // Indexed by the value of PlanBuffersField: the order here must be that of the enumerators, or
    // counters land in each other's members without any error.
    std::optional<std::int64_t>* counters[] = {
        &out.shared_hit_blocks,    &out.shared_read_blocks, &out.shared_dirtied_blocks, &out.shared_written_blocks,
        &out.local_hit_blocks,     &out.local_read_blocks,  &out.local_dirtied_blocks,  &out.local_written_blocks,
        &out.temp_read_blocks,     &out.temp_written_blocks,
    };
    return read_keyed<PlanBuffersField, 10>(
        v, "struct PlanBuffers", plan_buffers_key, plan_buffers_field_name,
        [&](PlanBuffersField f, json::Value m) { return read_optional_i64(m, *counters[std::size_t(f)]); });
}

std::optional<json::Error> read_trigger(json::Value v, ExplainTrigger& out) {
    return read_keyed<TriggerField, 4>(v, "struct ExplainTrigger", trigger_key, trigger_field_name,
                                       [&](TriggerField f, json::Value m) -> std::optional<json::Error> {
                                           switch (f) {
                                               case TriggerField::TriggerName: return json::read_into(m, out.trigger_name);
                                               case TriggerField::Relation: return json::read_into(m, out.relation);
                                               case TriggerField::Time: return read_optional_f64(m, out.time);
                                               case TriggerField::Calls: return read_optional_i64(m, out.calls);
                                           }
                                           return std::nullopt;
                                       });
}

std::optional<json::Error> read_triggers(json::Value v, std::vector<ExplainTrigger>& out) {
    simdjson::dom::array array;
    // A null is refused here as no array, unlike a null planning member; an empty array leaves
    // `out` empty.
    if (v.get_array().get(array)) return json::invalid_type(v, "a sequence");
    out.reserve(array.size());
    for (json::Value element : array) {
        // A new trigger for each element, so a member the element lacks stays unset instead of
        // keeping the previous trigger's value.
        ExplainTrigger trigger;
        if (auto e = read_trigger(element, trigger)) return e;
        out.push_back(std::move(trigger));
    }
    return std::nullopt;
}

std::optional<json::Error> read_field(ExplainFields& out, ExplanationField f, json::Value m) {
    switch (f) {
        case ExplanationField::Settings: return read_settings(m, out.settings);
        case ExplanationField::QueryIdentifier: return read_optional_i64(m, out.query_identifier);
        case ExplanationField::ExecutionTime: return read_optional_f64(m, out.execution_time);
        case ExplanationField::PlanningTime: return read_optional_f64(m, out.planning_time);
        case ExplanationField::Planning: {
            // read_buffers would refuse a null as no object, so it is taken out first and leaves
            // `planning` without a value. An empty object does give a PlanBuffers, with its ten
            // counters unset.
            if (m.is_null()) return std::nullopt;
            PlanBuffers buffers;
            if (auto e = read_buffers(m, buffers)) return e;
            out.planning = buffers;
            return std::nullopt;
        }
        case ExplanationField::Triggers: return read_triggers(m, out.triggers);
    }
    return std::nullopt;
}

}  // namespace

json::Result<ExplainFields> Explain::deserialize(json::Value document) {
    ExplainFields out;
    // The plan has no ExplanationField and is left to from_value. The 6 is the number of fields
    // that read_field tells apart.
    auto e = read_keyed<ExplanationField, 6>(document, "struct Explain", explanation_field_key, explanation_field_name,
                                             [&](ExplanationField f, json::Value m) { return read_field(out, f, m); });
    if (e) return std::unexpected(std::move(*e));
    return out;
}

json::Result<Explain> Explain::from_value(json::Value document) {
    simdjson::dom::object object;
    if (document.get_object().get(object)) return std::unexpected(json::invalid_type(document, "struct Explain"));
    // The plan is read first, so an error in it, or its absence, is reported ahead of an error in
    // another member, wherever the two stand in the document.
    std::optional<Plan> plan;
    for (auto [key, member] : object) {
        if (key != "Plan" && key != "plan") continue;
        // Refused before the second plan is read; the two spellings count as one field, so one of
        // each is a duplicate too.
        if (plan) return json::fail("duplicate field `plan`");
        auto read = Plan::from_value(member);
        if (!read) return std::unexpected(std::move(read.error()));
        plan = std::move(*read);
    }
    if (!plan) return std::unexpected(json::missing_field("plan"));
    auto fields = deserialize(document);
    if (!fields) return std::unexpected(std::move(fields.error()));
    Explain out;
    // Assigns just the base part of `out`; the plan was read apart and follows.
    static_cast<ExplainFields&>(out) = std::move(*fields);
    out.plan = std::move(*plan);
    return out;
}

json::Result<std::vector<Explain>> read_explain_documents(json::Value value) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) return std::unexpected(json::invalid_type(value, "a sequence"));
    std::vector<Explain> out;
    out.reserve(array.size());
    // One bad document fails the whole array; an empty array gives an empty list.
    for (json::Value element : array) {
        auto doc = Explain::from_value(element);
        if (!doc) return std::unexpected(std::move(doc.error()));
        out.push_back(std::move(*doc));
    }
    return out;
}

json::Result<std::vector<Explain>> read_explain_documents(std::string_view text) {
    auto doc = json::Document::parse(text);
    // Too deep a text is refused as such, also when it is not valid JSON.
    if (auto e = doc ? check_plan_nesting(*doc) : check_plan_nesting(text)) return std::unexpected(std::move(*e));
    if (!doc) return std::unexpected(std::move(doc.error()));
    // The parsed values refer into `doc`, which therefore has to live until this read returns.
    return read_explain_documents(doc->root());
}

}  // namespace velk::tree::instance::database::plans
