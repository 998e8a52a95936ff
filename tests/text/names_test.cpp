#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "text/files.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A fresh directory that is the current one for the test's duration.
class NameResolution : public ScratchFolderTest {};

struct PartCase {
  const char* part;
  const char* shortened;  // nullptr: refused as "Bad file name"
};

TEST(ShortenPart, BringsPartsToUpperCase83OrRefusesThem) {
  const PartCase cases[] = {
      {"anim.kvx", "ANIM.KVX"},
      {"ABCDEFGHIJ", "ABCDEFGH.IJ"},
      {"ABCDEFGHIJKLMN", "ABCDEFGH.IJK"},
      {"ABC.DEFG", "ABC.DEF"},
      {"ABCDEFGH.IJ", "ABCDEFGH.IJ"},
      {"ABC.", "ABC"},
      {"A B", "A B"},
      {"\x80\xe9", "\x80\xe9"},
      {".", "."},
      {"..", ".."},
      {"MYANIMATION.KVX", nullptr},  // the ninth character opened the extension
      {"A.B.C", nullptr},
      {".BAT", nullptr},
      {"...", nullptr},
      {"", nullptr},
      {"A+B", nullptr},
      {"A,B", nullptr},
      {"A:B", nullptr},
      {"A;B", nullptr},
      {"A<B", nullptr},
      {"A=B", nullptr},
      {"A>B", nullptr},
      {"A[B", nullptr},
      {"A]B", nullptr},
      {"A|B", nullptr},
      {"A*B", nullptr},
      {"A?B", nullptr},
      {"A\"B", nullptr},
      {"A\tB", nullptr},
      // DOS devices, with any extension, in any case; near names are files.
      {"NUL", nullptr},
      {"nul.var", nullptr},
      {"Con.000", nullptr},
      {"PRN.", nullptr},
      {"AUX.BAT", nullptr},
      {"COM1", nullptr},
      {"com9.x", nullptr},
      {"LPT1.001", nullptr},
      {"lpt9", nullptr},
      {"COM0", "COM0"},
      {"LPT10", "LPT10"},
      {"NULL", "NULL"},
      {"CONS.000", "CONS.000"},
      {"ANUL", "ANUL"},
      {"COMX", "COMX"},
  };
  for (const PartCase& c : cases) {
    Result<std::string> result = shortenPart(c.part);
    if (c.shortened == nullptr) {
      EXPECT_EQ(result.fault(), Fault::badFileName) << c.part;
    } else {
      ASSERT_TRUE(result.ok()) << c.part;
      EXPECT_EQ(result.value(), c.shortened) << c.part;
    }
  }
}

struct FaultCase {
  const char* name;
  Fault fault;
};

TEST_F(NameResolution, RefusesNamesByTheirForm) {
  const FaultCase cases[] = {
      {"", Fault::badFileNameOrNumber},
      {"C:\\X", Fault::deviceUnavailable},
      {"c:x", Fault::deviceUnavailable},
      {"A:", Fault::deviceUnavailable},
      {"COM1:", Fault::deviceUnavailable},
      {"com2:", Fault::deviceUnavailable},
      {"LPT1:", Fault::deviceUnavailable},
      {"LPT3:", Fault::deviceUnavailable},
      {"PIPE:", Fault::deviceUnavailable},
      {"AB:C", Fault::badFileName},
      {"SCRN:X", Fault::badFileName},
      {"A\\\\B", Fault::badFileName},
      {"A//B", Fault::badFileName},
      {"A\\", Fault::badFileName},
      {"\\", Fault::badFileName},
      {"SUB\\.BAT", Fault::badFileName},
      {"MYANIMATION.KVX", Fault::badFileName},
      {"A+B", Fault::badFileName},
  };
  // For writing, a missing last part is no fault, so a row such as A+B can fail only because of
  // its form.
  for (const FaultCase& c : cases) {
    EXPECT_EQ(resolveName(c.name, Purpose::writing).fault(), c.fault) << c.name;
  }
}

TEST_F(NameResolution, NamesTheDevices) {
  using Kind = ResolvedName::Kind;
  const std::pair<const char*, Kind> cases[] = {
      {"SCRN:", Kind::consoleDevice},
      {"scrn:", Kind::consoleDevice},
      {"CONS:", Kind::consoleDevice},
      {"KYBD:", Kind::keyboardDevice},
  };
  for (const auto& [name, kind] : cases) {
    Result<ResolvedName> result = resolveName(name, Purpose::reading);
    ASSERT_TRUE(result.ok()) << name;
    EXPECT_EQ(result.value().kind, kind) << name;
    // A device is not looked up in the directory, so its path stays empty.
    EXPECT_EQ(result.value().hostPath, "") << name;
  }
}

TEST_F(NameResolution, CountsTheLimitOnTheShortenedNormalizedName) {
  // Nine parts of 12 characters, each written longer than its 8.3 form.
  std::string stem;
  // Each part is 17 characters as written, so the allowed name below is 164 characters long before
  // shortening; a limit applied to the raw text would refuse it.
  for (int i = 0; i < 9; ++i) stem += "/ABCDEFGHIJKLMNOP";  // "\ABCDEFGH.IJK": 13 each
  // 117 + 12 = 129 characters: allowed, and then looked up (and missing).
  EXPECT_EQ(resolveName(stem + "/ABCDEFGHIJ", Purpose::writing).fault(), Fault::pathNotFound);
  // 117 + 13 = 130 characters.
  EXPECT_EQ(resolveName(stem + "/ABCDEFGHIJK", Purpose::writing).fault(), Fault::badFileName);
}

TEST_F(NameResolution, NewFileGetsItsUpperCase83NameInTheCurrentDirectory) {
  Result<ResolvedName> result = resolveName("anim_long_name", Purpose::writing);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().kind, ResolvedName::Kind::file);
  // The first eight characters are ANIM_LON, the next three G_N, and the final "ame" is dropped.
  EXPECT_EQ(result.value().hostPath, inDir("ANIM_LON.G_N"));
}

TEST_F(NameResolution, MatchesHostEntriesIgnoringCase) {
  fs::create_directory(dir_ / "sub");
  touch("sub/anim.kvx");
  Result<ResolvedName> reading = resolveName("SUB\\ANIM.KVX", Purpose::reading);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(reading.value().hostPath, inDir("sub/anim.kvx"));
  // Writing also yields the existing spelling, so the old file is replaced instead of gaining an
  // upper-case twin.
  Result<ResolvedName> writing = resolveName("Sub/Anim.Kvx", Purpose::writing);
  ASSERT_TRUE(writing.ok());
  EXPECT_EQ(writing.value().hostPath, inDir("sub/anim.kvx"));
}

TEST_F(NameResolution, PrefersTheExactEntryThenTheSmallestMatch) {
  touch("anim.kvx");
  touch("Anim.kvx");
  // Neither entry is spelled ANIM.KVX, so byte order decides: 'A' (0x41) sorts before 'a' (0x61).
  // The two files can coexist only where the host keeps case apart.
  EXPECT_EQ(resolveName("anim.kvx", Purpose::reading).value().hostPath, inDir("Anim.kvx"));
  touch("ANIM.KVX");
  EXPECT_EQ(resolveName("anim.kvx", Purpose::reading).value().hostPath, inDir("ANIM.KVX"));
}

TEST_F(NameResolution, ResolvesDotPartsLexically) {
  fs::create_directory(dir_ / "sub");
  touch("x");
  EXPECT_EQ(resolveName("SUB\\..\\.\\X", Purpose::reading).value().hostPath, inDir("x"));
  // From here on relative names start in sub, so the leading dots must climb out of the current
  // directory itself.
  fs::current_path(dir_ / "sub");
  EXPECT_EQ(resolveName("..\\X", Purpose::reading).value().hostPath, inDir("x"));
  // The root has no parent.
  EXPECT_EQ(resolveName("\\..\\KVXNONE.X", Purpose::writing).value().hostPath, "/KVXNONE.X");
}

TEST_F(NameResolution, AbsoluteNamesStartAtTheHostRoot) {
  // The lookup needs a real entry below the root, and the scratch directory cannot supply one.
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  Result<ResolvedName> result = resolveName("\\DEV\\NULL", Purpose::reading);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().hostPath, "/dev/null");
}

TEST_F(NameResolution, ReportsMissingFilesAndDirectories) {
  touch("file.txt");
  const std::pair<const char*, Fault> cases[] = {
      {"MISSING.TXT", Fault::fileNotFound},
      {"NODIR\\X.TXT", Fault::pathNotFound},
      {"FILE.TXT\\X.TXT", Fault::pathNotFound},
  };
  for (const auto& [name, fault] : cases) {
    EXPECT_EQ(resolveName(name, Purpose::reading).fault(), fault) << name;
  }
  // Only the last part may be missing when writing; a missing folder, or a file used as one, fails
  // for both purposes.
  EXPECT_TRUE(resolveName("MISSING.TXT", Purpose::writing).ok());
  EXPECT_EQ(resolveName("NODIR\\X.TXT", Purpose::writing).fault(), Fault::pathNotFound);
  EXPECT_EQ(resolveName("FILE.TXT\\X.TXT", Purpose::writing).fault(), Fault::pathNotFound);
}

}  // namespace
}  // namespace kvx
