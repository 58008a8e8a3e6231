// What read_desktop_appearance takes from the desktop, from arbitrary bytes:
// the portal's "Read" reply as the bus would hand it over (a serialised
// "(v)", untrusted), and a GTK theme name. Any shape gives a scheme or none,
// and the appearance decides either way.
#include "app/desktop_theme.h"
#include "fuzz_support.h"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace velk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // GLib reads serialised data in place: it gets its own aligned copy.
    void* copy = g_malloc(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(copy, data, size);
    GVariant* reply = g_variant_ref_sink(
        g_variant_new_from_data(G_VARIANT_TYPE("(v)"), copy, size, FALSE, g_free, copy));
    const auto scheme = app::portal_color_scheme_of(reply);
    g_variant_unref(reply);

    app::DesktopAppearance desktop;
    desktop.portal_color_scheme = scheme;
    desktop.gtk_prefer_dark = size % 2 == 0;
    desktop.gtk_theme_name = std::string(fuzz::as_text(data, size));
    const bool dark = app::prefers_dark(desktop);
    if (scheme == 1u) VELK_FUZZ_CHECK(dark);
    if (scheme == 2u) VELK_FUZZ_CHECK(!dark);
    return 0;
}
