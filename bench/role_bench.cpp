// A "role-privs" reply of 20,000 rows decoded and named, the privileges
// table filtered by two columns, and a "Users" group of 5,000 roles, as
// headless frames.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/privileges/panel.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace velk;
namespace role = tree::instance::role;
namespace privileges = role::privileges;

// A server instance filled with generated roles through the normal reply path, without a
// connection. Members are initialised in the order they are declared, so the agent has to come
// first: both the instance's header and the tree are built from it.
struct Instance {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<tree::instance::Instance> inst = std::make_shared<tree::instance::Instance>(
        tree::NodeHeader({7, 0, 7, tree::NodeType::Instance}, "i", "", net::make_address(), agent),
        tree::instance::InstanceInfo{}, tree::NodeWeak(), tree::NodeWeak());
    tree::Tree tree{agent};

    // Role i gets oid 10000 + i and is a member of the next one, the last pointing back to the
    // first: with 5,000 roles, 14999 is a member of 10000. All of them can log in.
    explicit Instance(int roles) {
        std::string r = "[";
        for (int i = 0; i < roles; ++i)
            r += fmt::format(R"({}{{"oid":{},"rolname":"роль_{}","comment":"role number {}","rolcanlogin":true,"memberof":[{}]}})",
                             i ? "," : "", 10000 + i, i, i, 10000 + (i + 1) % roles);
        // The request is stored as already answered, so the poll below finds the reply waiting and
        // applies the roles at once.
        inst->role_request = tree::testing::answered("role-list", tree::testing::http_reply(200, tree::testing::envelope(r + "]")));
        inst->poll_tree();
    }
    // Needs at least one user role, since it dereferences the start of the map.
    role::Role& first() { return *inst->role_maps->users.begin()->second; }
};

// Makes the reply text for the given number of rows. Row 8 has grantee, owner and grantor 10008
// and "SELECT". Row 7 has grantee 0, which PostgreSQL uses for PUBLIC, and "USAGE". Grantees stay
// within 10000 to 14999, so an instance of 5,000 roles has a role for each nonzero id however many
// rows are asked for.
std::string privs_body(int rows, bool cyrillic = true) {
    std::string out = R"({"result_code":0,"output":[)";
    static constexpr const char* kPrivs[] = {"SELECT", "SELECT, INSERT, UPDATE", "CONNECT, TEMPORARY", "USAGE"};
    for (int i = 0; i < rows; ++i)
        out += fmt::format(R"({}{{"grantee":{},"schema":"{}_{}","obj_type":"table","obj_name":"{}_{}","owner":{},"privs":"{}","grantor":{}}})",
                           i ? "," : "", i % 7 == 0 ? 0 : 10000 + i % 5000, cyrillic ? "схема" : "schema", i % 40,
                           cyrillic ? "Таблица" : "Table", i, 10000 + i % 300, kPrivs[i % 4], 10000 + i % 11);
    return out + "]}";
}

void BM_RolePrivsDecodeAndName20k(benchmark::State& state) {
    // The oids in the rows point at these roles, so there are names to be found for them.
    Instance i(5000);
    privileges::RolePrivileges& p = i.first().role_privileges;
    // Cyrillic schema and object names (1) or ASCII ones (0).
    const std::string body = privs_body(20000, state.range(0) != 0);
    for (auto _ : state) {
        // The body is decoded again in each pass because the rows are moved into the privileges
        // afterwards; both steps are timed.
        auto rows = privileges::decode_role_privs(body);
        if (!rows) state.SkipWithError("reply did not read");
        privileges::take_rows(p, std::move(*rows));
        benchmark::DoNotOptimize(p.list.data());
    }
}
BENCHMARK(BM_RolePrivsDecodeAndName20k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Shared by the benchmarks that time one size: draws three frames to settle the page, then times
// single ones. The draw function refers to the caller's data, which stays alive because this
// returns after the last frame.
template <class Draw>
void frames(benchmark::State& state, Draw draw) {
    test::GuiHarness gui;
    auto frame = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        draw();
    };
    gui.frames(3, frame);
    for (auto _ : state) gui.frame(frame);
}

void BM_PrivilegesTableTwoFiltersFrame(benchmark::State& state) {
    Instance i(5000);
    role::Role& r = i.first();
    privileges::RolePrivileges& p = r.role_privileges;
    auto rows = privileges::decode_role_privs(privs_body(20000));
    privileges::take_rows(p, std::move(*rows));
    p.show_public = true;
    p.filters.privs = "select";
    // Both filters are lower case while the data has "SELECT" and a capital "Т", so a match has to
    // ignore case, for Cyrillic as well. Ignoring case, 11,111 of the 20,000 names contain this
    // text: row 1, rows 10 to 19, 100 to 199, 1000 to 1999 and 10000 to 19999.
    p.filters.obj_name = "таблица_1";
    frames(state, [&] {
        privileges::show_privileges(p, role::OwnRole{r.name(), r.oid()}, i.tree, r.all_users_and_roles,
                                    info_rows::english());
    });
}
BENCHMARK(BM_PrivilegesTableTwoFiltersFrame)->Unit(benchmark::kMicrosecond);

void BM_UsersGroup5kFrame(benchmark::State& state) {
    Instance i(5000);
    std::shared_ptr<tree::Node> users;
    for (const tree::NodeRef& c : i.inst->children())
        if (c->id().ty == tree::NodeType::User) users = c;
    if (!users || users->children().size() != 5000) state.SkipWithError("roles did not apply");
    // As the console lays out a page: the header's strip fills its own area,
    // so the table is drawn below it rather than clipped away.
    frames(state, [&] { users->show_panel(i.tree, info_rows::english()); });
}
BENCHMARK(BM_UsersGroup5kFrame)->Unit(benchmark::kMicrosecond);

// One size of a two-size frame benchmark: its own context, settled first.
struct Sized {
    test::GuiHarness gui;
    std::function<void()> frame;
    // Stores the draw function inside a window of fixed size and draws three frames with it. It
    // must be called before run(), which would otherwise call an empty function and throw.
    void settle(std::function<void()> draw) {
        frame = [draw = std::move(draw)] {
            ImGui::SetNextWindowSize({1200, 800});
            ui::Window w("##center");
            draw();
        };
        gui.frames(3, frame);
    }
    void run() { gui.frame(frame); }
};

// The privileges table with two filters over 20,000 and 200,000 rows.
void BM_PrivilegesTableTwoFiltersFrameTwoSizes(benchmark::State& state) {
    // Each size its own instance of 5,000 roles, so both lists are held at once.
    Instance small(5000), large(5000);
    Instance* insts[2] = {&small, &large};
    Sized sizes[2];
    // The first pass prepares 20,000 rows and the second 200,000, with the same filters, so the
    // row count is the one difference between the two.
    for (int k = 0; k < 2; ++k) {
        Instance& i = *insts[k];
        role::Role& r = i.first();
        privileges::RolePrivileges& p = r.role_privileges;
        auto rows = privileges::decode_role_privs(privs_body(k ? 200000 : 20000));
        privileges::take_rows(p, std::move(*rows));
        p.show_public = true;
        p.filters.privs = "select";
        p.filters.obj_name = "таблица_1";
        // p, r and i are themselves references, so the captures bind to the objects inside the two
        // instances and stay valid after this pass of the loop ends.
        sizes[k].settle([&p, &r, &i] {
            privileges::show_privileges(p, role::OwnRole{r.name(), r.oid()}, i.tree, r.all_users_and_roles,
                                        info_rows::english());
        });
    }
    velk::bench::time_two_sizes(state, [&] { sizes[0].run(); }, [&] { sizes[1].run(); });
}
BENCHMARK(BM_PrivilegesTableTwoFiltersFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// The "Users" group of 5,000 and of 50,000 roles.
void BM_UsersGroupFrameTwoSizes(benchmark::State& state) {
    Instance small(5000), large(50000);
    Sized sizes[2];
    Instance* insts[2] = {&small, &large};
    for (int k = 0; k < 2; ++k) {
        Instance& i = *insts[k];
        std::shared_ptr<tree::Node> users;
        for (const tree::NodeRef& c : i.inst->children())
            if (c->id().ty == tree::NodeType::User) users = c;
        // Each generated role must have become a child of the group, or the times would belong to
        // a smaller table. The return is needed because SkipWithError does not leave the function,
        // and the code below draws through this pointer.
        if (!users || users->children().size() != (k ? 50000u : 5000u)) {
            state.SkipWithError("roles did not apply");
            return;
        }
        // The group is captured by value, so the stored function shares ownership of the node
        // after the local pointer is gone.
        sizes[k].settle([users, &i] { users->show_panel(i.tree, info_rows::english()); });
    }
    velk::bench::time_two_sizes(state, [&] { sizes[0].run(); }, [&] { sizes[1].run(); });
    // What the frames drew, the same at both sizes.
    state.counters["vertices_large"] = ImGui::GetIO().MetricsRenderVertices;
}
BENCHMARK(BM_UsersGroupFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace
