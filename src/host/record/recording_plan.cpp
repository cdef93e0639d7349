#include "host/record/recording_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/record/chapter_marks.h"
#include "host/record/loudness.h"
#include "pc/vga.h"

namespace host {

namespace {

// The true peak before encoding is kept this far under the ceiling: AAC's
// decoded sound may peak a little above what it was given, and meters that
// oversample in other ways (FFmpeg's ebur128 at 192 kHz) read a peak a tenth
// or two of a dB apart. The whole show: -0.5 dBTP as measured here, recorded
// at -0.8 dB, read by FFmpeg at -1.2 dBTP and -14.4 LUFS.
constexpr double kPeakMarginDb = 0.3;

// The retrace of a point of the run (a time, or where a chapter begins).
uint64_t retraceOf(const RunPoint& p, const Survey& survey) {
    const auto& chapters = survey.chapters;
    switch (p.kind) {
        case RunPoint::Kind::Time: return pc::Vga::frameAt(p.time);
        case RunPoint::Kind::Chapter:
            if (size_t(p.chapter) < chapters.size()) return chapters[size_t(p.chapter)].retrace;
            break;
        case RunPoint::Kind::Credits:
            if (!chapters.empty()) return chapters.back().retrace;
            break;
        case RunPoint::Kind::None:
            // A frame of scene 1 with its animation playing.
            if (chapters.size() > 1)
                return pc::Vga::frameAt(chapters[1].time + pc::Nanoseconds(kDefaultPosterSeconds * 1e9));
            break;
    }
    return 0;
}

}  // namespace

bool planRecording(const Options& o, RunSession& session, RecordingPlan& plan, std::string& error) {
    const RecordFormat f = recordFormat(o);
    plan.format = f;
    RecordSettings& s = plan.settings;
    s.path = o.recordFile;
    s.audioRateHz = session.settings().audioRateHz;
    s.channels = f.channels;
    s.width = f.size.width;
    s.height = f.size.height;
    s.pictureWidth = f.size.pictureWidth;
    s.mixedRows = f.size.mixedRows;
    s.fpsNum = f.fpsNum;
    s.fpsDen = f.fpsDen;
    s.quality = o.recordQuality;
    s.startRetrace = session.startRetrace();
    // With the loudness set, the level is the target's, not the window's volume.
    s.volumePercent = f.loudnessLufs ? 100 : o.volumePercent;

    const Survey& survey = session.survey();
    s.chapters = recordingChapters(survey, s.startRetrace, session.endRetrace(), s.fpsNum, s.fpsDen);
    const uint64_t last =
        std::max(s.startRetrace, session.endRetrace() ? *session.endRetrace() - 1 : survey.endRetrace);
    plan.posterRetrace = std::clamp(retraceOf(o.posterAt, survey), s.startRetrace, last);

    if (!f.loudnessLufs) return true;
    // The same run, the sound alone.
    Options quiet = o;
    quiet.frameLog.clear();
    quiet.wavFile.clear();
    quiet.captureDir.clear();
    quiet.traceFile.clear();
    auto measuring = RunSession::open(quiet, error);
    if (!measuring) return false;
    LoudnessMeter meter(s.audioRateHz, s.channels);
    measuring->addConsumer(&meter);
    measuring->run();
    const double lufs = meter.integratedLufs(), peak = meter.truePeakDbtp();
    s.gainDb = loudnessGainDb(lufs, peak, *f.loudnessLufs, kTruePeakCeilingDbtp - kPeakMarginDb);
    if (!std::isfinite(lufs)) return true;  // silence stays as it is
    char note[160];
    std::snprintf(note, sizeof note, "sound at %.1f LUFS, true peak %.1f dBTP: recorded %+.1f dB, at %.1f LUFS", lufs,
                  peak, s.gainDb, lufs + s.gainDb);
    plan.loudnessNote = note;
    return true;
}

}  // namespace host
