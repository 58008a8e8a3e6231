// Build-time tool: draws the installed icon at one of the square sizes a
// desktop theme asks for. The source picture need not be square: it is
// centred on a transparent square of its longer side first, so it is scaled
// without being stretched.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velk_icon INPUT SIZE OUTPUT\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0) {
        std::fprintf(stderr, "velk_icon: bad size %s\n", argv[2]);
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &w, &h, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "velk_icon: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    const int side = std::max(w, h);
    std::vector<unsigned char> square(static_cast<std::size_t>(side) * side * 4, 0);
    const int left = (side - w) / 2, top = (side - h) / 2;
    for (int y = 0; y < h; ++y) {
        std::memcpy(&square[((static_cast<std::size_t>(top + y) * side) + left) * 4],
                    &pixels[static_cast<std::size_t>(y) * w * 4], static_cast<std::size_t>(w) * 4);
    }
    stbi_image_free(pixels);

    std::vector<unsigned char> out(static_cast<std::size_t>(size) * size * 4);
    // Alpha-weighted in linear light, so the transparent border does not
    // darken the edge.
    if (!stbir_resize_uint8_srgb(square.data(), side, side, 0, out.data(), size, size, 0, 4, 3, 0)) {
        std::fprintf(stderr, "velk_icon: cannot scale to %d\n", size);
        return 1;
    }
    if (!stbi_write_png(argv[3], size, size, 4, out.data(), size * 4)) {
        std::fprintf(stderr, "velk_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
