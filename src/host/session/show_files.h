// The show's own files are never an output: its datafiles, CT-VOICE.DRV and
// LUMORIX.CFG in the program's folder, found as the program finds them
// (without regard to case).
#pragma once
#include "pc/machine.h"
#include "util/output_file.h"

namespace host {

// A guard for util::OutputFile that refuses a file the program reads from its
// folders (`directory`, and `writableDirectory` when set): the same file under
// any name or link, or a new file of such a name in such a folder.
util::OutputFile::Guard showFilesGuard(const pc::Settings& settings);

}  // namespace host
