// The window and how the emulated screen is drawn in it: title "Lumorix",
// resizable, the picture letterboxed in its 4:3 shape, presented with vsync.
//
// The picture is first made at its own size (320x200 or 720x400) in the 32-bit
// format the window's pixels have, each pixel taken from a table of the DAC's
// 256 colours in that format, so that nothing converts it afterwards; then it
// is scaled to the window.
//
// With a GPU renderer (OpenGL, Direct3D, Metal) it is a streaming texture that
// SDL uploads as it is, and the GPU's sampler scales it: the image is first
// enlarged by whole factors with nearest-neighbour sampling to at least the size
// it is shown at, then brought to that size with linear filtering, so that no
// source pixel ends up a pixel wider than its neighbour and edges stay crisp.
// Where no GPU draws (OpenGL by Mesa's llvmpipe, as under Xvfb, or no OpenGL at
// all), a renderer would scale on the processor too: SDL's software renderer
// stretches pixel by pixel (SDL_SoftStretch) and OpenGL on llvmpipe samples on
// its own threads. There the picture is scaled straight into the window's
// surface, nearest-neighbour, each source row made once and its repeats copied,
// and SDL hands the surface to the display (shared memory under X11). Only the
// bars beside the picture are cleared.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/picture_rect.h"
#include "host/common/screen_image.h"
#include "host/player/on_screen_display.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_PixelFormat;
struct SDL_Surface;

namespace host {

struct WindowSettings {
    int scale = 0;  // window size as a multiple of 320x240; 0: what suits the display
    bool integerScaling = false;
    bool fullscreen = false;
};

class VideoOutput {
public:
    // Nothing when there is no display to open a window on; `error` says why.
    static std::unique_ptr<VideoOutput> open(const WindowSettings& settings, std::string& error);
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Draws the display and presents it.
    void show(const IndexedScreen& screen);
    // The same for a picture made in RGB (the display with the help over it),
    // drawn whole each time.
    void show(const ScreenImage& image);
    // The player's message, drawn over the picture from the next draw on ("":
    // none). It is the window's only: never part of the images it is given.
    void setOverlay(const std::string& text) { overlayText_ = text; }
    // What the window shows now (when drawn into its surface: a GPU's buffers
    // are not read back).
    ScreenImage shown();
    // Whether a GPU draws the window.
    bool onGpu() const { return renderer_ != nullptr; }
    // Presents the last image again (after a resize or an expose).
    void redraw();
    void toggleFullscreen();
    bool fullscreen() const;
    void hide();
    void setTitle(const char* title);
    // The display's refresh interval.
    int64_t refreshIntervalNs() const;
    uint32_t windowId() const;

private:
    VideoOutput() = default;
    bool upload(const IndexedScreen& screen);
    bool upload(const ScreenImage& image);
    // The picture into the streaming texture (GPU), each row by `fill`.
    bool fillTexture(int width, int height, const std::function<void(uint8_t* pixels, size_t pitch)>& fill);
    void draw();
    void drawTexture();
    void drawSurface();
    // The message over what the surface shows (before it is handed on).
    void blendOverlay(SDL_Surface* surface, const PictureRect& picture);
    // The message drawn for a picture at `picture`, made again only when the
    // text or the picture's place has changed.
    const Overlay& overlayFor(const PictureRect& picture);

    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;    // the image as it is (GPU)
    SDL_Texture* enlarged_ = nullptr;  // enlarged by whole factors (GPU)
    // Drawn into the window's surface: the image as DAC entries and their
    // colours, what changed in it since it was drawn last, and the surface it
    // was drawn into (the window holds it unless that changed).
    std::vector<uint8_t> indices_;
    std::array<uint32_t, 256> colours_{};
    std::vector<uint32_t> direct_;  // or the picture's pixels, when made in RGB
    PictureRect changed_;
    bool drawn_ = false;
    SDL_Surface* drawnSurface_ = nullptr;
    int drawnW_ = 0, drawnH_ = 0;
    uint32_t format_ = 0;                 // the 32-bit format of the picture
    SDL_PixelFormat* mapping_ = nullptr;  // format_'s layout, for the colour table
    int srcW_ = 0, srcH_ = 0;
    int enlargedW_ = 0, enlargedH_ = 0;
    bool targets_ = false;  // the renderer draws into textures
    std::string overlayText_;
    // The message as drawn last, with its text and the picture's place then.
    Overlay overlayImage_;
    std::string overlayImageText_;
    PictureRect overlayImageAt_;
    SDL_Texture* overlay_ = nullptr;  // the message (GPU)
    int overlayW_ = 0, overlayH_ = 0;
    bool overlayUploaded_ = false;   // overlay_ holds overlayImage_
    bool overlayOnSurface_ = false;  // the surface shows a message: all of it is drawn next time
};

}  // namespace host
