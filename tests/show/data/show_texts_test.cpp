#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/base/fatal.h"
#include "show/data/datafile.h"
#include "show/data/show_texts.h"
#include "show_support/test_machine.h"
#include "support/show_fixture.h"

using testing_support::TestMachine;

namespace {

using Bytes = std::vector<uint8_t>;
using formats::CaptionEffect;

constexpr int kBadDatafileStatus = pc::exitStatus::kRebootBase + show::fatal::kBadDatafile;
constexpr int kStillRunning = -1;

// A main datafile whose chunks 1 to 11 are a byte each and whose chunk 12 is
// the texts given.
Bytes mainDatafile(const Bytes& texts) {
    std::vector<Bytes> chunks(11, Bytes{0});
    chunks.push_back(texts);
    return show_fixture::datafile(chunks);
}

// Texts of other shapes than the shipped show's, as an author may write them:
// an empty caption, a scroller of 255 characters, more credits lines than a
// byte counts, an empty credits line.
struct AuthorTexts {
    std::vector<std::pair<CaptionEffect, std::vector<show::CaptionLine>>> captions;
    std::vector<std::string> credits;

    Bytes chunk() const {
        formats::TextsWriter w;
        for (auto& [effect, lines] : captions) {
            w.caption(effect, lines.size());
            for (auto& l : lines) w.captionLine(l.row, l.text);
        }
        w.credits(credits.size());
        for (auto& c : credits) w.creditsLine(c);
        return w.bytes();
    }
};

AuthorTexts authorTexts() {
    AuthorTexts a;
    a.captions = {
        {CaptionEffect::rise, {{"GOODBYE!", 5}, {"A ROW OF 15 ABC", 1}, {"    ", 1}}},
        {CaptionEffect::scroll, {{std::string(240, 'X') + std::string(15, ' '), 0}}},
        {CaptionEffect::interlace, {}},
        {CaptionEffect::interlace, {{"ONE", 6}}},
        {CaptionEffect::scroll, {{"SHORT               ", 0}}},
        {CaptionEffect::rise, {{"", 2}, {"AFTER AN EMPTY", 3}}},
        {CaptionEffect::rise, {{"NINE", 9}}},  // rows are the effects' to clip
        {CaptionEffect::scroll, {{"LOWER case 123 ", 0}}},
    };
    for (int i = 0; i < 300; ++i) a.credits.push_back(i == 7 ? "" : "LINE " + std::to_string(i));
    return a;
}

TEST(ShowTexts, EveryCaptionAndCreditsLineReadsBackAsWritten) {
    TestMachine t;
    AuthorTexts a = authorTexts();
    Bytes chunk = a.chunk();
    chunk.insert(chunk.end(), {1, 2, 3});  // bytes after the credits are never read
    t.writeFile("lumorix.dat", mainDatafile(chunk));
    size_t blocksBefore = 0;
    auto end = t.run([&] {
        blocksBefore = t.m().heap().blockCount();
        show::openDatafile("lumorix.dat");
        show::loadShowTexts();
        show::closeDatafile();
        EXPECT_EQ(show::showTexts.chunk.size, chunk.size());
        for (uint8_t scene = 1; scene <= 8; ++scene) {
            SCOPED_TRACE("scene " + std::to_string(scene));
            show::Caption c = show::sceneCaption(scene);
            const auto& [effect, lines] = a.captions[scene - 1];
            EXPECT_EQ(c.effect, effect);
            ASSERT_EQ(c.lines.size(), lines.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(c.lines[i].text, lines[i].text);
                EXPECT_EQ(c.lines[i].row, lines[i].row);
            }
        }
        EXPECT_EQ(show::creditsLines(), a.credits);
        EXPECT_TRUE(show::sceneCaption(0).lines.empty());
        EXPECT_TRUE(show::sceneCaption(9).lines.empty());
        show::freeShowTexts();
        EXPECT_EQ(t.m().heap().blockCount(), blocksBefore);
        EXPECT_TRUE(show::creditsLines().empty());
    });
    EXPECT_EQ(end.status, kStillRunning) << end.message;
}

// A texts chunk that ends inside one of its parts, or names an effect the
// program does not have, is not the program's: fatal error 2 when it is read,
// before the show begins.
struct BadTexts {
    const char* name;
    std::function<Bytes(Bytes)> damage;  // of a good chunk
};

class BadTextsChunk : public ::testing::TestWithParam<BadTexts> {};

TEST_P(BadTextsChunk, IsFatalError2) {
    TestMachine t;
    t.type({"Enter"});
    Bytes good = show_fixture::textsChunk();
    t.writeFile("lumorix.dat", mainDatafile(GetParam().damage(good)));
    bool loaded = false;
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        show::loadShowTexts();
        loaded = true;
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(end.status, kBadDatafileStatus) << end.message;
    EXPECT_EQ(t.screenLines()[0].substr(0, 36), "Error (2): Bad or missing data file ");
}

Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// The bytes of the fixture's credits: their count, then a length and the
// characters of each line.
size_t creditsBytes() {
    size_t n = 2, text = 0;
    for (char kind : texts_shapes::kCreditsKinds)
        n += 1 + (kind == 't' ? texts_shapes::kCreditsTextLengths[text++] : 15);
    return n;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, BadTextsChunk,
    ::testing::Values(BadTexts{"Empty", [](Bytes) { return Bytes{}; }},
                      BadTexts{"OnlyAnEffect", [](Bytes b) { return cut(b, 1); }},
                      BadTexts{"EffectZero", [](Bytes b) { return b[0] = 0, b; }},
                      BadTexts{"EffectFour", [](Bytes b) { return b[0] = 4, b; }},
                      // Scene 1's scroller claims a character more than the chunk holds.
                      BadTexts{"ALineLongerThanTheChunk", [](Bytes b) { return cut(b, 3 + b[3]); }},
                      BadTexts{"ALineCountTooLarge", [](Bytes b) { return b[1] = 200, b; }},
                      BadTexts{"NoCredits", [](Bytes b) { return cut(b, b.size() - creditsBytes()); }},
                      BadTexts{"HalfACreditsCount", [](Bytes b) { return cut(b, b.size() - creditsBytes() + 1); }},
                      BadTexts{"ACreditsLineCut", [](Bytes b) { return cut(b, b.size() - 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A main datafile of the eleven chunks before the texts came: the texts chunk
// is a chunk number above the count.
TEST(ShowTexts, AMainDatafileWithoutTextsIsFatalError2) {
    TestMachine t;
    t.type({"Enter"});
    std::vector<Bytes> chunks(11, Bytes{0});
    t.writeFile("lumorix.dat", show_fixture::datafile(chunks));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        show::loadShowTexts();
    });
    EXPECT_EQ(end.status, kBadDatafileStatus) << end.message;
}

}  // namespace
