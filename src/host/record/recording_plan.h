// A recording worked out before it starts, from the options and the run: the
// format that the file's kind and the options make (recordFormat: size, frame
// rate, the card's rate, channels), the gain that brings the sound to the
// loudness asked for, and the chapter marks.
//
// The gain comes from a run in virtual time with the recording's own options
// and outputs left out: the show is deterministic, so it hears to the sample
// the sound the recording will encode (see loudness.h). The chapters come from
// the session's survey.
#pragma once
#include <cstdint>
#include <string>

#include "host/common/options.h"
#include "host/record/recorder.h"
#include "host/session/run_session.h"

namespace host {

struct RecordingPlan {
    RecordSettings settings;
    RecordFormat format;
    // What the sound measured and the gain it gets, as a line for the terminal
    // (empty with the loudness off, or for silence).
    std::string loudnessNote;
    // The retrace of the poster's moment, within what is recorded.
    uint64_t posterRetrace = 0;
};

// False, with a one-line reason, when the measuring run cannot be made.
bool planRecording(const Options& o, RunSession& session, RecordingPlan& plan, std::string& error);

}  // namespace host
