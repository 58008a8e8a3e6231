// Headless frames of the real App: the pattern for every frame-time goal.
#include "app/app.h"
#include "support/gui_harness.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AppUpdateEmptyTree(benchmark::State& state) {
    velk::test::GuiHarness gui;
    velk::app::App app = velk::app::create_app();
    velk::net::RepaintContext repaint;
    gui.frames(3, [&] { app.update(repaint); });
    for (auto _ : state) gui.frame([&] { app.update(repaint); });
}
BENCHMARK(BM_AppUpdateEmptyTree)->Unit(benchmark::kMicrosecond);

}  // namespace
