/*
 * Opens the optional side outputs and then moves them into the session, so open() must come first
 * and a second handTo() adds nothing.
 */
#include "host/record/recording_extras.h"

namespace host {

bool RecordingExtras::open(const Options& o, const RecordingPlan& plan, const util::OutputFile::Guard& guard,
                           std::string& error) {
    if (!o.chaptersText.empty()) {
        chapters_ = std::make_unique<ChaptersTextFile>(plan.settings.chapters);
        // After a failure chapters_ still holds the unopened file, so handTo() must not follow.
        if (!chapters_->open(o.chaptersText, error, guard)) return false;
    }
    if (!o.posterFile.empty()) {
        poster_ = std::make_unique<PosterFile>(plan.format.size, plan.posterRetrace);
        if (!poster_->open(o.posterFile, error, guard)) return false;
    }
    return true;
}

void RecordingExtras::handTo(RunSession& session) {
    if (chapters_) session.addConsumer(std::move(chapters_));
    if (poster_) session.addConsumer(std::move(poster_));
}

}  // namespace host
