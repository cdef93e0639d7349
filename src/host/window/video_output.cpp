#include "host/window/video_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// An OpenGL renderer whose driver draws on the processor (Mesa's llvmpipe and
// softpipe, as under Xvfb).
bool rasterisesOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const char* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer") || std::strstr(name, "swrast"));
}

}  // namespace

std::unique_ptr<VideoOutput> VideoOutput::open(const WindowSettings& settings, std::string& error) {
    std::unique_ptr<VideoOutput> v(new VideoOutput());
    v->settings_ = settings;
    int scale = settings.scale;
    if (scale <= 0) {
        // Three times 320x240 where the display has room, less where it has not.
        scale = 3;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            while (scale > 1 && (scaledWidth(scale) > usable.w || scaledHeight(scale) > usable.h)) --scale;
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    v->fullscreen_ = settings.fullscreen;
    v->window_ = SDL_CreateWindow("Lumorix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scaledWidth(scale),
                                  scaledHeight(scale), flags);
    if (!v->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(v->window_, 320, 240);
    v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                          SDL_RENDERER_TARGETTEXTURE);
    if (!v->renderer_) v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (v->renderer_ && rasterisesOnTheCpu(v->renderer_)) {
        // OpenGL drawn by the processor (a virtual or remote display): SDL's own
        // software drawing straight into the window costs a fraction of that.
        SDL_DestroyRenderer(v->renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        v->renderer_ = nullptr;
    }
    if (!v->renderer_) v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!v->renderer_) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    // Drawing in software, the extra pass costs more than it gives: plain
    // nearest-neighbour scaling there.
    v->targets_ = SDL_GetRendererInfo(v->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
                  std::strcmp(info.name, "software") != 0;
    SDL_SetRenderDrawColor(v->renderer_, 0, 0, 0, 255);
    SDL_RenderClear(v->renderer_);
    SDL_RenderPresent(v->renderer_);
    return v;
}

VideoOutput::~VideoOutput() {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

uint32_t VideoOutput::windowId() const { return SDL_GetWindowID(window_); }

void VideoOutput::setTitle(const char* title) { SDL_SetWindowTitle(window_, title); }

void VideoOutput::hide() { SDL_HideWindow(window_); }

void VideoOutput::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int64_t VideoOutput::refreshIntervalNs() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    int hz = 60;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    return 1000000000LL / hz;
}

void VideoOutput::upload(const ScreenImage& image) {
    if (!source_ || image.width != srcW_ || image.height != srcH_) {
        if (source_) SDL_DestroyTexture(source_);
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                    image.height);
        if (!source_) return;
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
        srcW_ = image.width;
        srcH_ = image.height;
    }
    SDL_UpdateTexture(source_, nullptr, image.rgb.data(), image.width * 3);
}

void VideoOutput::show(const ScreenImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() < size_t(image.width) * image.height * 3) return;
    upload(image);
    draw();
}

void VideoOutput::redraw() { draw(); }

void VideoOutput::draw() {
    SDL_Texture* shown = source_;
    SDL_Rect dst{0, 0, 0, 0};
    if (source_) {
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        PictureRect r = pictureRect(outW, outH, srcW_, srcH_, settings_.integerScaling);
        dst = SDL_Rect{r.x, r.y, r.w, r.h};
        // Whole factors reach the shown size directly; otherwise enlarge to the
        // next whole factors first and filter down from there.
        int fx = (r.w + srcW_ - 1) / srcW_, fy = (r.h + srcH_ - 1) / srcH_;
        bool exact = fx * srcW_ == r.w && fy * srcH_ == r.h;
        // Shown smaller than it is, nearest-neighbour sampling would drop whole
        // columns of text: filtered then.
        bool shrinking = r.w < srcW_ || r.h < srcH_;
        SDL_SetTextureScaleMode(source_, shrinking && !targets_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        if (!exact && targets_) {
            int ew = fx * srcW_, eh = fy * srcH_;
            if (!enlarged_ || ew != enlargedW_ || eh != enlargedH_) {
                if (enlarged_) SDL_DestroyTexture(enlarged_);
                enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ew, eh);
                enlargedW_ = ew;
                enlargedH_ = eh;
                if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
            }
            if (enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
                SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
                shown = enlarged_;
            }
        }
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown) SDL_RenderCopy(renderer_, shown, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

}  // namespace host
