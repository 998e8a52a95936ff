// Folder parts of a name that name an existing folder keep their long host
// spelling; the file's own name and every other folder part follow the 8.3
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"
#include "text/files.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class FolderNames : public ScratchFolderTest {};

TEST_F(FolderNames, ExistingLongFolderIsUsedAsTheHostSpellsIt) {
  fs::create_directories(dir_ / "Long-Folder.v1.2/inner_folder_name");
  touch("Long-Folder.v1.2/inner_folder_name/anim.kvx");
  Result<ResolvedName> r =
      resolveName("LONG-FOLDER.V1.2\\INNER_FOLDER_NAME/ANIM.KVX", Purpose::reading);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().hostPath, inDir("Long-Folder.v1.2/inner_folder_name/anim.kvx"));
  // A new file in it gets its upper-case 8.3 name.
  Result<ResolvedName> w =
      resolveName("long-folder.v1.2/inner_folder_name/new_frame_file", Purpose::writing);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.value().hostPath, inDir("Long-Folder.v1.2/inner_folder_name/NEW_FRAM.E_F"));
}

// Taken as the host spells it, a folder is freed from the length and point
// rules only: the refused characters stay refused, and so does a blank.
TEST_F(FolderNames, ExistingFolderKeepsTheRefusedCharacters) {
  for (const char* folder : {"My Renders", "a+b", "H>I", "F|G", "x\n  echo PWNED\nrem y", "c\rr",
                             "q\"t", "s;t", "e=f", "[g]", "a,b", "l<m", "w*", "w?"}) {
    fs::create_directory(dir_ / folder);
    touch(std::string(folder) + "/anim.kvx");
    EXPECT_EQ(resolveName(std::string(folder) + "/ANIM.KVX", Purpose::reading).fault(),
              Fault::badFileName)
        << folder;
    EXPECT_EQ(resolveName(std::string(folder) + "/NEW", Purpose::writing).fault(),
              Fault::badFileName)
        << folder;
  }
  // "%", "&" and "^" are the host's: only a name the batch file writes
  // refuses them.
  fs::create_directory(dir_ / "P%PATH%");
  EXPECT_TRUE(resolveName("P%PATH%/NEW", Purpose::writing).ok());
}

TEST(BatchFileNames, RefuseWhatTheInterpreterActsOn) {
  for (const char* name : {"P%PATH%/ANIM.001", "A&B.001", "A^B.001", "E&TOUCH S8/ANIM",
                           "%1.VAR", "SUB/X%", "MY RENDERS/ANIM.VAR", "H>I/F.001",
                           "x\n  ECHO PWNED\nREM Y/ANIM.001", "C:A&B", "A\\B C\\D.VAR"}) {
    EXPECT_EQ(batchFileMayName(name).fault(), Fault::badFileName) << name;
  }
  // The file's own name too: a blank would split the copy line, "|" and
  // ">" redirect it, "+" join files.
  for (const char* name : {"TWO PWN", "A+B.VAR", "A|B", "X>Y.VAR", "SUB/A;B", "A\x01"}) {
    EXPECT_EQ(batchFileMayName(name).fault(), Fault::badFileName) << name;
  }
  // The other rules (points, lengths, a drive) are the opening's.
  for (const char* name : {"ANIM.001", "SUB/ANIM.VAR", "..\\UP\\F.001", "C:\\X\\ANIM", "",
                           ".VAR", "A.B.C", "LONGERTHANEIGHT.VARS", "/ABS/X"}) {
    EXPECT_TRUE(batchFileMayName(name).ok()) << name;
  }
}

TEST_F(FolderNames, LongFolderIsPreferredToItsShortForm) {
  fs::create_directory(dir_ / "abcdefghij");
  fs::create_directory(dir_ / "ABCDEFGH.IJ");
  EXPECT_EQ(resolveName("ABCDEFGHIJ/X", Purpose::writing).value().hostPath, inDir("abcdefghij/X"));
  fs::remove(dir_ / "abcdefghij");
  EXPECT_EQ(resolveName("ABCDEFGHIJ/X", Purpose::writing).value().hostPath, inDir("ABCDEFGH.IJ/X"));
}

TEST_F(FolderNames, FileOfTheLongNameIsNoFolder) {
  touch("abcdefghij");
  EXPECT_EQ(resolveName("ABCDEFGHIJ/X", Purpose::writing).fault(), Fault::pathNotFound);
  touch("a+b");
  EXPECT_EQ(resolveName("A+B/X", Purpose::writing).fault(), Fault::badFileName);
}

TEST_F(FolderNames, FileNameKeepsTheShortNameRules) {
  fs::create_directory(dir_ / "animations");
  touch("animations/spinning_top.kvx");
  EXPECT_EQ(resolveName("ANIMATIONS/SPINNING_TOP.KVX", Purpose::reading).fault(),
            Fault::badFileName);
  EXPECT_EQ(resolveName("ANIMATIONS/A+B", Purpose::writing).fault(), Fault::badFileName);
}

TEST_F(FolderNames, LimitCountsTheLongFolderNames) {
  // Eight folders of 14 characters, each with its separator: 120.
  std::string name;
  fs::path folder = dir_;
  for (int i = 0; i < 8; ++i) {
    const std::string part = "folder_" + std::string(6, static_cast<char>('a' + i)) + "x";
    folder /= part;
    name += part + "/";
  }
  fs::create_directories(folder);
  EXPECT_EQ(name.size(), 120u);
  EXPECT_TRUE(resolveName(name + "ANIM.KVX", Purpose::writing).ok());   // 128
  EXPECT_TRUE(resolveName(name + "ANIMA.KVX", Purpose::writing).ok());  // 129
  EXPECT_EQ(resolveName(name + "ANIMAT.KVX", Purpose::writing).fault(), Fault::badFileName);  // 130
}

TEST_F(FolderNames, MissingFolderIsToldApartFromARefusedName) {
  // Past a missing folder nothing is looked up, but every part is still
  // checked: a refused part or a name too long is "Bad file name".
  EXPECT_EQ(resolveName("MISSING/FOLDER/X", Purpose::writing).fault(), Fault::pathNotFound);
  EXPECT_EQ(resolveName("MISSING/A+B/X", Purpose::writing).fault(), Fault::badFileName);
  std::string deep = "MISSING";
  for (int i = 0; i < 10; ++i) deep += "/ABCDEFGHIJKLMNOP";  // "/ABCDEFGH.IJK" each
  EXPECT_EQ(resolveName(deep + "/X", Purpose::writing).fault(), Fault::badFileName);
}

}  // namespace
}  // namespace kvx
