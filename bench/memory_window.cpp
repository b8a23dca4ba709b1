// The bare window of the memory benchmark: what any SDL program with a GL window holds. It starts SDL's
// offscreen video as the application does headless, opens a window of the given size without a depth
// buffer, takes the GL renderer the application takes there ("opengl", else "opengles2") and clears and
// presents a frame every 16 ms (waiting for the GPU after each, as the application's headless frames do)
// until the given time is up. It is linked to SDL alone, so it maps only the libraries such a program
// needs; bench_memory samples its resident size as it samples the application's.
//
// Usage: bench_memory_window --window WxH [--seconds S]

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SDL_Renderer* glRenderer(SDL_Window* window) {
    for (const char* name : {"opengl", "opengles2"})
        for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0)
                if (SDL_Renderer* r = SDL_CreateRenderer(window, i, SDL_RENDERER_ACCELERATED)) return r;
        }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    int w = 1920, h = 1080;
    double seconds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--window" && std::sscanf(argv[i + 1], "%dx%d", &w, &h) != 2) return 64;
        if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "cannot start SDL video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* renderer = window ? glRenderer(window) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
        return 1;
    }
    const Uint64 end = SDL_GetTicks64() + Uint64(seconds * 1000);
    for (int frame = 0; SDL_GetTicks64() < end; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(renderer, Uint8(frame), 80, 160, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        SDL_RenderFlush(renderer);
        SDL_Delay(16);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
