#include "tree/boxed.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree {
namespace {

using Plain = std::optional<std::string>;
using Boxed = BoxedOptional<std::string>;

// The same step applied to a plain optional and to a boxed one; the boxed
// one is written the way node code writes its request fields.
struct Step {
    const char* name;
    std::function<void(Plain&)> plain;
    std::function<void(Boxed&)> boxed;
};

TEST(BoxedOptional, EveryStepLeavesWhatAPlainOptionalHolds) {
    const std::vector<Step> steps = {
        {"reset while empty", [](Plain& o) { o.reset(); }, [](Boxed& b) { b.reset(); }},
        {"nullopt while empty", [](Plain& o) { o = std::nullopt; }, [](Boxed& b) { b = std::nullopt; }},
        {"empty optional while empty", [](Plain& o) { o = Plain(); }, [](Boxed& b) { b = Plain(); }},
        {"value", [](Plain& o) { o = std::string("db-list"); }, [](Boxed& b) { b = std::string("db-list"); }},
        {"value over value", [](Plain& o) { o = std::string("role-list"); },
         [](Boxed& b) { b = std::string("role-list"); }},
        {"member write", [](Plain& o) { *o += "!"; }, [](Boxed& b) { *b += "!"; }},
        {"reset", [](Plain& o) { o.reset(); }, [](Boxed& b) { b.reset(); }},
        {"emplace", [](Plain& o) { o.emplace(3, 'x'); }, [](Boxed& b) { b.emplace(3, 'x'); }},
        {"empty optional over value", [](Plain& o) { o = Plain(); }, [](Boxed& b) { b = Plain(); }},
        {"full optional", [](Plain& o) { o = Plain("kvb-status"); }, [](Boxed& b) { b = Plain("kvb-status"); }},
        {"nullopt", [](Plain& o) { o = std::nullopt; }, [](Boxed& b) { b = std::nullopt; }},
        {"filled through the optional it stands for",
         [](Plain& o) { o.emplace("inst-space"); },
         [](Boxed& b) { static_cast<Plain&>(b).emplace("inst-space"); }},
        {"emptied through the optional it stands for", [](Plain& o) { o.reset(); },
         [](Boxed& b) { static_cast<Plain&>(b).reset(); }},
        {"moved from a full one", [](Plain& o) { o = Plain("moved"); },
         [](Boxed& b) {
             Boxed other;
             other = std::string("moved");
             b = std::move(other);
         }},
        {"moved from an empty one", [](Plain& o) { o.reset(); },
         [](Boxed& b) {
             Boxed other;
             b = std::move(other);
         }},
    };
    Plain plain;
    Boxed boxed;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.plain(plain);
        step.boxed(boxed);
        const Boxed& view = boxed;
        const Plain& as_optional = view;
        ASSERT_EQ(bool(boxed), plain.has_value());
        EXPECT_EQ(boxed.has_value(), plain.has_value());
        EXPECT_EQ(boxed == std::nullopt, !plain.has_value());
        EXPECT_EQ(as_optional, plain);
        if (plain) {
            EXPECT_EQ(*view, *plain);
            EXPECT_EQ(view->size(), plain->size());
        }
    }
}

// A poller holds the optional it was handed while it resets or replaces the
// field: the holder must stay where it is.
TEST(BoxedOptional, AnOptionalTakenFromItStaysTheFieldThroughResetsAndReplacements) {
    Boxed boxed;
    Plain& held = boxed;
    const std::vector<std::function<void()>> changes = {
        [&] { boxed = std::string("first"); },
        [&] { boxed.reset(); },
        [&] { boxed.emplace("second"); },
        [&] { boxed = std::nullopt; },
        [&] {
            Boxed other;
            other = std::string("third");
            boxed = std::move(other);
        },
        [&] { boxed = Plain(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        // Takes the memory of a holder freed by the change, so that a new
        // holder cannot land at the old address and pass for it.
        const auto decoy = std::make_unique<Plain>();
        EXPECT_EQ(&static_cast<Plain&>(boxed), &held);
        EXPECT_EQ(held.has_value(), boxed.has_value());
        if (held) {
            EXPECT_EQ(&*held, &*boxed);
        }
    }
}

struct Texts {
    std::string a;
    std::string b;
};

TEST(BoxedValue, ReadsAsTheDefaultUntilWrittenThenKeepsWhatWasWritten) {
    BoxedValue<Texts> value;
    const BoxedValue<Texts>& view = value;
    EXPECT_EQ(view->a, "");
    EXPECT_FALSE(value.is_made());  // reading made nothing
    value->a = "oid";
    (*value).b = "name";
    EXPECT_TRUE(value.is_made());
    EXPECT_EQ(view->a, "oid");
    EXPECT_EQ(view->b, "name");
    BoxedValue<Texts> moved = std::move(value);
    EXPECT_EQ(moved->a, "oid");
    BoxedValue<Texts> other;
    EXPECT_EQ(std::as_const(other)->b, "");  // the shared default was not written
}

}  // namespace
}  // namespace velk::tree
