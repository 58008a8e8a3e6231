/*
 * Checks how a desktop's light or dark preference is decided, using tables of hand-built inputs so
 * that no portal or GTK session is asked. One test ranks the portal's value above GTK's; the other
 * extracts that value from GVariant replies built in memory. The tests share no state.
 */
#include "app/desktop_theme.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace velk::app {
namespace {

// A portal value of 1 or 2 decides alone; with 0, 7 or none, either GTK's flag or a theme name
// ending in "-dark" gives dark.
TEST(DesktopTheme, PortalPreferenceFirstThenGtkThenDark) {
    struct Case {
        const char* what;
        // An absent field differs from an empty one: {0u, nullopt, nullopt} falls to the dark
        // default, while an empty theme name still counts as GTK answering, so it gives light.
        DesktopAppearance desktop;
        bool dark;
    };
    const Case cases[] = {
        {"nothing answered", {}, true},
        {"portal prefers dark over a light GTK", {1u, false, "Adwaita"}, true},
        {"portal prefers light over a dark GTK", {2u, true, "Adwaita-dark"}, false},
        {"portal without preference: GTK light", {0u, false, "Adwaita"}, false},
        {"portal without preference: GTK prefers dark", {0u, true, "Adwaita"}, true},
        {"portal without preference and no GTK", {0u, std::nullopt, std::nullopt}, true},
        {"an unknown portal value leaves it to GTK", {7u, false, "Breeze"}, false},
        {"no portal: theme name ending -dark", {std::nullopt, false, "Yaru-dark"}, true},
        {"no portal: -dark only counts at the end", {std::nullopt, false, "dark-Yaru"}, false},
        {"no portal: the ending is case-sensitive", {std::nullopt, false, "Yaru-Dark"}, false},
        {"no portal: GTK light", {std::nullopt, false, "Adwaita"}, false},
        {"no portal: GTK with an empty theme name", {std::nullopt, false, ""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(prefers_dark(c.desktop), c.dark) << c.what;
}

// The portal's reply wraps the scheme in one variant more than its
// signature says; any other shape, or no reply, gives no scheme.
TEST(DesktopTheme, PortalReplyGivesItsSchemeThroughAnyVariantsOrNone) {
    struct Case {
        const char* what;
        GVariant* reply;  // floating; sunk below
        std::optional<std::uint32_t> scheme;
    };
    // The "(v)" format adds a variant of its own, so the first row holds 1 inside two variants and
    // the second holds 2 inside one. The type matters too: a signed 1 gives no scheme.
    const Case cases[] = {
        {"as portals send it", g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))), 1u},
        {"without the extra variant", g_variant_new("(v)", g_variant_new_uint32(2)), 2u},
        {"three variants deep", g_variant_new("(v)", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(0)))), 0u},
        {"a string, not a number", g_variant_new("(v)", g_variant_new_string("dark")), std::nullopt},
        {"a signed number", g_variant_new("(v)", g_variant_new_int32(1)), std::nullopt},
        {"not a (v) at all", g_variant_new("(u)", 1u), std::nullopt},
    };
    for (const Case& c : cases) {
        // Sinking turns the floating reference into one the loop owns, so the unref below frees
        // the reply and the values nested in it.
        GVariant* reply = g_variant_ref_sink(c.reply);
        EXPECT_EQ(portal_color_scheme_of(reply), c.scheme) << c.what;
        g_variant_unref(reply);
    }
    EXPECT_EQ(portal_color_scheme_of(nullptr), std::nullopt);
}

}  // namespace
}  // namespace velk::app
