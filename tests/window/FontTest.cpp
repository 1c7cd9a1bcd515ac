// The PSF loader: both formats, plain and gzip, the Unicode table's reordering, Debian's
// font itself, and files that are not fonts.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/window/FontFile.h"

namespace {

using pc::vga::Font;
using Bytes = std::vector<std::uint8_t>;

// Glyph g: row r holds (g + r) & 0xFF, so every glyph and row is told apart.
std::uint8_t Row(int glyph, int row) {
  return static_cast<std::uint8_t>(glyph + row);
}

Bytes Psf1(int glyphs, int height, std::uint8_t mode) {
  Bytes b = {0x36, 0x04, mode, static_cast<std::uint8_t>(height)};
  for (int g = 0; g < glyphs; ++g) {
    for (int r = 0; r < height; ++r) b.push_back(Row(g, r));
  }
  return b;
}

void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Psf2(int glyphs, int width, int height, bool table) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  Put32(b, 0);              // version
  Put32(b, 32);             // header size
  Put32(b, table ? 1 : 0);  // flags
  Put32(b, static_cast<std::uint32_t>(glyphs));
  Put32(b, static_cast<std::uint32_t>(height * ((width + 7) / 8)));
  Put32(b, static_cast<std::uint32_t>(height));
  Put32(b, static_cast<std::uint32_t>(width));
  for (int g = 0; g < glyphs; ++g) {
    for (int r = 0; r < height * ((width + 7) / 8); ++r) b.push_back(Row(g, r));
  }
  return b;
}

std::string TempPath(const char* name) {
  return testing::TempDir() + "/" + name + std::to_string(getpid());
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void WriteGzip(const std::string& path, const Bytes& b) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, b.data(), static_cast<unsigned>(b.size()));
  gzclose(f);
}

void ExpectIdentityOrder(const Font& font) {
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < 16; ++r) {
      ASSERT_EQ(font.glyphs[c][r], Row(c, r)) << "code " << c << " row " << r;
    }
  }
}

TEST(PsfFontTest, LoadsEveryFormPlainAndCompressed) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"psf1", Psf1(256, 16, 0)},
      {"psf1-512", Psf1(512, 16, 0x01)},
      {"psf2", Psf2(256, 8, 16, false)},
      {"psf2-512", Psf2(512, 8, 16, false)},
  };
  for (const Case& c : cases) {
    for (bool gzip : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (gzip ? " gzip" : " plain"));
      const std::string path = TempPath(c.name);
      if (gzip) {
        WriteGzip(path, c.bytes);
      } else {
        WriteFile(path, c.bytes);
      }
      std::string error;
      const auto font = pc::window::LoadPsfFont(path, error);
      ASSERT_TRUE(font) << error;
      ExpectIdentityOrder(*font);
      std::remove(path.c_str());
    }
  }
}

// A font whose Unicode table puts the characters elsewhere is arranged in code page 437
// order through it; codes it has no glyph for keep the glyph at their own index.
TEST(PsfFontTest, TheUnicodeTableArrangesTheGlyphs) {
  // PSF1: glyph 0x41 is called U+2500 (the code page's C4h), glyph 0xC4 is called 'A'.
  Bytes b1 = Psf1(256, 16, 0x02);
  for (int g = 0; g < 256; ++g) {
    const int u = g == 0x41 ? 0x2500 : g == 0xC4 ? 'A' : 0xE000 + g;
    b1.push_back(static_cast<std::uint8_t>(u));
    b1.push_back(static_cast<std::uint8_t>(u >> 8));
    if (g == 0xC4) {  // a sequence after the single: not a character of its own
      for (int v : {0xFFFE, int{'B'}, 0x0301}) {
        b1.push_back(static_cast<std::uint8_t>(v));
        b1.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
    b1.push_back(0xFF);
    b1.push_back(0xFF);
  }
  // PSF2: the same swap, the table in UTF-8.
  Bytes b2 = Psf2(256, 8, 16, true);
  for (int g = 0; g < 256; ++g) {
    if (g == 0x41) {
      for (int v : {0xE2, 0x94, 0x80}) b2.push_back(static_cast<std::uint8_t>(v));  // U+2500
    } else if (g == 0xC4) {
      b2.push_back('A');
      for (int v : {0xFE, int{'B'}}) b2.push_back(static_cast<std::uint8_t>(v));
    } else {
      for (int v : {0xEE, 0x80 | (g >> 6), 0x80 | (g & 0x3F)})
        b2.push_back(static_cast<std::uint8_t>(v));
    }
    b2.push_back(0xFF);
  }
  for (const Bytes* b : {&b1, &b2}) {
    std::string error;
    const auto font = pc::vga::ParsePsf(*b, error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->glyphs[0x41][0], Row(0xC4, 0));
    EXPECT_EQ(font->glyphs[0xC4][0], Row(0x41, 0));
    EXPECT_EQ(font->glyphs['B'][0], Row('B', 0));  // named only in a sequence elsewhere
    EXPECT_EQ(font->glyphs[0x30][5], Row(0x30, 5));
  }
}

// Debian's console font, checked by eye against its glyphs: the A, the horizontal line
// (row 7 only) and the full block.
TEST(PsfFontTest, DebiansConsoleFont) {
  std::string error;
  const auto font = pc::window::LoadPsfFont(pc::window::kDefaultFontPath, error);
  ASSERT_TRUE(font) << error;
  const std::array<std::uint8_t, 16> a = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                          0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(font->glyphs['A'], a);
  std::array<std::uint8_t, 16> line{};
  line[7] = 0xFF;
  EXPECT_EQ(font->glyphs[0xC4], line);
  std::array<std::uint8_t, 16> block;
  block.fill(0xFF);
  EXPECT_EQ(font->glyphs[0xDB], block);
}

TEST(PsfFontTest, BrokenFilesAreRefusedWithAReason) {
  Bytes truncated = Psf1(256, 16, 0);
  truncated.resize(truncated.size() - 1);
  Bytes badHeader = Psf2(256, 8, 16, false);
  badHeader[10] = 0x10;  // header size far past the end
  Bytes shortTable = Psf1(256, 16, 0x02);
  shortTable.push_back(0x41);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "keine PSF-Schriftdatei"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "keine PSF-Schriftdatei"},
      {"truncated", truncated, "Datei zu kurz"},
      {"8x14", Psf1(256, 14, 0), "8×14"},
      {"9x16", Psf2(256, 9, 16, false), "9×16"},
      {"128 glyphs", Psf2(128, 8, 16, false), "weniger als 256"},
      {"bad header", badHeader, "PSF2-Kopf"},
      {"short table", shortTable, "Unicode-Tabelle"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::vga::ParsePsf(c.bytes, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PsfFontTest, UnreadableFilesNameTheFileAndTheProblem) {
  std::string error;
  EXPECT_FALSE(pc::window::LoadPsfFont("/nonexistent/font.psf", error));
  EXPECT_EQ(error, "Schrift /nonexistent/font.psf: No such file or directory");
  EXPECT_FALSE(pc::window::LoadPsfFont(testing::TempDir(), error));
  EXPECT_NE(error.find(testing::TempDir()), std::string::npos) << error;
  // A gzip stream cut short.
  const std::string path = TempPath("cut");
  WriteGzip(path, Psf1(256, 16, 0));
  std::ifstream in(path, std::ios::binary);
  Bytes gz((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gz.resize(gz.size() / 2);
  WriteFile(path, gz);
  EXPECT_FALSE(pc::window::LoadPsfFont(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  std::remove(path.c_str());
}

}  // namespace
