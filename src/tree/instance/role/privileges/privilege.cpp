/*
 * Carries a "role-privs" query from request to drawable rows. request_role_privs fills the pending
 * slot, poll_privileges empties it, and a body that decodes goes to take_rows, which resolves the
 * role OIDs to names and prepares lower-cased copies. kept_rows then wraps the state in a
 * short-lived PrivilegeRows, through which the shared filter cache tests each row. `list` and
 * `lowered` run parallel by row index, and the seven columns keep one order wherever they appear.
 */
#include "tree/instance/role/privileges/privilege.h"

#include "agent/decode.h"
#include "json/lenient.h"
#include "json/reader.h"
#include "json/writer.h"
#include "log/log.h"
#include "text/contains.h"

#include <unordered_map>

namespace velk::tree::instance::role::privileges {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::role::privileges";

// The rows through the lowered texts, with the PUBLIC switch as one more
// filter cell, so the shared cache finds the rows again when it flips.
class PrivilegeRows final : public info_rows::FilterTableSource {
public:
    // The needles are lowered once here, so row_matches needs only a plain find per column. They
    // are a snapshot: an edit through filter_box or clear_filters changes `p_.filters` but not
    // this object, and takes effect with the next one built.
    explicit PrivilegeRows(RolePrivileges& p) : p_(p) {
        std::size_t c = 0;
        for (const info_rows::Cell& cell : p.filters.columns()) needles_[c++] = text::to_lower(cell.text);
    }
    std::size_t row_count() const override { return p_.list.size(); }
    std::size_t column_count() const override { return kColumns; }
    std::string_view column_key(std::size_t column) const override { return p_.filters.columns()[column].key; }
    // Gives one cell more than column_count(). With "Pub" typed for the schema and the switch on,
    // the second cell is "pub" and the eighth is "public".
    void filter_cells(std::vector<std::string>& out) const override {
        out.assign(needles_.begin(), needles_.end());
        out.emplace_back(p_.show_public ? "public" : "");
    }
    std::string* filter_box(std::size_t column) override { return p_.filters.texts()[column]; }
    bool any_filter_set() const override { return !filters_empty(p_.filters); }
    void clear_filters() override { p_.filters = Privilege{}; }
    bool row_matches(std::size_t row) const override {
        // Tests the OID, not the displayed name, so no filter text can bring a PUBLIC row back
        // while the switch is off.
        if (!p_.show_public && p_.list[row].grantee == 0) return false;
        const auto& lowered = p_.lowered[row];
        for (std::size_t c = 0; c < kColumns; ++c)
            if (!needles_[c].empty() && lowered[c].find(needles_[c]) == std::string::npos) return false;
        return true;
    }
    void row_cells(std::size_t row, std::vector<std::string>& out) const override {
        out.clear();
        // columns() returns its cells by value, so moving the texts out leaves the stored row
        // intact.
        for (info_rows::Cell& c : p_.list[row].columns()) out.push_back(std::move(c.text));
    }
    const void* rows_address() const override { return p_.list.data(); }

private:
    RolePrivileges& p_;
    std::array<std::string, kColumns> needles_;
};

}  // namespace

// take_rows fills low[0] to low[6] by hand in this order, and texts() repeats it. A column moved
// here must move in both, or a filter would search another column's text.
std::array<info_rows::Cell, kColumns> Privilege::columns() const {
    return {{{grantee_name, "grantee"},
             {schema, "schema"},
             {obj_type, "obj_type"},
             {obj_name, "obj_name"},
             {owner_name, "owner"},
             {privs, "privileges"},
             {grantor_name, "grantor"}}};
}

std::array<std::string*, kColumns> Privilege::texts() {
    return {&grantee_name, &schema, &obj_type, &obj_name, &owner_name, &privs, &grantor_name};
}

// Leaves the three name texts empty; take_rows fills them, because naming an OID needs the role's
// maps.
json::Result<Privilege> read_privilege(const json::Value& value) {
    Privilege out;
    if (auto e = json::read_record(value, {"struct Privilege with 7 elements", true}, json::field("grantee", out.grantee),
                                   json::lenient_field("schema", out.schema),
                                   json::lenient_field("obj_type", out.obj_type),
                                   json::lenient_field("obj_name", out.obj_name), json::field("owner", out.owner),
                                   json::lenient_field("privs", out.privs), json::field("grantor", out.grantor)))
        return std::unexpected(*e);
    return out;
}

json::Result<std::vector<Privilege>> decode_role_privs(std::string_view body) {
    std::vector<Privilege> rows;
    auto error = agent::decode_body(nullptr, agent::OnCode::OutputExact, body,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        simdjson::dom::array array;
                                        // simdjson returns an error code here, so a true result
                                        // means "output" is not an array.
                                        if (output.get_array().get(array))
                                            return json::invalid_type(output, "a sequence");
                                        rows.reserve(array.size());
                                        for (json::Value row : array) {
                                            auto read = read_privilege(row);
                                            if (!read) return read.error();
                                            rows.push_back(std::move(*read));
                                        }
                                        return std::nullopt;
                                    });
    // Rows read before the failing one are dropped with the local vector; the caller gets either
    // the full list or the error.
    if (error) return std::unexpected(std::move(*error));
    return rows;
}

// Compares the displayed texts directly, without `lowered` and without regard to the PUBLIC
// switch, unlike PrivilegeRows::row_matches.
bool privileges_row_matches(const Privilege& row, const Privilege& filter) {
    const auto texts = row.columns();
    const auto needles = filter.columns();
    for (std::size_t c = 0; c < kColumns; ++c)
        if (!text::contains_ignore_case(texts[c].text, needles[c].text)) return false;
    return true;
}

// Looks at the seven texts alone: the OIDs in the filter record and the PUBLIC switch do not count
// as filters.
bool filters_empty(const Privilege& filter) {
    for (const info_rows::Cell& cell : filter.columns())
        if (!cell.text.empty()) return false;
    return true;
}

void request_role_privs(RolePrivileges& p) {
    const agent::AgentHandle agent = p.agent;
    if (!agent) return;  // not bound to an instance yet: nowhere to send
    const net::AddressCell addr = p.addr;
    const agent::ConnStr block = agent::ConnStr::from_address(addr, p.dbname);
    json::Writer params;
    // For role "app" without recursion this gives {"rolename":"app","recursive":false}. The
    // database is not among the parameters; it travels in the connection block.
    params.begin_object().member("rolename", p.rolename).key("recursive").boolean(p.recursive).end_object();
    // A successful poll does not clear `error`, so it has to go here. Otherwise the old failure
    // would be reported again as soon as the new reply had left the pending slot.
    p.error.reset();
    agent->send_preset_params(addr->host, std::string(kRolePrivs), block, params.text(), p.promise_privileges);
}

void take_rows(RolePrivileges& p, std::vector<Privilege> rows) {
    const OwnRole own{p.role_name, p.role_oid};
    std::vector<std::array<std::string, kColumns>> lowered;
    lowered.reserve(rows.size());
    // Schemas, kinds, privileges and role names repeat across a reply:
    // each distinct text is lower-cased once.
    std::unordered_map<std::string, std::string> seen;
    // The returned reference points into the map, where it stays valid when later inserts rehash.
    // Each assignment below copies from it.
    const auto lower = [&seen](const std::string& text) -> const std::string& {
        auto [at, fresh] = seen.try_emplace(text);
        if (fresh) at->second = text::to_lower(text);
        return at->second;
    };
    // The names must be set before the lowering, which reads them. `p.list` is not touched until
    // the loop is done, so kept_rows can pass the list's own rows in.
    for (Privilege& row : rows) {
        row.grantee_name = role_oid_text(row.grantee, own, p.all_users_and_roles);
        row.grantor_name = role_oid_text(row.grantor, own, p.all_users_and_roles);
        row.owner_name = role_oid_text(row.owner, own, p.all_users_and_roles);
        auto& low = lowered.emplace_back();
        low[0] = lower(row.grantee_name);
        low[1] = lower(row.schema);
        low[2] = lower(row.obj_type);
        low[3] = text::to_lower(row.obj_name);  // mostly distinct
        low[4] = lower(row.owner_name);
        low[5] = lower(row.privs);
        low[6] = lower(row.grantor_name);
    }
    p.list = std::move(rows);
    p.lowered = std::move(lowered);
    // Needed even if address and row count look unchanged: when kept_rows passes the list back in,
    // the same storage returns with newly made names and lowered texts.
    p.kept_rows.invalidate();
}

agent::ViewReply poll_privileges(RolePrivileges& p) {
    using State = agent::ViewReply::State;
    // Repeats the kept failure while nothing is pending. It is reported as Failed, not
    // DecodeFailed, so the error is logged once and not on each poll.
    if (!p.promise_privileges && p.error) {
        agent::ViewReply kept;
        kept.state = State::Failed;
        kept.name = std::string(kRolePrivs);
        kept.detail = *p.error;
        return kept;
    }
    std::optional<std::vector<Privilege>> rows;
    agent::ViewReply reply = agent::poll_view_reply(
        p.promise_privileges, kTarget, "get_info", p.agent ? p.agent->repaint_ctx : std::nullopt,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto decoded = decode_role_privs(body);
            if (!decoded) return std::move(decoded.error());
            // Set only after a full decode, so a bad body never reaches take_rows and the earlier
            // rows stay in `p.list`.
            rows = std::move(*decoded);
            return std::nullopt;
        });
    if (reply.state == State::Decoded && rows) {
        take_rows(p, std::move(*rows));
    } else if (reply.state == State::DecodeFailed) {
        log::error(kTarget, "Role parse error: {}", reply.detail);
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        // Unescaped once already, in the envelope.
        p.error = reply.detail;
    }
    return reply;
}

// The span refers to the cache's own storage, so use it before the next refresh or take_rows. The
// check below compares lengths only: new rows of an equal count must come in through take_rows to
// get fresh lowered texts.
std::span<const std::uint32_t> kept_rows(RolePrivileges& p) {
    // A list filled before the lowered texts existed (a test, a restore)
    // gets them here, once.
    if (p.lowered.size() != p.list.size()) take_rows(p, std::move(p.list));
    PrivilegeRows source(p);
    p.kept_rows.refresh(source);
    return p.kept_rows.kept();
}

}  // namespace velk::tree::instance::role::privileges
