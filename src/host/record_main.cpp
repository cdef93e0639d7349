// lumorix-record: the recorder's program, which lumorix runs for --record.
#include "host/launch/launch.h"
#include "host/record/record_run.h"

int main(int argc, char** argv) {
    host::HostRunner recorder{
        // The card plays at the recording's rate (48 kHz for video sites), so
        // that its sound is made once and never resampled.
        [](host::Options& o) { o.machine.audioRateHz = host::recordFormat(o).audioRateHz; }, host::runRecording};
    return host::programMain(argc, argv, host::HostProgram::record, recorder);
}
