// lumorix-record: the recorder's program, which lumorix runs for --record.
#include "host/launch/launch.h"
#include "host/record/record_run.h"

int main(int argc, char** argv) {
    return host::programMain(argc, argv, host::HostProgram::record, {{}, host::runRecording});
}
