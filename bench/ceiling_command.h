// The encoder's ceiling for a recording: the ffmpeg command line that encodes
// the frames lumorix_raw_frames writes (the recorder's own pictures, raw
// yuv420p) and a WAV of the same run's sound (the card's output at the
// recording's rate, which lumorix_raw_frames --wav writes) with the recorder's
// encoder settings, channels and gain into an MP4 with the index at the front.
// Timed beside `lumorix --record` with the same options, it says how close the
// recorder comes to what the encoder can do.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/record/recorder.h"
#include "host/record/recording_plan.h"
#include "host/session/run_session.h"

namespace ceiling_command {

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The options of `lumorix --record OUT RUN` as lumorix-record runs them: the
// key script it types when none is given, the card at the recording's rate.
// `run`: the run's lumorix options (the show, keys, start and end, size, rate,
// quality). Nothing, with the reason, for options lumorix refuses.
inline std::optional<host::Options> recordingOptions(const std::vector<std::string>& run, const std::string& out,
                                                     std::string& error) {
    std::vector<std::string> args{"--record", out};
    args.insert(args.end(), run.begin(), run.end());
    auto o = host::parseOptions(args, error);
    if (!o) return std::nullopt;
    o->machine.audioRateHz = host::recordFormat(*o).audioRateHz;
    if (o->keyItems.empty()) o->keyItems = *host::parseKeyScript(host::kDefaultKeys, error);
    return o;
}

// The recording that those options make: its settings, the gain measured as
// the recorder measures it. False, with the reason.
inline bool plan(host::Options o, host::RecordingPlan& p, std::string& error) {
    o.wavFile.clear();  // the outputs are the caller's
    o.frameLog.clear();
    auto session = host::RunSession::open(o, error);
    return session && host::planRecording(o, *session, p, error);
}
inline bool plan(const std::vector<std::string>& run, const std::string& out, host::RecordingPlan& p,
                 std::string& error) {
    auto o = recordingOptions(run, out, error);
    return o && plan(*o, p, error);
}

// rawFrames: the lumorix_raw_frames program; run: as plan()'s; the WAV of the
// run's sound; the video to `out`.
inline std::string pipeline(const std::string& rawFrames, const std::vector<std::string>& run,
                            const host::RecordSettings& s, const std::string& wav, const std::string& out) {
    host::EncoderSettings e = host::Recorder::encoderSettings(s.quality, s.channels);
    std::string cmd = quoted(rawFrames);
    auto add = [&cmd](const std::string& word) {
        cmd += ' ';
        cmd += word;
    };
    for (const std::string& w : run) add(quoted(w));
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    char gain[32];
    std::snprintf(gain, sizeof gain, "volume=%.6fdB", s.gainDb);
    for (const std::string& w :
         {std::string("| ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt yuv420p -s"), size, std::string("-r"),
          std::to_string(s.fpsNum) + "/" + std::to_string(s.fpsDen), std::string("-i - -i"), quoted(wav),
          std::string("-map 0:v -map 1:a -c:v libx264 -preset"), e.preset, std::string("-crf"), e.crf})
        add(w);
    if (!e.x264Params.empty()) {
        add("-x264-params");
        add(e.x264Params);
    }
    for (const std::string& w :
         {std::string("-g"), std::to_string(e.keyFrameInterval), std::string("-threads"), std::to_string(e.threads),
          std::string("-af"), std::string(gain), std::string("-ac"), std::to_string(s.channels),
          std::string("-c:a aac -b:a"), std::to_string(e.audioBitRate), std::string("-aac_coder"), e.aacCoder,
          std::string("-movflags +faststart"), quoted(out)})
        add(w);
    return cmd;
}

}  // namespace ceiling_command
