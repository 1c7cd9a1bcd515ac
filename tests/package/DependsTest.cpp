// The Debian package depends on the package that holds the window's font: the shared
// libraries' packages are found by dpkg-shlibdeps, a data file's are not.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "hosts/window/FontFile.h"

namespace {

// Asks dpkg which installed package owns the window's default font, then checks that the generated
// CPack configuration names that package among its Debian dependencies. Output runs a shell
// command and collects what it prints, in pieces of up to 255 characters; the result is empty if
// the pipe cannot be opened, and the exit status is dropped.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

TEST(DebianPackage, DependsOnThePackageOfTheWindowsFont) {
  const std::string owner =
      Output(std::string("dpkg-query -S '") + pc::window::kDefaultFontPath + "' 2>/dev/null");
  // The owner stands before the first colon. With no owner the output is empty, as the error text
  // is discarded.
  const auto colon = owner.find(':');
  ASSERT_NE(colon, std::string::npos)
      << pc::window::kDefaultFontPath << " belongs to no installed package";
  const std::string package = owner.substr(0, colon);

  std::ifstream in(CPACK_CONFIG);
  std::stringstream config;
  config << in.rdbuf();
  std::smatch depends;
  const std::string text = config.str();
  ASSERT_TRUE(std::regex_search(text, depends,
                                std::regex(R"re(set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\))re")))
      << "no Depends in " << CPACK_CONFIG;
  // Borders on both sides keep a longer name, such as the package's name plus "-extra", from
  // matching.
  EXPECT_TRUE(std::regex_search(depends[1].str(), std::regex("(^|[ ,])" + package + "($|[ ,(])")))
      << "Depends: " << depends[1] << " lacks " << package;
}

}  // namespace
