/*
 * Times the survey's chapters on the frame grid of one recording and prints them as text lines.
 * ChaptersTextFile takes ready-made marks, watches the frames go by just to learn how far the
 * recording got, and writes its text in finish().
 */
#include "host/record/chapter_marks.h"

#include "host/record/frame_pacer.h"

namespace host {

std::string chapterTitle(size_t index, size_t count) { return capitalised(chapterName(index, count)); }

std::vector<RecordChapter> recordingChapters(const Survey& survey, uint64_t startRetrace,
                                             std::optional<uint64_t> endRetrace, int64_t fpsNum, int64_t fpsDen) {
    const FramePacer pacer(fpsNum, fpsDen, startRetrace);
    auto fileTime = [&](uint64_t retrace) {
        return pacer.frameNs(pacer.firstFrameFrom(int64_t(retrace) - int64_t(startRetrace)));
    };
    // The file ends with the last retrace's frames: where the next would begin.
    const uint64_t end = endRetrace ? *endRetrace : survey.endRetrace + 1;
    const size_t count = survey.chapters.size();
    std::vector<RecordChapter> marks;
    for (size_t i = 0; i < count; ++i) {
        const Chapter& c = survey.chapters[i];
        // Relies on the chapters being in ascending order of retrace: the later ones lie past the
        // end too.
        if (c.retrace >= end) break;
        // One under way at the start begins the file.
        if (i + 1 < count && survey.chapters[i + 1].retrace <= startRetrace) continue;
        RecordChapter m;
        m.title = chapterTitle(i, count);
        // With chapters at retraces 0, 100 and 500 and a start of 300, the first is skipped and
        // the second is kept, moved up to 300.
        m.retrace = std::max(c.retrace, startRetrace);
        m.startNs = marks.empty() ? 0 : fileTime(m.retrace);
        // Each mark ends exactly where the next starts, leaving no gap or overlap.
        if (!marks.empty()) marks.back().endNs = m.startNs;
        marks.push_back(m);
    }
    if (!marks.empty()) marks.back().endNs = fileTime(end);
    return marks;
}

std::string chaptersText(const std::vector<RecordChapter>& chapters) {
    std::string text;
    for (const RecordChapter& c : chapters) text += clockText(c.startNs) + " " + c.title + "\n";
    return text;
}

bool ChaptersTextFile::open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard) {
    return file_.open(path, error, guard);
}

void ChaptersTextFile::frame(const pc::FrameView& f, uint64_t) { lastRetrace_ = f.retrace; }

bool ChaptersTextFile::finish(std::string& error) {
    // If no frame came, no chapter passes, and an empty text still goes through write and commit.
    std::vector<RecordChapter> recorded;
    for (const RecordChapter& c : chapters_)
        if (lastRetrace_ && c.retrace <= *lastRetrace_) recorded.push_back(c);
    const std::string text = chaptersText(recorded);
    file_.write(text.data(), text.size());
    return file_.commit(error);
}

}  // namespace host
