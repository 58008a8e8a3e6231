/*
 * Finds out whether the desktop looks dark or light and turns that into one flag.
 * read_desktop_appearance asks the portal over D-Bus first and GTK only if the portal states no
 * preference; prefers_dark then weighs the collected values in the same order. A source that fails
 * leaves its fields absent, which differs from a source that answered without a preference.
 */
#include "app/desktop_theme.h"

#include "log/log.h"
#include "ui/gtk_file_dialog.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace velk::app {
namespace {

constexpr std::string_view kTarget = "velk::app";
// The start waits this long at most for a portal that does not answer.
constexpr int kPortalTimeoutMs = 300;

// Without an address in the environment GIO would fall back to X11
// autolaunch, which starts a bus of its own; only an existing bus is asked.
bool session_bus_known() {
    // A variable that is set but empty counts as missing.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as no bus.
    return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

std::optional<std::uint32_t> read_portal_color_scheme() {
    if (!session_bus_known()) return std::nullopt;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        log::info(kTarget, "desktop theme: no session bus: {}", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, &error);
    // The reply holds its own data, so the connection's reference can go before the reply is read.
    g_object_unref(bus);
    if (!reply) {
        log::info(kTarget, "desktop theme: no portal answer: {}", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    const std::optional<std::uint32_t> scheme = portal_color_scheme_of(reply);
    g_variant_unref(reply);
    return scheme;
}

}  // namespace

std::optional<std::uint32_t> portal_color_scheme_of(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return std::nullopt;
    // "Read" wraps the value in one variant more than its signature says.
    std::optional<std::uint32_t> scheme;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Each step takes a reference to the inner value before it releases the outer one, which may
    // hold the last reference to it. A doubly wrapped uint32 1 goes round once and gives 1.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
    if (value) g_variant_unref(value);
    return scheme;
}

bool prefers_dark(const DesktopAppearance& desktop) {
    // An absent value equals neither number, so absent, 0 and unknown values all go on to the GTK
    // fields.
    if (desktop.portal_color_scheme == 1u) return true;
    if (desktop.portal_color_scheme == 2u) return false;
    // Must come before the name test, which would take a missing name for a light theme.
    if (!desktop.gtk_prefer_dark && !desktop.gtk_theme_name) return true;
    if (desktop.gtk_prefer_dark.value_or(false)) return true;
    const std::string_view name = desktop.gtk_theme_name ? std::string_view(*desktop.gtk_theme_name) : "";
    return name.ends_with("-dark");
}

DesktopAppearance read_desktop_appearance() {
    DesktopAppearance desktop;
    desktop.portal_color_scheme = read_portal_color_scheme();
    if (desktop.portal_color_scheme == 1u || desktop.portal_color_scheme == 2u) return desktop;
    if (!ui::gtk_ready()) return desktop;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return desktop;
    // g_object_get writes a gboolean, which is an int, so a C++ bool would be too small to receive
    // it.
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    desktop.gtk_prefer_dark = prefer_dark != FALSE;
    // A null name becomes an empty string, not an absent one: GTK did answer, so without a dark
    // preference the result is light.
    desktop.gtk_theme_name = theme ? std::string(theme) : std::string();
    g_free(theme);
    return desktop;
}

}  // namespace velk::app
