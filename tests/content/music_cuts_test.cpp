// The studio measures each piece of music just before the places where the
// show cuts it (content/show_script.h). Here the show itself runs on the
// datafiles the build makes, and every start and stop of the voice driver is
// watched: each piece is cut where the studio says, to within two retraces.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "content/show_script.h"
#include "pc/voice_driver.h"
#include "show/program/program.h"
#include "show_support/test_machine.h"

namespace fs = std::filesystem;

namespace {

struct DriverCall {
    double seconds = 0;
    uint16_t function = 0;
};

TEST(MusicCuts, TheShowCutsEachPieceWhereTheStudioMeasuresIt) {
    const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
    if (!fs::exists(show / "lumorix.dat")) GTEST_SKIP() << "this build made no datafiles";
    testing_support::TestMachine t;  // the default machine: a 386 at 33 MHz
    std::vector<std::string> names{"lumorix.dat", "CT-VOICE.DRV"};
    for (int s = 1; s <= 8; ++s) names.push_back("lumorix" + std::to_string(s) + ".dat");
    for (auto& n : names) fs::copy_file(show / n, t.dir() / n, fs::copy_options::overwrite_existing);
    t.type({"Enter"});  // "Run Demo" at the default speed
    pc::Machine& m = t.m();
    std::vector<DriverCall> calls;
    m.traps()
        .install(pc::kVoiceDriverTrap,
                 [&](pc::Registers& r) {
                     if (r.bx == 6 || r.bx == 8) calls.push_back({double(m.clock().now()) / 1e9, r.bx});
                     m.voiceDriver().call(r);
                 })
        .detach();
    pc::ProgramEnd end = t.run([] { show::programMain(); });
    ASSERT_EQ(end.status, 0) << end.message;

    // A piece starts with the first start after a stop (or the first of all)
    // and ends at the next stop; the stops come in the show's order.
    struct Piece {
        double start = 0, cut = 0;
    };
    std::vector<Piece> pieces;
    bool running = false;
    for (const DriverCall& c : calls) {
        if (c.function == 6 && !running) {
            pieces.push_back({c.seconds, 0});
            running = true;
        } else if (c.function == 8 && running) {
            pieces.back().cut = c.seconds;
            running = false;
        }
    }
    // The opening, a loading stage and a scene eight times, the closing.
    ASSERT_EQ(pieces.size(), 18u);
    std::vector<std::string> order{"opening"};
    for (int s = 1; s <= 8; ++s) order.insert(order.end(), {"loading", "scene" + std::to_string(s)});
    order.push_back("closing");
    const double tolerance = 2 / studio::kRetraceHz;
    for (size_t i = 0; i < pieces.size(); ++i) {
        double after = pieces[i].cut - pieces[i].start;
        auto cuts = studio::musicCuts(order[i]);
        ASSERT_EQ(cuts.size(), 1u) << order[i];
        std::cout << order[i] << ": cut " << after << " s after its start (the studio measures at "
                  << cuts[0].fromSeconds << " to " << cuts[0].toSeconds << " s)\n";
        EXPECT_GE(after, cuts[0].fromSeconds - tolerance) << order[i];
        EXPECT_LE(after, cuts[0].toSeconds + tolerance) << order[i];
    }
}

}  // namespace
