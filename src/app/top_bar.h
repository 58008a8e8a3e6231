#pragma once

namespace velk::app {

class App;

// The one row of controls at the top of the window.
void show_top_bar(App& app);

}  // namespace velk::app
