// A frame of the instance's information tab with a big "status output".
#include "support/gui_harness.h"
#include "info_rows/language.h"
#include "tree/instance/control.h"
#include "tree/instance/instance.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace velk::tree::instance {
namespace {

void BM_InfoTabFrameWithBigStatusOutput(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    // `tab` is not set here, so the frames show the tab a new Instance starts on.
    auto inst = std::make_shared<Instance>(
        NodeHeader({7, 3, 7, NodeType::Instance}, "i", "", net::make_address("db1", 5432), agent),
        InstanceInfo{"/b", "/data", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    std::string text;
    // The lines come to 980,000 bytes, under the reserved 1,048,576, so the appends do not
    // reallocate. The minutes wrap after an hour of lines, but the last number keeps every line
    // different: i = 3700 gives 10:01:40 and 03700.
    text.reserve(1 << 20);
    // 20,000 lines of 52 bytes: about 1 MB.
    for (int i = 0; i < 20000; ++i)
        text += fmt::format("2026-12-15 10:{:02}:{:02} UTC [41873] LOG:  ckpt {:05}\n", i / 60 % 60, i % 60, i);
    set_status_output(*inst, std::move(text));
    auto draw = [&] {
        ImGui::SetNextWindowSize({1200, 780});
        ui::Window window("##center");
        inst->show_side(tree, info_rows::english());
        inst->show(tree, info_rows::english());
    };
    // Dear ImGui lays out partly from sizes measured in the frame before, so three untimed frames
    // come first and the timed ones repeat a settled layout.
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_InfoTabFrameWithBigStatusOutput)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velk::tree::instance
