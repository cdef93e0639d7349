// What a real-time host may do with the run it shows besides presenting it:
// ask where it is and move it. The run session offers this much and no more,
// so that a host never holds the session itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session/chapters.h"

namespace host {

// The pass of a loop (--loop) under way.
struct LoopPass {
    unsigned number = 1;  // 1 the first
    std::string name;     // what each pass shows: "scene 8", "the show", "the run from 1:23"
    // While this pass has failed and the next is waited for, what the
    // display says ("No scene 8 - again in 3 s"); empty otherwise.
    std::string failure;
    unsigned failures = 0;  // the passes that failed so far
};

class Navigation {
public:
    virtual ~Navigation() = default;

    // The show's chapters and its end, known before the run (nothing when no
    // survey was made).
    virtual const Survey* lastSurvey() const = 0;
    // Whether the viewer's keys have made this run differ from the survey's.
    virtual bool historyChanged() const = 0;
    // The chapters of this run up to now, found as it went, and the chapter
    // shown at a retrace (nothing before the first).
    virtual const std::vector<Chapter>& chapters() const = 0;
    virtual std::optional<size_t> chapterAt(uint64_t retrace) const = 0;
    // The retrace shown last.
    virtual uint64_t retrace() const = 0;

    // Asks for the run to go on from retrace `n` (0: power-on, the key script
    // alone), or from where chapter `index` begins. The machine stops once the
    // host's call returns; a target the run never reaches (the program ends or
    // waits for a key that will not come) is shown from where the replay
    // stopped.
    virtual void seekTo(uint64_t retrace) = 0;
    virtual void seekToChapter(size_t index) = 0;
    virtual bool seekPending() const = 0;
    // Asks for the survey (lastSurvey) to be made now, while the run is shown:
    // the machine stops once the host's call returns, the survey runs, and the
    // run is replayed to the retrace after the one shown and goes on from
    // there, as after a seek. For a host that could not have it before the run
    // (the page, whose datafiles were still on their way).
    virtual void surveyNow() {}

    // The loop's pass shown (nothing when the run is not a loop). A pass ends
    // where its part of the run does, and the next is brought by a seek to the
    // loop's start.
    virtual const LoopPass* loopPass() const { return nullptr; }
};

}  // namespace host
