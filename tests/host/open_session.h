// A run session as a command line asks for it, for a test that presents the run
// itself.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/session/run_session.h"

// The session of `args` (lumorix's options); nothing, with a failed
// expectation that says why, when the options or the session cannot be had.
inline std::unique_ptr<host::RunSession> openSession(const std::vector<std::string>& args) {
    std::string error;
    auto o = host::parseOptions(args, error);
    EXPECT_TRUE(o) << error;
    if (!o) return nullptr;
    auto s = host::RunSession::open(*o, error);
    EXPECT_TRUE(s) << error;
    return s;
}
