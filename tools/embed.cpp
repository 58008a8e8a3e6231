// Build-time tool: turns a binary file into a C++ source defining a byte array,
// so that fonts and the icon are part of the executable.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velk_embed INPUT NAME OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "velk_embed: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::string name = argv[2];
    std::string out;
    out.reserve(bytes.size() * 5 + 256);
    out += "#include <cstddef>\nnamespace velk::assets {\nalignas(16) extern const unsigned char " + name +
           "_data[] = {\n";
    char buf[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%u,", bytes[i]);
        out += buf;
        if (i % 24 == 23) out += '\n';
    }
    out += "0};\nextern const std::size_t " + name + "_size = " + std::to_string(bytes.size()) + ";\n}\n";
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) {
        std::fprintf(stderr, "velk_embed: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return 0;
}
