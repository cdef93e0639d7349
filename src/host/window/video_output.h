// The window and how the emulated screen is drawn in it: title "Lumorix",
// resizable, the picture letterboxed in its 4:3 shape, presented with vsync.
//
// Scaling keeps pixels sharp: the image is first enlarged by whole factors with
// nearest-neighbour sampling to at least the size it is shown at, then brought to
// that size with linear filtering, so that no source pixel ends up a pixel wider
// than its neighbour and edges stay crisp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/common/screen_image.h"
#include "host/common/picture_rect.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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

    // Draws an image and presents it.
    void show(const ScreenImage& image);
    // Presents the last image again (after a resize or an expose).
    void redraw();
    void toggleFullscreen();
    void hide();
    void setTitle(const char* title);
    // The display's refresh interval.
    int64_t refreshIntervalNs() const;
    uint32_t windowId() const;

private:
    VideoOutput() = default;
    void upload(const ScreenImage& image);
    void draw();

    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;   // the image as it is
    SDL_Texture* enlarged_ = nullptr; // enlarged by whole factors
    int srcW_ = 0, srcH_ = 0;
    int enlargedW_ = 0, enlargedH_ = 0;
    bool targets_ = false;            // the renderer draws into textures
    bool fullscreen_ = false;
};

}  // namespace host
