#pragma once
// Whether the console starts dark or light: it follows the desktop's
// appearance as far as the desktop tells it. The decision is plain data in,
// one flag out; reading the desktop is kept apart so that it can be tested
// without one.
#include <cstdint>
#include <optional>
#include <string>

// GLib's own declaration, so callers need no GLib header.
typedef struct _GVariant GVariant;  // NOLINT(modernize-use-using)

namespace velk::app {

struct DesktopAppearance {
    // The desktop portal's "color-scheme" of "org.freedesktop.appearance":
    // 0 no preference, 1 prefers dark, 2 prefers light. Absent when no
    // portal answered.
    std::optional<std::uint32_t> portal_color_scheme;
    // GTK's settings, present only when GTK could be initialised.
    std::optional<bool> gtk_prefer_dark;
    std::optional<std::string> gtk_theme_name;
};

// A portal preference decides; without one GTK decides (dark when it prefers
// dark or its theme's name ends "-dark", light otherwise); with neither the
// console is dark.
bool prefers_dark(const DesktopAppearance& desktop);

// The "color-scheme" a portal's "Read" reply carries: the reply's "(v)"
// unwrapped through any further variants to a uint32; absent for any other
// shape. Takes nothing from `reply`.
std::optional<std::uint32_t> portal_color_scheme_of(GVariant* reply);

// Asks the portal over the session bus (bounded by a short timeout, never
// starting a bus or a portal), and GTK only when the portal has no preference.
DesktopAppearance read_desktop_appearance();

}  // namespace velk::app
