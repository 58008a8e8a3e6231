#include "app/desktop_theme.h"

#include <gtest/gtest.h>

namespace velk::app {
namespace {

TEST(DesktopTheme, PortalPreferenceFirstThenGtkThenDark) {
    struct Case {
        const char* what;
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

}  // namespace
}  // namespace velk::app
