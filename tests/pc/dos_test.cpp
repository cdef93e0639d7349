/*
 * Exercises the file and environment calls of `pc::Dos` against a real temporary folder: which
 * names are accepted, how handles and access modes behave, and what a host that watches opens is
 * told. The fixture fills the folder with a file, a subfolder and two links to a second folder
 * outside, then each test goes through a handle from open or create to close. Bytes pass either
 * through emulated memory or through a host buffer, and the results are checked on disk. The last
 * test builds its own machine, with two folders.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pc_test_host.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::dosError;

class DosTest : public ::testing::Test {
protected:
    // The rig has to exist before the body runs, because the files go into the folder it made.
    // Names are looked up when they are opened, so files added after the machine was built are
    // found.
    DosTest() : rig_(settings()) {
        put("LUMORIX.CFG", "config");
        fs::create_directory(rig_.dir() / "adir");
        std::ofstream(outside_.path() / "secret") << "keep";
        fs::create_symlink(outside_.path() / "secret", rig_.dir() / "linkout");
        fs::create_directory_symlink(outside_.path(), rig_.dir() / "linkdir");
    }
    // Static because it is called while the members are still being initialised. The variable
    // "path" is in small letters so that a test can find it as PATH.
    static pc::Settings settings() {
        pc::Settings s;
        s.environment = {{"BLASTER", "A220 I5 D1"}, {"path", "C:\\DOS"}};
        return s;
    }
    pc::Dos& dos() { return rig_.m().dos(); }
    pc::Memory& mem() { return rig_.m().memory(); }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(rig_.dir() / name, std::ios::binary) << bytes;
    }
    std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared before the rig, so it is made first and removed last, and the links in the rig's
    // folder have a target for as long as the machine exists.
    pctest::TempDir outside_;
    pctest::Rig rig_;
};

// The two results expected for one name. They differ only where nothing has that name and it is
// well formed: missing.dat is not found by the open but can be created.
struct NameCase {
    const char* name;
    uint16_t openError, createError;
};

// `DosTest` is already a gtest fixture, so only the parameter interface is added; `TestWithParam`
// would bring in the `Test` base a second time.
class DosNameTest : public DosTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DosNameTest, NamesNeverReachOutsideTheDirectory) {
    uint16_t h = 0;
    EXPECT_EQ(dos().open(GetParam().name, 0, h), GetParam().openError) << GetParam().name;
    uint16_t created = dos().create(GetParam().name, h);
    EXPECT_EQ(created, GetParam().createError) << GetParam().name;
    if (created == kNone) dos().close(h);
    EXPECT_EQ(dos().openCount(), 0);
    EXPECT_EQ(contents(outside_.path() / "secret"), "keep");
}

// A separator or a drive prefix gives path not found, even in C:LUMORIX.CFG, whose last part does
// exist. Entries that are there but are no plain file of the folder give access denied, and an
// empty name or a wildcard gives file not found. The tests are named by index, as gtest does not
// allow names with dots or slashes.
INSTANTIATE_TEST_SUITE_P(Names, DosNameTest,
                         ::testing::Values(NameCase{"missing.dat", kFileNotFound, kNone},
                                           NameCase{"", kFileNotFound, kFileNotFound},
                                           NameCase{"sub/file", kPathNotFound, kPathNotFound},
                                           NameCase{"..\\LUMORIX.CFG", kPathNotFound, kPathNotFound},
                                           NameCase{"C:LUMORIX.CFG", kPathNotFound, kPathNotFound},
                                           NameCase{"/etc/passwd", kPathNotFound, kPathNotFound},
                                           NameCase{"..", kAccessDenied, kAccessDenied},
                                           NameCase{".", kAccessDenied, kAccessDenied},
                                           NameCase{"adir", kAccessDenied, kAccessDenied},  // a directory is not a file
                                           NameCase{"linkout", kAccessDenied, kAccessDenied},  // a link to elsewhere
                                           NameCase{"linkdir", kAccessDenied, kAccessDenied},
                                           NameCase{"*.CFG", kFileNotFound, kFileNotFound}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DosTest, CreateWriteSeekReadSizeClose) {
    uint16_t h = 0, done = 0;
    ASSERT_EQ(dos().create("new.bin", h), kNone);
    // `write` and `read` take linear addresses in emulated memory, so the bytes must be put there
    // first. Reading goes to another address, so the HELLO still lying at 0x20000 can't be taken
    // for the result.
    mem().writeBlock(0x20000, "HELLO", 5);
    EXPECT_EQ(dos().write(h, 0x20000, 5, done), kNone);
    EXPECT_EQ(done, 5);
    uint32_t size = 0;
    EXPECT_EQ(dos().size(h, size), kNone);
    EXPECT_EQ(size, 5u);
    // The position counts from the start of the file. From 1 there are 4 of the 5 bytes left, so
    // asking for 10 gives 4 and no error.
    EXPECT_EQ(dos().seek(h, 1), kNone);
    EXPECT_EQ(dos().read(h, 0x30000, 10, done), kNone);
    EXPECT_EQ(done, 4);  // a read past the end gives what there is
    std::string got(4, '\0');
    mem().readBlock(0x30000, got.data(), 4);
    EXPECT_EQ(got, "ELLO");
    EXPECT_EQ(dos().close(h), kNone);
    EXPECT_EQ(contents(rig_.dir() / "new.bin"), "HELLO");

    // The handle is gone now.
    EXPECT_EQ(dos().read(h, 0x30000, 1, done), kInvalidHandle);
    // Each call checks the handle first and gives the same error, a second close included.
    EXPECT_EQ(dos().write(h, 0x30000, 1, done), kInvalidHandle);
    EXPECT_EQ(dos().seek(h, 0), kInvalidHandle);
    EXPECT_EQ(dos().size(h, size), kInvalidHandle);
    EXPECT_EQ(dos().close(h), kInvalidHandle);
}

TEST_F(DosTest, NamesMatchWithoutRegardToCaseAndCreateTruncates) {
    uint16_t h = 0, done = 0;
    ASSERT_EQ(dos().open("lumorix.cfg", 0, h), kNone);
    char text[8] = {};
    EXPECT_EQ(dos().readHost(h, text, 8, done), kNone);
    EXPECT_EQ(std::string(text, done), "config");
    dos().close(h);
    ASSERT_EQ(dos().create("Lumorix.Cfg", h), kNone);  // the same file, emptied
    dos().close(h);
    EXPECT_EQ(contents(rig_.dir() / "LUMORIX.CFG"), "");
    // Holds only on a host file system that tells capitals from small letters; elsewhere this name
    // would find LUMORIX.CFG.
    EXPECT_FALSE(fs::exists(rig_.dir() / "Lumorix.Cfg"));
}

TEST_F(DosTest, AccessModesAndOpenFileLimit) {
    uint16_t h = 0, done = 0;
    // Mode 0 reads, 1 writes and 2 does both; 3 is refused before a handle is taken, even though
    // the file exists.
    EXPECT_EQ(dos().open("LUMORIX.CFG", 3, h), kInvalidAccess);
    ASSERT_EQ(dos().open("LUMORIX.CFG", 0, h), kNone);
    EXPECT_EQ(dos().write(h, 0x20000, 1, done), kAccessDenied);
    dos().close(h);
    ASSERT_EQ(dos().open("LUMORIX.CFG", 1, h), kNone);
    EXPECT_EQ(dos().read(h, 0x20000, 1, done), kAccessDenied);
    dos().close(h);

    std::vector<uint16_t> open;
    // The limit counts handles and not files, so one file opened again and again reaches it. The
    // handles opened above must be closed by now, or the loop would fail before its end.
    for (int i = 0; i < pc::Dos::kMaxOpenFiles; ++i) {
        ASSERT_EQ(dos().open("LUMORIX.CFG", 2, h), kNone);
        open.push_back(h);
    }
    EXPECT_EQ(dos().open("LUMORIX.CFG", 0, h), kTooManyOpenFiles);
    // Creating needs a handle too and meets the same limit.
    EXPECT_EQ(dos().create("other", h), kTooManyOpenFiles);
    for (uint16_t o : open) dos().close(o);
}

// A host that brings files in as they are needed is told of an open before the
// name is looked up, so that a file it puts in place then is found; after the
// open it is told again, only of one that succeeded. A malformed name is
// refused before either.
TEST_F(DosTest, AHostHearsOfAnOpenBeforeTheLookUpAndCanPutTheFileInPlace) {
    std::vector<std::string> opening, opened;
    // The name arrives as the program wrote it, and is copied because the view need not outlive
    // the call. The file is put there in capitals, and the look-up that follows finds it without
    // regard to case. Both callbacks refer to local vectors, so no file may be opened once this
    // test has returned.
    dos().watchOpening([&](std::string_view name) {
        opening.emplace_back(name);
        if (name == "late.dat") put("LATE.DAT", "arrived");
    });
    dos().watchOpens([&](std::string_view name) { opened.emplace_back(name); });
    uint16_t h = 0, done = 0;
    ASSERT_EQ(dos().open("late.dat", 0, h), kNone);
    char bytes[8] = {};
    ASSERT_EQ(dos().readHost(h, bytes, 7, done), kNone);
    EXPECT_EQ(std::string(bytes, done), "arrived");
    dos().close(h);
    EXPECT_EQ(dos().open("never.dat", 0, h), kFileNotFound);
    EXPECT_EQ(dos().open("sub/late.dat", 0, h), kPathNotFound);
    EXPECT_EQ(opening, (std::vector<std::string>{"late.dat", "never.dat"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"late.dat"}));
}

TEST_F(DosTest, EnvironmentNamesAreCapitals) {
    EXPECT_EQ(dos().getEnv("BLASTER"), "A220 I5 D1");
    // Capitals are applied on both sides: this request is raised to match BLASTER, and the "path"
    // of the settings is found as PATH. A variable that is not set gives an empty string, not an
    // error.
    EXPECT_EQ(dos().getEnv("blaster"), "A220 I5 D1");
    EXPECT_EQ(dos().getEnv("PATH"), "C:\\DOS");
    EXPECT_EQ(dos().getEnv("COMSPEC"), "");
}

// A writable folder over a read-only one: the program sees one directory, its
// files are read from either, and everything it writes goes to the writable
// folder, the read-only one left as it was.
TEST(DosTwoFolders, WritesGoToTheWritableFolderOverTheReadOnlyOne) {
    pctest::TempDir datafiles, user, outside;
    std::ofstream(datafiles.path() / "lumorix.dat", std::ios::binary) << "show";
    std::ofstream(datafiles.path() / "LUMORIX.CFG", std::ios::binary) << "installed";
    std::ofstream(outside.path() / "secret") << "keep";
    fs::create_symlink(outside.path() / "secret", user.path() / "linkout");
    std::ofstream(user.path() / "mine.txt") << "user";
    pctest::TestHost host;
    pc::Settings settings;
    settings.directory = datafiles.path().string() + "/";  // a trailing separator changes nothing
    settings.writableDirectory = user.path();
    pc::Machine m(settings, host);
    pc::Dos& dos = m.dos();
    // Returns "(none)" when the open fails, so that a missing file can't be mistaken for an empty
    // one.
    auto read = [&dos](const char* name) {
        uint16_t h = 0, done = 0;
        char text[16] = {};
        if (dos.open(name, 0, h) != kNone) return std::string("(none)");
        dos.readHost(h, text, sizeof text, done);
        dos.close(h);
        return std::string(text, done);
    };
    uint16_t h = 0, done = 0;
    // Read from either folder, the writable one first.
    EXPECT_EQ(read("LUMORIX.DAT"), "show");
    EXPECT_EQ(read("mine.txt"), "user");
    EXPECT_EQ(read("lumorix.cfg"), "installed");
    // The read-only folder's files open for reading only.
    EXPECT_EQ(dos.open("lumorix.dat", 1, h), kAccessDenied);
    EXPECT_EQ(dos.open("lumorix.dat", 2, h), kAccessDenied);
    ASSERT_EQ(dos.open("mine.txt", 2, h), kNone);
    dos.close(h);
    // A file made over one of the read-only folder's is made in the writable one.
    ASSERT_EQ(dos.create("LUMORIX.CFG", h), kNone);
    EXPECT_EQ(dos.writeHost(h, "saved", 5, done), kNone);
    dos.close(h);
    // The name now exists in both folders, and the copy just saved hides the installed one.
    EXPECT_EQ(read("lumorix.cfg"), "saved");
    ASSERT_EQ(dos.create("new.bin", h), kNone);
    // Nothing was written, yet the close still leaves an empty file in the writable folder.
    dos.close(h);
    EXPECT_TRUE(fs::exists(user.path() / "new.bin"));
    // A link of the writable folder to elsewhere is refused as in one folder.
    EXPECT_EQ(dos.open("linkout", 0, h), kAccessDenied);
    // Creating through the link would overwrite the file outside, so it is refused and the secret
    // below must still read "keep".
    EXPECT_EQ(dos.create("linkout", h), kAccessDenied);

    // Read straight from the disk, because through the machine this name now gives the user's
    // copy.
    std::ifstream cfg(datafiles.path() / "LUMORIX.CFG");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cfg), {}), "installed");
    EXPECT_FALSE(fs::exists(datafiles.path() / "new.bin"));
    std::ifstream secret(outside.path() / "secret");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "keep");
}

}  // namespace
