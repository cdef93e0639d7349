/*
 * Shows the machine's picture in an SDL window, by one of two paths chosen once in open():
 * textures on an accelerated renderer, or the window's surface written by the processor. A null
 * renderer_ marks the second path throughout. show() checks a picture, upload() stores it as a
 * texture or as pixels in memory, and draw() puts it on the window with the message over it. The
 * surface path remembers what the window holds (drawn_, changed_, the last indices and colours)
 * and redraws only the part that differs, so whatever disturbs the window must clear drawn_.
 */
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
    // Comparing six characters also accepts SDL's OpenGL ES renderers, whose names start the same
    // way.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up through SDL at run time, so the program needs no link to an OpenGL library of its
    // own.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const char* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer") || std::strstr(name, "swrast"));
}

// The 32-bit formats the picture is made in.
bool isPlain32(uint32_t f) {
    // Pixels are written as one uint32_t each, which rules out palette formats and the FOURCC ones
    // (YUV layouts).
    return SDL_BYTESPERPIXEL(f) == 4 && !SDL_ISPIXELFORMAT_FOURCC(f) && !SDL_ISPIXELFORMAT_INDEXED(f);
}

}  // namespace

std::unique_ptr<VideoOutput> VideoOutput::open(const WindowSettings& settings, std::string& error) {
    // Owned from the start: each early return below destroys the half-built object, and the
    // destructor skips whatever is still null.
    std::unique_ptr<VideoOutput> v(new VideoOutput());
    v->settings_ = settings;
    int scale = settings.scale;
    if (scale <= 0) {
        // Three times 320x240 where the display has room, less where it has not.
        scale = 3;
        SDL_Rect usable;
        // Goes down one whole step at a time and stops at 1 even if that is still too large. If
        // the bounds can't be read, 3 stays.
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            while (scale > 1 && (scaledWidth(scale) > usable.w || scaledHeight(scale) > usable.h)) --scale;
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    v->window_ = SDL_CreateWindow("Lumorix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scaledWidth(scale),
                                  scaledHeight(scale), flags);
    if (!v->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(v->window_, 320, 240);
    v->renderer_ = SDL_CreateRenderer(
        v->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    // Second try without render targets. Such a renderer still works; drawTexture() then scales
    // the source straight to the window.
    if (!v->renderer_)
        v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Filled only when a renderer exists. The later reads of info sit behind the same test of
    // renderer_, so they never see it unset.
    SDL_RendererInfo info;
    if (v->renderer_ && (SDL_GetRendererInfo(v->renderer_, &info) != 0 || std::strcmp(info.name, "software") == 0 ||
                         rasterisesOnTheCpu(v->renderer_))) {
        // Drawn by the processor (a virtual or remote display): into the window's
        // surface, which SDL shows without OpenGL.
        SDL_DestroyRenderer(v->renderer_);
        // From here on the null pointer selects the surface path in upload(), draw() and shown().
        v->renderer_ = nullptr;
    }
    uint32_t windowFormat = SDL_GetWindowPixelFormat(v->window_);
    if (v->renderer_) {
        v->targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
        // The window's own format when the renderer takes it (uploaded as it
        // is), else the first 32-bit one it lists.
        for (uint32_t i = 0; i < info.num_texture_formats; ++i) {
            uint32_t f = info.texture_formats[i];
            // The first plain format is taken because format_ is still zero, and a later one
            // replaces it only if it is the window's. With ARGB8888 then RGB888 listed and an
            // RGB888 window, the result is RGB888.
            if (isPlain32(f) && (f == windowFormat || !v->format_)) v->format_ = f;
        }
    } else {
        // Must come before the first SDL_GetWindowSurface, since SDL reads the hint when it
        // creates the surface. Without it SDL may emulate the surface with a texture on a
        // renderer, the very detour this path avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(v->window_);
        if (!surface) {
            error = SDL_GetError();
            return nullptr;
        }
        windowFormat = surface->format->format;
        // For any other depth format_ stays zero and gets the default below; drawSurface() then
        // sees two different formats and lets SDL convert.
        if (isPlain32(windowFormat)) v->format_ = windowFormat;
    }
    if (!v->format_) v->format_ = SDL_PIXELFORMAT_RGB888;
    v->mapping_ = SDL_AllocFormat(v->format_);
    if (!v->mapping_) {
        error = SDL_GetError();
        return nullptr;
    }
    // No picture has arrived yet, so this paints the window black.
    v->draw();
    return v;
}

VideoOutput::~VideoOutput() {
    // Textures belong to the renderer and the renderer to the window, hence this order. The
    // window's surface is SDL's own and goes with the window.
    if (overlay_) SDL_DestroyTexture(overlay_);
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (source_) SDL_DestroyTexture(source_);
    if (mapping_) SDL_FreeFormat(mapping_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

uint32_t VideoOutput::windowId() const { return SDL_GetWindowID(window_); }

void VideoOutput::setTitle(const char* title) { SDL_SetWindowTitle(window_, title); }

void VideoOutput::hide() { SDL_HideWindow(window_); }

void VideoOutput::toggleFullscreen() {
    // From the state the window is in (a window manager may have changed it).
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The desktop fullscreen flag contains this bit, so the test holds for both kinds of fullscreen.
bool VideoOutput::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

int64_t VideoOutput::refreshIntervalNs() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    // Assumed when the display can't be asked or reports 0 for an unknown rate, which also keeps
    // the division below from dividing by zero. 60 Hz gives 16666666 ns.
    int hz = 60;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    return 1000000000LL / hz;
}

bool VideoOutput::upload(const IndexedScreen& screen) {
    // The palette is converted once per picture, so each pixel costs only a table lookup.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = screen.dac + i * 3;
        colours[i] = SDL_MapRGBA(mapping_, expand6(c[0]), expand6(c[1]), expand6(c[2]), 255);
    }
    // Rows are placed by pitch, not by width, because a locked texture may pad its rows.
    auto fill = [&](uint8_t* pixels, size_t pitch) {
        for (int y = 0; y < screen.height; ++y) {
            const uint8_t* in = screen.indices + size_t(y) * screen.width;
            auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
            for (int x = 0; x < screen.width; ++x) out[x] = colours[in[x]];
        }
    };
    if (!renderer_) {
        // What changed since the picture drawn last: nothing outside that box
        // needs drawing again, unless the colours, the size or the window did.
        size_t pixels = size_t(screen.width) * screen.height;
        // True only if the window still shows an indexed picture of this size and these colours.
        // It also guards the comparison below: indices_ then holds exactly as many pixels as the
        // new picture. It has to be worked out before direct_ is cleared.
        bool same = drawn_ && direct_.empty() && screen.width == srcW_ && screen.height == srcH_ &&
                    std::equal(colours, colours + 256, colours_.begin());
        // A direct_ with pixels in it means that an RGB picture is current; drawSurface() picks
        // its source by this.
        direct_.clear();
        if (screen.width != srcW_ || screen.height != srcH_) drawn_ = false;  // the bars move
        if (!same) {
            changed_ = {0, 0, screen.width, screen.height};
        } else {
            // Starts inside out, so that the first differing row sets all four bounds and an
            // unchanged picture leaves x1 at 0. The right and bottom bounds are exclusive.
            int x0 = screen.width, x1 = 0, y0 = screen.height, y1 = 0;
            for (int y = 0; y < screen.height; ++y) {
                const uint8_t* now = screen.indices + size_t(y) * screen.width;
                const uint8_t* before = indices_.data() + size_t(y) * screen.width;
                if (std::memcmp(now, before, size_t(screen.width)) == 0) continue;
                // The two scans need no bounds check, as memcmp has just found a difference in
                // this row. If columns 10 and 20 differ, a ends at 10 and b at 21.
                int a = 0, b = screen.width;
                while (now[a] == before[a]) ++a;
                while (now[b - 1] == before[b - 1]) --b;
                x0 = std::min(x0, a), x1 = std::max(x1, b);
                y0 = std::min(y0, y), y1 = y + 1;
            }
            // An empty rectangle makes drawSurface() touch nothing, unless something else calls
            // for a full redraw.
            changed_ = x1 > x0 ? PictureRect{x0, y0, x1 - x0, y1 - y0} : PictureRect{};
        }
        // Replaced only now, after the comparison with the previous picture.
        indices_.assign(screen.indices, screen.indices + pixels);
        std::copy(colours, colours + 256, colours_.begin());
        srcW_ = screen.width;
        srcH_ = screen.height;
        return true;
    }
    return fillTexture(screen.width, screen.height, fill);
}

bool VideoOutput::upload(const ScreenImage& image) {
    auto fill = [&](uint8_t* pixels, size_t pitch) {
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* in = image.rgb.data() + size_t(y) * image.width * 3;
            auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
            for (int x = 0; x < image.width; ++x, in += 3) out[x] = SDL_MapRGBA(mapping_, in[0], in[1], in[2], 255);
        }
    };
    if (!renderer_) {
        if (image.width != srcW_ || image.height != srcH_) drawn_ = false;  // the bars move
        // Stored without row padding and already in format_, so drawSurface() can copy the pixels
        // as they are.
        direct_.resize(size_t(image.width) * image.height);
        fill(reinterpret_cast<uint8_t*>(direct_.data()), size_t(image.width) * 4);
        indices_.clear();
        // RGB pictures are not compared with the one before; each is redrawn in full.
        changed_ = {0, 0, image.width, image.height};
        srcW_ = image.width;
        srcH_ = image.height;
        return true;
    }
    return fillTexture(image.width, image.height, fill);
}

// Reuses the streaming texture while the size stays the same. The fill function must write every
// pixel, because locking does not promise to keep the old contents. On false, show() leaves the
// window as it was.
bool VideoOutput::fillTexture(int width, int height, const std::function<void(uint8_t*, size_t)>& fill) {
    if (!source_ || width != srcW_ || height != srcH_) {
        if (source_) SDL_DestroyTexture(source_);
        source_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, width, height);
        // Cleared until the new texture exists, so a failed creation leaves no size that describes
        // nothing.
        srcW_ = srcH_ = 0;
        if (!source_) return false;
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
        // A copy, not a blend, also for a format with an alpha channel.
        SDL_SetTextureBlendMode(source_, SDL_BLENDMODE_NONE);
        srcW_ = width;
        srcH_ = height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return false;
    fill(static_cast<uint8_t*>(pixels), size_t(pitch));
    SDL_UnlockTexture(source_);
    return true;
}

void VideoOutput::show(const IndexedScreen& screen) {
    // Later code divides by the width and height, so empty pictures stop here.
    if (screen.width <= 0 || screen.height <= 0 || !screen.indices || !screen.dac) return;
    if (upload(screen)) draw();
}

void VideoOutput::show(const ScreenImage& image) {
    // The fill reads rgb with no further checks, so its length must match the size exactly.
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3) return;
    if (upload(image)) draw();
}

void VideoOutput::draw() {
    if (renderer_) drawTexture();
    else drawSurface();
}

// Draws a whole frame each time. For a 320x200 source shown at 960x720 the factors are 3 and 4: it
// is enlarged to 960x800 with sharp pixels, then filtered down to 960x720. This keeps pixel edges
// crisp without making some rows visibly thicker than others.
void VideoOutput::drawTexture() {
    SDL_Texture* shown = source_;
    SDL_Rect dst{0, 0, 0, 0};
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    if (source_) {
        PictureRect r = pictureRect(outW, outH, srcW_, srcH_, settings_.integerScaling);
        dst = SDL_Rect{r.x, r.y, r.w, r.h};
        // Whole factors reach the shown size directly; otherwise enlarge to the
        // next whole factors first and filter down from there.
        int fx = (r.w + srcW_ - 1) / srcW_, fy = (r.h + srcH_ - 1) / srcH_;
        bool exact = fx * srcW_ == r.w && fy * srcH_ == r.h;
        // With render targets a shrunken picture takes the route below instead: its factors come
        // out as 1, and the filtering happens on the way from enlarged_ to the window.
        bool shrinking = r.w < srcW_ || r.h < srcH_;
        // Shown smaller than it is, nearest-neighbour sampling would drop whole
        // columns of text: filtered then.
        SDL_SetTextureScaleMode(source_, shrinking && !targets_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        if (!exact && targets_) {
            int ew = fx * srcW_, eh = fy * srcH_;
            // Made anew only when the whole factors or the source size change, not at every frame.
            if (!enlarged_ || ew != enlargedW_ || eh != enlargedH_) {
                if (enlarged_) SDL_DestroyTexture(enlarged_);
                enlarged_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, ew, eh);
                enlargedW_ = ew;
                enlargedH_ = eh;
                if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
            }
            // If the texture or the target can't be had, shown stays source_ and the picture is
            // scaled in one step.
            if (enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
                SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
                shown = enlarged_;
            }
        }
    }
    // Back to the window before enlarged_ is read, since a texture can't be source and target at
    // once. The clear also paints the bars, and is needed each frame because presenting leaves the
    // back buffer undefined.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown) SDL_RenderCopy(renderer_, shown, nullptr, &dst);
    if (!overlayText_.empty() && source_) {
        // Called before overlayUploaded_ is tested, because it clears that flag when the text or
        // the place has changed.
        const Overlay& o = overlayFor(PictureRect{dst.x, dst.y, dst.w, dst.h});
        if (!o.empty()) {
            if (!overlay_ || o.width != overlayW_ || o.height != overlayH_) {
                if (overlay_) SDL_DestroyTexture(overlay_);
                // RGBA32 means the bytes R, G, B, A in memory order on any machine, which is how
                // the overlay's rows are passed in.
                overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, o.width,
                                             o.height);
                overlayW_ = o.width;
                overlayH_ = o.height;
                if (overlay_) SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
                // A new texture has no contents, even if the message itself is unchanged.
                overlayUploaded_ = false;
            }
            // Filled once for each message and place, not at every frame it stays over.
            if (overlay_ && !overlayUploaded_)
                overlayUploaded_ = SDL_UpdateTexture(overlay_, nullptr, o.rgba.data(), o.width * 4) == 0;
            if (overlay_ && overlayUploaded_) {
                SDL_Rect at{o.x, o.y, o.width, o.height};
                SDL_RenderCopy(renderer_, overlay_, nullptr, &at);
            }
        }
    }
    SDL_RenderPresent(renderer_);
}

// Shows the last picture again without a new upload, and gives up all assumptions about what the
// window still holds.
void VideoOutput::redraw() {
    drawn_ = false;
    overlayUploaded_ = false;  // a reset renderer may have lost the texture's pixels
    changed_ = {0, 0, srcW_, srcH_};
    draw();
}

// Redraws only the window pixels behind changed_, as long as drawn_ says the rest is still right.
// Each reason to distrust the window clears drawn_ and widens changed_ to the whole picture first.
void VideoOutput::drawSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!surface) {
        drawn_ = false;
        return;
    }
    const int outW = surface->w, outH = surface->h;
    // The old pointer is only compared, never followed. The size is checked as well, since a new
    // surface may land at the same address.
    if (surface != drawnSurface_ || outW != drawnW_ || outH != drawnH_) {
        drawn_ = false;
        changed_ = {0, 0, srcW_, srcH_};
    }
    // A message is drawn over the whole picture each time, and once more when it
    // has gone.
    if (!overlayText_.empty() || overlayOnSurface_) {
        // Blending works on the pixels already there, so the picture must be fresh beneath it;
        // otherwise the message would be blended over itself.
        drawn_ = false;
        changed_ = {0, 0, srcW_, srcH_};
    }
    // Updated after the test above, which needs to know whether the previous draw left a message
    // behind.
    overlayOnSurface_ = !overlayText_.empty();
    drawnSurface_ = surface;
    drawnW_ = outW;
    drawnH_ = outH;
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    if (indices_.empty() && direct_.empty()) {
        SDL_FillRect(surface, nullptr, black);
        SDL_UpdateWindowSurface(window_);
        return;
    }
    PictureRect r = pictureRect(outW, outH, srcW_, srcH_, settings_.integerScaling);
    // The part of the picture inside the window.
    int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, outW);
    // The right and bottom edges are exclusive.
    int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, outH);
    bool shrinking = r.w < srcW_ || r.h < srcH_;
    if (surface->format->format != format_ || shrinking) {
        // Smaller than it is, the picture is filtered (nearest-neighbour sampling
        // would drop whole columns of text); in a window of another depth SDL
        // converts it.
        SDL_FillRect(surface, nullptr, black);
        // The surface made below borrows these pixels instead of copying them, so the vector has
        // to outlive it.
        std::vector<uint32_t> picture = direct_;
        if (direct_.empty()) {
            picture.resize(indices_.size());
            for (size_t i = 0; i < picture.size(); ++i) picture[i] = colours_[indices_[i]];
        }
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), srcW_, srcH_, 32, srcW_ * 4, format_);
        if (from) {
            SDL_Rect dst{r.x, r.y, r.w, r.h};
            // The linear stretch needs the same 32-bit format on both sides; the scaled blit
            // converts between formats.
            if (surface->format->format == format_) SDL_SoftStretchLinear(from, nullptr, surface, &dst);
            else SDL_BlitScaled(from, nullptr, surface, &dst);
            SDL_FreeSurface(from);
        }
        blendOverlay(surface, r);
        SDL_UpdateWindowSurface(window_);
        // This path has no partial redraw, so the next picture is taken as changed throughout.
        drawn_ = false;
        return;
    }
    if (!drawn_) {
        // Top and bottom bars span the window, left and right ones fill the height between. A
        // 960x720 picture centred in 1000x720 gives two bars 20 wide, and the other two have no
        // height and are skipped.
        SDL_Rect bars[4] = {
            {0, 0, outW, y0}, {0, y1, outW, outH - y1}, {0, y0, x0, y1 - y0}, {x1, y0, outW - x1, y1 - y0}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
    // The window's pixels that show the changed part of the picture: those whose
    // source pixel lies in it.
    auto first = [](int from, int to, int size, int at, int srcSize) {  // first output pixel at or after source `at`
        // Rounds up, the counterpart of the rounding down that picks source pixels below. With 200
        // rows shown on 720, source row 1 starts at output row (720 + 199) / 200 = 4, and output
        // row 3 still shows row 0. Given the exclusive end of a range, it returns an exclusive end
        // too. The product is 64-bit so that it can't overflow.
        return std::clamp(from + int((int64_t(at) * size + srcSize - 1) / srcSize), from, to);
    };
    int cx0 = std::max(x0, first(r.x, r.x + r.w, r.w, changed_.x, srcW_));
    int cx1 = std::min(x1, first(r.x, r.x + r.w, r.w, changed_.x + changed_.w, srcW_));
    int cy0 = std::max(y0, first(r.y, r.y + r.h, r.h, changed_.y, srcH_));
    int cy1 = std::min(y1, first(r.y, r.y + r.h, r.h, changed_.y + changed_.h, srcH_));
    // Empty when nothing changed or the change lies outside the window.
    if (cx1 > cx0 && cy1 > cy0) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            drawn_ = false;  // all of it next time
            return;
        }
        // Nearest-neighbour; a source row is drawn once and copied for the
        // output rows it covers.
        std::vector<int> column(size_t(cx1 - cx0));
        // The source column of each output column is the same for every row, so the division is
        // done once.
        for (int x = cx0; x < cx1; ++x) column[size_t(x - cx0)] = int(int64_t(x - r.x) * srcW_ / r.w);
        auto* base = static_cast<uint8_t*>(surface->pixels);
        const size_t pitch = size_t(surface->pitch);
        // No source row has this number, so the first output row is always built and last is set
        // before it is copied from.
        int lastRow = -1;
        uint32_t* last = nullptr;
        for (int y = cy0; y < cy1; ++y) {
            int sy = int(int64_t(y - r.y) * srcH_ / r.h);
            auto* out = reinterpret_cast<uint32_t*>(base + size_t(y) * pitch) + cx0;
            if (sy == lastRow) {
                // Enlarged rows repeat: the earlier output row with the same source row is already
                // in the window's format.
                std::memcpy(out, last, column.size() * 4);
                continue;
            }
            if (direct_.empty()) {
                const uint8_t* in = indices_.data() + size_t(sy) * srcW_;
                for (size_t i = 0; i < column.size(); ++i) out[i] = colours_[in[column[i]]];
            } else {
                const uint32_t* in = direct_.data() + size_t(sy) * srcW_;
                for (size_t i = 0; i < column.size(); ++i) out[i] = in[column[i]];
            }
            lastRow = sy;
            last = out;
        }
        // Unlocked before the message is blended, as blendOverlay() takes the lock itself, and
        // before SDL shows the surface.
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    // Still the state from before this draw. A message always forces the full branch, so the
    // partial one never has to blend.
    if (!drawn_) {
        blendOverlay(surface, r);
        SDL_UpdateWindowSurface(window_);
    } else if (cx1 > cx0 && cy1 > cy0) {
        // Only this rectangle is sent to the display; with no change nothing is sent at all.
        SDL_Rect part{cx0, cy0, cx1 - cx0, cy1 - cy0};
        SDL_UpdateWindowSurfaceRects(window_, &part, 1);
    }
    drawn_ = true;
}

// Blends the message into the surface at its place over the picture. The host:: in the call is
// needed, because this member hides the free function of the same name. Surfaces that are not
// 32-bit show no message.
void VideoOutput::blendOverlay(SDL_Surface* surface, const PictureRect& picture) {
    if (overlayText_.empty() || surface->format->BytesPerPixel != 4) return;
    const Overlay& o = overlayFor(picture);
    // Emptiness is tested before locking, so no return leaves the surface locked.
    if (o.empty() || (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)) return;
    // A shift divided by 8 is a byte offset: in RGB888 red has shift 16 and so byte 2, green byte
    // 1 and blue byte 0.
    const SDL_PixelFormat* f = surface->format;
    // The byte of each component in a pixel as memory holds it (little-endian).
    host::blendOverlay(o, static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, size_t(surface->pitch),
                       f->Rshift / 8, f->Gshift / 8, f->Bshift / 8);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// Keeps the last message drawn and makes it anew only when the text or the picture's rectangle
// changes. Both drawing paths share it. The reference points at the member, so a later call may
// change what it shows.
const Overlay& VideoOutput::overlayFor(const PictureRect& picture) {
    const PictureRect& at = overlayImageAt_;
    if (overlayText_ != overlayImageText_ || picture.x != at.x || picture.y != at.y || picture.w != at.w ||
        picture.h != at.h) {
        overlayImage_ = drawOverlay(overlayText_, picture);
        overlayImageText_ = overlayText_;
        overlayImageAt_ = picture;
        // Tells drawTexture() that its texture holds an outdated message.
        overlayUploaded_ = false;
    }
    return overlayImage_;
}

// Copies what the window's surface holds now, with bars and message. With a renderer, or on
// failure, the image comes back empty, so callers must check its size.
ScreenImage VideoOutput::shown() {
    if (renderer_) return {};
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return {};
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    if (!rgb) return {};
    ScreenImage image;
    image.width = rgb->w;
    image.height = rgb->h;
    // The result has no row padding, while the converted surface may have some, hence the copy row
    // by row.
    image.rgb.resize(size_t(rgb->w) * rgb->h * 3);
    for (int y = 0; y < rgb->h; ++y)
        std::memcpy(image.rgb.data() + size_t(y) * rgb->w * 3,
                    static_cast<uint8_t*>(rgb->pixels) + size_t(y) * rgb->pitch, size_t(rgb->w) * 3);
    // Only the converted copy is freed; the window's surface belongs to SDL.
    SDL_FreeSurface(rgb);
    return image;
}

}  // namespace host
