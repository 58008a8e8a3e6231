/*
 * Checks the drawing of a graph as SVG text and the writing of that text to disk. Small graphs
 * with known rectangles go through a GraphView into svg_document, whose output is compared as
 * text, whole or in part. The number, colour and escaping helpers are also tested on their own.
 * The file tests work in a temporary folder and check that write_file_replacing either puts the
 * new content in place or leaves the old file as it was. The last test joins both halves by
 * handing a written drawing to an external renderer.
 */
#include "graph_view/svg.h"
#include "text/utf8.h"

#include "graph_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velk::graph_view {
namespace {

using test::Graph;

// The expected strings below are built from these values: 27 is 1b, 60 is 3c, 140 is 8c and 180 is
// b4. The edge width of 1 appears in the drawing as a stroke-width of 4.
const SvgStyle kStyle{
    .window_fill = {27, 27, 27, 255},
    .window_stroke = {1.0f, {60, 60, 60, 255}},
    .corner_radius = 6.0f,
    .text = {140, 140, 140, 255},
    .background = {27, 27, 27, 255},
    .edge = {1.0f, {180, 180, 180, 255}},
    .font_size = 27.0f,
};

// The nodes span x 100 to 200 and y 50 to 190, away from the origin, so the drawing has to shift
// them.
Graph lock_graph() {
    Graph g;
    g.add(0, {{100, 50}, {200, 90}}, "Locks");
    g.add(4242, {{110, 150}, {190, 190}}, "4242");
    g.link(0, 4242);
    return g;
}

// Reads byte for byte; a file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/velk_svg_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overloads report failure without throwing, which a destructor must not
        // do. The owner's rights come back first, since a folder without them could not be
        // emptied.
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
};

TEST(Svg, LockGraphExample) {
    Graph g = lock_graph();
    GraphView view(nullptr, g.nodes);
    const auto doc = svg_document(view, kStyle);
    ASSERT_TRUE(doc.has_value());
    // The 100 x 140 span plus a margin of 10 on each side gives 120 x 160, and every node shifts
    // by (-90, -40). The edge runs from the child's centre (60,130) to the parent's (60,30), with
    // both control points at the middle height, 80. The comparison is exact, so attribute order
    // and line breaks count too.
    EXPECT_EQ(*doc,
              "<svg viewBox=\"0 0 120 160\" xmlns=\"http://www.w3.org/2000/svg\">\n"
              "<rect fill=\"#1b1b1bff\" height=\"160\" width=\"120\" x=\"0\" y=\"0\"/>\n"
              "<svg font-family=\"monospace\" font-size=\"27\" x=\"0\" xmlns=\"http://www.w3.org/2000/svg\" y=\"0\" "
              "zoomAndPan=\"magnify\">\n"
              "<path d=\"M60,130 C60,80 60,80 60,30\" fill=\"none\" stroke=\"#b4b4b4ff\" stroke-width=\"4\"/>\n"
              "<rect fill=\"#1b1b1bff\" height=\"40\" rx=\"6\" ry=\"6\" stroke=\"#3c3c3cff\" stroke-width=\"1\" "
              "width=\"100\" x=\"10\" y=\"10\"/>\n"
              "<text dominant-baseline=\"middle\" fill=\"#8c8c8cff\" text-anchor=\"middle\" x=\"60\" y=\"30\">\n"
              "Locks\n"
              "</text>\n"
              "<rect fill=\"#1b1b1bff\" height=\"40\" rx=\"6\" ry=\"6\" stroke=\"#3c3c3cff\" stroke-width=\"1\" "
              "width=\"80\" x=\"20\" y=\"110\"/>\n"
              "<text dominant-baseline=\"middle\" fill=\"#8c8c8cff\" text-anchor=\"middle\" x=\"60\" y=\"130\">\n"
              "4242\n"
              "</text>\n"
              "</svg>\n"
              "</svg>");

    // Panning the whole graph changes nothing in the drawing.
    view.translate_all({-333.5f, 77.25f});
    // Both offsets are exact in binary floating point, so no rounding can creep into the text.
    EXPECT_EQ(svg_document(view, kStyle), doc);
}

TEST(Svg, PathsPerParentThenChildAndRectsWithTheirLabels) {
    Graph g;
    g.add(1, test::rect_at(0, 0, 40, 20), "a&b<c>\"q'");
    g.add(2, test::rect_at(100, 100, 40, 20));
    g.add(3, test::rect_at(0, 100, 40, 20));
    g.add(4, test::rect_at(50, 200, 40, 20));
    // Child 3 is linked before child 2 on purpose: the paths are expected in id order, not in link
    // order.
    g.links({{1, 3}, {1, 2}, {2, 4}, {3, 4}});
    GraphView view(nullptr, g.nodes);
    const std::string doc = *svg_document(view, kStyle);
    std::vector<std::string> paths;
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("<path")) paths.push_back(line);
    // Parent 1 to its children 2 and 3, then 2 to 4 and 3 to 4: the shared child has a path under each parent.
    ASSERT_EQ(paths.size(), 4u);
    // With the shift of 10, the centres are 1 at (30,20), 2 at (130,120), 3 at (30,120) and 4 at
    // (80,220). Each pair holds the start of a path, at the child, and its end, at the parent.
    const std::pair<std::string, std::string> ends[] = {
        {"M130,120 ", " 30,20\""}, {"M30,120 C30,70 30,70 30,20\"", " 30,20\""},
        {"M80,220 ", " 130,120\""}, {"M80,220 ", " 30,120\""}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(paths[i].find("d=\"" + ends[i].first), std::string::npos) << paths[i];
        EXPECT_NE(paths[i].find(ends[i].second), std::string::npos) << paths[i];
    }
    EXPECT_NE(doc.find(">\na&amp;b&lt;c&gt;\"q'\n</text>"), std::string::npos) << "quotes stay in labels";
    // SVG paints in document order, so the last path must come before the first node for edges to
    // lie beneath the nodes. The background rectangle is 240 high and does not match this search.
    EXPECT_LT(doc.rfind("<path"), doc.find("<rect fill=\"#1b1b1bff\" height=\"20\""));
}

TEST(Svg, NumbersAndColours) {
    // Numbers are written out in full, without an exponent. 16777217 is 2^24 + 1, which a float
    // cannot hold, so it is already 16777216 when it arrives.
    const std::vector<std::pair<float, std::string>> numbers = {
        {120.0f, "120"}, {-0.0f, "-0"}, {0.1f, "0.1"}, {1e7f, "10000000"}, {1.5e-5f, "0.000015"},
        {-2.25f, "-2.25"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}, {std::nanf(""), "NaN"}, {16777217.0f, "16777216"},
    };
    for (const auto& [v, text] : numbers) EXPECT_EQ(svg_number(v), text);

    EXPECT_EQ(svg_colour({140, 140, 140, 255}), "#8c8c8cff");
    EXPECT_EQ(svg_colour({0, 0, 0, 0}), "#00000000");
    // 64 x 255 / 128 = 127.5 rounds to 80 in hex, and 32 gives 63.75, which is 40. In the next
    // case 200 x 255 / 100 = 510 is beyond a byte and stops at ff.
    EXPECT_EQ(svg_colour({64, 32, 0, 128}), "#80400080") << "un-premultiplied";
    EXPECT_EQ(svg_colour({200, 0, 0, 100}), "#ff000064") << "clamped";
    EXPECT_EQ(escape_svg_attribute("a&<>\"'b"), "a&amp;&lt;&gt;&quot;&apos;b");
    EXPECT_EQ(escape_svg_text("&<>\"'"), "&amp;&lt;&gt;\"'");
    // Bytes that are not UTF-8 are repaired, so the file stays readable.
    EXPECT_TRUE(text::is_valid_utf8(escape_svg_text("a\xff\xc3" "b")));
    // These two bytes begin a three-byte sequence that breaks off before its last byte.
    EXPECT_TRUE(text::is_valid_utf8(escape_svg_attribute("\xe2\x82")));
}

TEST(Svg, TranslucentNodeColourTintsInPremultipliedForm) {
    Graph g;
    g.add(0, test::rect_at(0, 0, 40, 20));
    g.payload(0).colour = {0, 100, 0, 128};
    GraphView view(nullptr, g.nodes);
    // Un-premultiplying gives 22 x 255 / 230 = 24.4, which is 18 in hex, and 42 x 255 / 230 =
    // 46.6, which is 2f; the alpha 230 is e6.
    const std::string doc = *svg_document(view, kStyle);
    // 0.8 x (27, 27, 27, 255) + 0.2 x (0, 100, 0, 128) = (22, 42, 22, 230), then un-premultiplied.
    EXPECT_NE(doc.find("<rect fill=\"#182f18e6\""), std::string::npos) << doc;
}

TEST(Svg, EmptyGraphIsRefused) {
    GraphView view;
    const auto doc = svg_document(view, kStyle);
    ASSERT_FALSE(doc.has_value());
    EXPECT_FALSE(doc.error().empty());
}

TEST(Svg, WriteReplacesTheFile) {
    TempDir dir;
    const auto target = dir.path / "graph.svg";
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the replacement. Being longer, it would leave a tail behind if the new text were written
        // over it without truncation.
        std::ofstream(target) << "old drawing, longer than the new one";
    }
    ASSERT_TRUE(write_file_replacing(target, "new drawing").has_value());
    EXPECT_EQ(read_file(target), "new drawing");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary file left";

    const auto into_folder = write_file_replacing(dir.path, "x");
    EXPECT_FALSE(into_folder.has_value()) << "a folder is not replaced";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path));
}

TEST(Svg, FailedWriteLeavesTheExistingFile) {
    TempDir dir;
    const auto target = dir.path / "graph.svg";
    ASSERT_TRUE(write_file_replacing(target, "old drawing").has_value());
    // A file-size limit makes the write fail half way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered; with the hard limit kept, the process may raise it again
    // without special rights.
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after the limit is restored: a failing ASSERT returns from the
    // test at once and would leave the whole process limited.
    const auto failed = write_file_replacing(target, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().find("graph.svg"), std::string::npos) << failed.error();
    EXPECT_EQ(read_file(target), "old drawing");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "no temporary file left";

    // A folder that cannot be written fails before anything is touched. Its
    // "folder" is a file here, which no rights get past, root's included.
    const auto not_a_folder = dir.path / "graph.svg" / "inner.svg";
    const auto refused = write_file_replacing(not_a_folder, "lost");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("inner.svg"), std::string::npos) << refused.error();
    EXPECT_EQ(read_file(target), "old drawing");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "nothing written beside it";
}

TEST(Svg, RendersWithAStandardRenderer) {
    if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
    TempDir dir;
    Graph g = lock_graph();
    GraphView view(nullptr, g.nodes);
    const auto svg = dir.path / "locks.svg";
    const auto png = dir.path / "locks.png";
    ASSERT_TRUE(write_file_replacing(svg, *svg_document(view, kStyle)).has_value());
    const std::string cmd = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string image = read_file(png);
    // The height field read below ends at byte 23, so at least 24 bytes are needed.
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(1, 3), "PNG");
    // The PNG header holds the size the viewBox gives.
    auto be32 = [&](std::size_t at) {
        // PNG stores its numbers with the highest byte first. Without the casts, a byte from 0x80
        // up would turn negative where char is signed and spoil the sum.
        return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
               (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
    };
    // The 8-byte signature and the first chunk's length and type, 4 bytes each, put the width at
    // 16 and the height at 20.
    EXPECT_EQ(be32(16), 120);
    EXPECT_EQ(be32(20), 160);
}

}  // namespace
}  // namespace velk::graph_view
