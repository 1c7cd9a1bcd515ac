// The virtual DOS: current drive and directory, standard output, program end.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "platform/Host.h"
#include "platform/Pc.h"
#include "platform/Runtime.h"

namespace {

// Checks the DOS calls through a headless host: changing directories and drives, writing lines,
// and ending the program. Each test builds its host before its first DOS call, since attaching one
// puts the current directory back to C:\DAMEN, where the expectations start. Text and Str carry
// bytes to and from ShortString by length, so characters above 7Fh pass unchanged.
ShortString Text(const std::string& text) {
  return ShortString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string Str(const ShortString& text) {
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

struct ChangeCase {
  const char* name;
  std::string path;
  bool ok;
  std::string after;  // the current directory afterwards, from C:\DAMEN
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangeDirectoryTest : public ::testing::TestWithParam<ChangeCase> {
 protected:
  // A fixture is built anew for each case, so no row sees the directory left by another.
  pc::HeadlessHost host;
};

TEST_P(ChangeDirectoryTest, ResolvesAgainstTheCurrentDirectory) {
  const ChangeCase& c = GetParam();
  ASSERT_EQ(Str(pc::DosGetCurrentDirectory()), "C:\\DAMEN");
  EXPECT_EQ(pc::DosChangeDirectory(Text(c.path)), c.ok);
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeDirectoryTest,
    ::testing::Values(ChangeCase{"Root", "\\", true, "C:\\"},
                      ChangeCase{"Absolute", "\\TOOLS\\BIN", true, "C:\\TOOLS\\BIN"},
                      ChangeCase{"Relative", "SUB\\deeper", true, "C:\\DAMEN\\SUB\\DEEPER"},
                      ChangeCase{"Parent", "..", true, "C:\\"},
                      ChangeCase{"DotsAndSlashes", "./a/../b/", true, "C:\\DAMEN\\B"},
                      ChangeCase{"WithDrive", "C:\\X.DIR", true, "C:\\X.DIR"},
                      ChangeCase{"AboveRoot", "..\\..", false, "C:\\DAMEN"},
                      ChangeCase{"Empty", "", false, "C:\\DAMEN"},
                      ChangeCase{"Wildcard", "A*", false, "C:\\DAMEN"},
                      ChangeCase{"NameTooLong", "ABCDEFGHI", false, "C:\\DAMEN"},
                      ChangeCase{"ExtensionTooLong", "A.BCDE", false, "C:\\DAMEN"},
                      ChangeCase{"DoubleBackslash", "A\\\\B", false, "C:\\DAMEN"},
                      ChangeCase{"MissingDrive", "Q:\\", false, "C:\\DAMEN"},
                      ChangeCase{"DriveOnly", "C:", false, "C:\\DAMEN"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DosTest, PathLongerThanDosAllowsIsRefused) {
  pc::HeadlessHost host;
  std::string path = "\\";
  // Each name keeps to eight characters, so only the total length, 73 with the leading backslash,
  // is left as a reason to refuse.
  for (int i = 0; i < 8; ++i) path += "ABCDEFGH\\";  // 8 x 9 = 72 characters
  EXPECT_FALSE(pc::DosChangeDirectory(Text(path)));
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "C:\\DAMEN");
}

TEST(DosTest, EachDriveKeepsItsOwnDirectory) {
  pc::HeadlessHost host;
  EXPECT_TRUE(pc::DosChangeDirectory(Text("A:\\DISK")));  // another drive's directory
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "C:\\DAMEN");
  EXPECT_TRUE(pc::DosSelectDrive('a'));
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "A:\\DISK");
  // A refused selection must leave A: current, with its directory.
  EXPECT_FALSE(pc::DosSelectDrive('Q'));
  EXPECT_FALSE(pc::DosSelectDrive('!'));
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "A:\\DISK");
  EXPECT_TRUE(pc::DosSelectDrive('C'));
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "C:\\DAMEN");
}

TEST(DosTest, AttachResetsTheDirectory) {
  {
    // The inner block destroys this host before the next one attaches; both changes, directory and
    // drive, have to be gone afterwards.
    pc::HeadlessHost host;
    ASSERT_TRUE(pc::DosChangeDirectory(Text("\\")));
    ASSERT_TRUE(pc::DosSelectDrive('A'));
  }
  pc::HeadlessHost host;
  EXPECT_EQ(Str(pc::DosGetCurrentDirectory()), "C:\\DAMEN");
}

TEST(DosTest, WriteLineEndsWithCarriageReturnLineFeed) {
  pc::HeadlessHost host;
  // The literal is split because a hex escape takes in every hex digit after it: "\xE1e" would be
  // read as one character.
  pc::DosWriteLine(
      Text("Gr\x81\xE1"
           "e"));
  // An empty text still writes its line end, hence the second \r\n expected below.
  pc::DosWriteLine(ShortString());
  EXPECT_EQ(host.StandardOutput(),
            "Gr\x81\xE1"
            "e\r\n\r\n");
}

TEST(DosTest, ExitEndsWithTheCodeAndRunsNoExitProcedures) {
  pc::HeadlessHost host;
  // Static, so that the lambda can count without a capture.
  static int runs = 0;
  pc::SetExitProcedure([] { ++runs; });
  // Under this host the program's end arrives as a ProgramEnded exception; reaching FAIL means
  // that the call came back.
  try {
    pc::DosExit(7);
    FAIL() << "DosExit returned";
  } catch (const pc::ProgramEnded& end) {
    EXPECT_EQ(end.code, 7);
    EXPECT_TRUE(end.message.empty());
  }
  EXPECT_EQ(runs, 0);
}

}  // namespace
