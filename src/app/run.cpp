#include "app/run.h"

#include "app/app.h"
#include "app/desktop_theme.h"
#include "app/frame_pacer.h"
#include "app/input_feed.h"
#include "app/loop_wake.h"
#include "log/log.h"
#include "net/client.h"
#include "ui/draw_digest.h"
#include "ui/frame_request.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_opengl3_loader.h>
#include <imgui_impl_sdl.h>
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velk::assets {
extern const unsigned char window_icon_data[];
extern const std::size_t window_icon_size;
}  // namespace velk::assets

namespace velk::app {
namespace {

struct Icon {
    int width = 0;
    int height = 0;
    stbi_uc* pixels = nullptr;
    ~Icon() { stbi_image_free(pixels); }
};

// An icon that does not decode leaves the window without one; nothing is logged.
void decode_icon(Icon& icon) {
    int channels = 0;
    icon.pixels = stbi_load_from_memory(assets::window_icon_data, static_cast<int>(assets::window_icon_size),
                                        &icon.width, &icon.height, &channels, 4);
    if (!icon.pixels) icon.width = icon.height = 0;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "Error: %s\n", what.c_str());
    return 1;
}

}  // namespace

int run() {
    Icon icon;
    decode_icon(icon);

    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(SDL_GetError());
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdl_quit;

    const Uint32 wake_event = SDL_RegisterEvents(1);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_MAXIMIZED;
    SDL_Window* window = SDL_CreateWindow("Velk", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 900, 550, flags);
    if (!window) return fail(SDL_GetError());
    struct WindowGuard {
        SDL_Window* w;
        ~WindowGuard() { SDL_DestroyWindow(w); }
    } window_guard{window};
    SDL_SetWindowMinimumSize(window, 280, 280);
    if (icon.pixels) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels, icon.width, icon.height, 32,
                                                                  icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) return fail(SDL_GetError());
    struct GlGuard {
        SDL_GLContext c;
        ~GlGuard() { SDL_GL_DeleteContext(c); }
    } gl_guard{gl};
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    struct ImGuiGuard {
        ~ImGuiGuard() { ImGui::DestroyContext(); }
    } imgui_guard;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, gl)) return fail("cannot initialise the SDL2 backend");
    struct SdlBackendGuard {
        ~SdlBackendGuard() { ImGui_ImplSDL2_Shutdown(); }
    } sdl_backend_guard;
    if (!ImGui_ImplOpenGL3_Init("#version 130")) return fail("cannot initialise the OpenGL3 backend");
    struct GlBackendGuard {
        ~GlBackendGuard() { ImGui_ImplOpenGL3_Shutdown(); }
    } gl_backend_guard;

    App app = create_app();
    // The desktop's appearance at start; the settings window's switch overrides it.
    app.visuals.dark_mode = prefers_dark(read_desktop_appearance());
    // On every way out, before the app, its nodes and the window go down:
    // replies still out must not land meanwhile, nor while the process's
    // statics are destroyed.
    struct ClientShutdown {
        ~ClientShutdown() { net::Client::shared().shutdown(); }
    } client_shutdown;
    const net::RepaintContext repaint = loop_wake(wake_event);

    // Frames are drawn after events until the layout settles, and when a
    // drawn frame asked for one: an idle console, or one whose requests are
    // out with no spinner in sight, waits and uses no CPU.
    FramePacer pacer;
    bool running = true;
    InputFeed input;
    ui::FrameRequest another_frame;
    ui::install_frame_request(&another_frame);
    struct FrameRequestGuard {
        ~FrameRequestGuard() { ui::install_frame_request(nullptr); }
    } frame_request_guard;
    while (running) {
        SDL_Event event;
        // Events still waiting for their frame: it is drawn now.
        const int wait = input.pending() ? 0 : pacer.wait_ms(SDL_GetTicks64());
        if (wait != 0) {
            const int got =
                wait == FramePacer::kUntilEvent ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, wait);
            if (got) {
                if (input.receive(event)) running = false;
                pacer.on_event();
            } else if (wait == FramePacer::kUntilEvent) {
                return fail(SDL_GetError());
            }
            // Otherwise the frame a spinner asked for is due, or nearly: the
            // pacer decides again below.
        }
        while (SDL_PollEvent(&event)) {
            if (input.receive(event)) running = false;
            pacer.on_event();
        }
        if (!running) break;
        if (!input.pending() && pacer.wait_ms(SDL_GetTicks64()) != 0) continue;

        ImGui_ImplOpenGL3_NewFrame();
        // Events held back from an earlier frame settle as if they had just come.
        if (input.start_frame()) pacer.on_event();
        ImGui::NewFrame();
        app.update(repaint);
        ImGui::Render();
        const std::uint64_t digest = ui::draw_digest(*ImGui::GetDrawData());
        const ImGuiIO& io = ImGui::GetIO();
        glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
                   static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
        const ImVec4 clear = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        pacer.after_frame(another_frame, SDL_GetTicks64(), digest);
        another_frame = {};
    }
    return 0;
}

}  // namespace velk::app
