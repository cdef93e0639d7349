// A recording's chapters: the show's (see chapters.h: the opening, scenes 1 to
// 8, the credits), from the survey, as marks in the file and as the text a
// video site reads from a description.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "host/session/chapters.h"
#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

// "Opening", "Scene 3", "Credits".
std::string chapterTitle(size_t index, size_t count);

// The chapters of a recording that shows the retraces from `startRetrace` up
// to `endRetrace` (not included; nothing: to the end of the run) at fpsNum /
// fpsDen frames a second: each at the time of the first frame that shows its
// first retrace, to the next one's, the last to the end. The first begins the
// file, at 0, so that the marks cover all of it: the chapter under way at the
// start, or the opening with the setup screen before it.
std::vector<RecordChapter> recordingChapters(const Survey& survey, uint64_t startRetrace,
                                             std::optional<uint64_t> endRetrace, int64_t fpsNum, int64_t fpsDen);

// Lines "0:00 Opening", "0:14 Scene 1", ...: each at its time rounded down to
// the second, so that none begins after its mark.
std::string chaptersText(const std::vector<RecordChapter>& chapters);

// --chapters-text FILE: the chapters of what was recorded, written whole when
// the run ends (those whose first retrace the recording reached).
class ChaptersTextFile final : public RunConsumer {
public:
    ChaptersTextFile(std::vector<RecordChapter> chapters) : chapters_(std::move(chapters)) {}
    // False, with the reason, when the file may not be written.
    bool open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard);

    bool takesFrames() const override { return true; }
    void frame(const pc::FrameView& f, uint64_t) override;
    void lastScreen(const pc::FrameView&, uint64_t) override {}
    bool failed() const override { return file_.failed(); }
    const std::string& failure() const override { return file_.failure(); }
    bool finish(std::string& error) override;

private:
    std::vector<RecordChapter> chapters_;
    util::OutputFile file_;
    std::optional<uint64_t> lastRetrace_;
};

}  // namespace host
