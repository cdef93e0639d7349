// The encoder's ceiling for a recording: the ffmpeg command line that encodes
// the frames lumorix_raw_frames writes (the recorder's own pictures, raw
// yuv420p) and a WAV of the same run with the recorder's encoder settings into
// an MP4 with the index at the front. Timed beside `lumorix --record` with the
// same options, it says how close the recorder comes to what the encoder can do.
#pragma once
#include <string>
#include <vector>

#include "host/record/recorder.h"

namespace ceiling_command {

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// rawFrames: the lumorix_raw_frames program; run: the run's lumorix options
// (the show, keys, start and end); size: WxH; fps: the --fps value.
inline std::string pipeline(const std::string& rawFrames, const std::vector<std::string>& run,
                            host::RecordQuality quality, const std::string& size, const std::string& fps,
                            const std::string& wav, const std::string& out) {
    host::EncoderSettings e = host::Recorder::encoderSettings(quality);
    std::string cmd = quoted(rawFrames);
    auto add = [&cmd](const std::string& word) {
        cmd += ' ';
        cmd += word;
    };
    for (const std::string& w : run) add(quoted(w));
    for (const std::string& w :
         {std::string("--record-size"), size, std::string("--fps"), fps, std::string("| ffmpeg -nostdin -y -v error"),
          std::string("-f rawvideo -pix_fmt yuv420p -s"), size, std::string("-r"),
          fps == "vga" ? std::string("125875/1796") : fps, std::string("-i - -i"), quoted(wav),
          std::string("-map 0:v -map 1:a -c:v libx264 -preset"), e.preset, std::string("-crf"), e.crf})
        add(w);
    if (!e.x264Params.empty()) {
        add("-x264-params");
        add(e.x264Params);
    }
    for (const std::string& w :
         {std::string("-g"), std::to_string(e.keyFrameInterval), std::string("-threads"), std::to_string(e.threads),
          std::string("-c:a aac -b:a"), std::to_string(e.audioBitRate), std::string("-aac_coder"), e.aacCoder,
          std::string("-movflags +faststart"), quoted(out)})
        add(w);
    return cmd;
}

}  // namespace ceiling_command
