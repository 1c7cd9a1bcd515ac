// The PSF loader: both formats, plain and gzip, the Unicode table's reordering, Debian's
// font itself, and files that are not fonts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "hosts/window/FontFile.h"

namespace {

using namespace std::chrono_literals;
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

// PSF1's 512-glyph form: the glyphs past the first 256 are there to be found through the
// table, and the table starts after all 512.
TEST(PsfFontTest, APsf1FontOf512GlyphsWithItsTable) {
  Bytes b = Psf1(512, 16, 0x03);
  const auto rowsOf = [&](int glyph) { return b.begin() + 4 + glyph * 16; };
  std::fill(rowsOf(300), rowsOf(301), std::uint8_t{0x5A});  // told apart from glyph 44
  std::fill(rowsOf(511), rowsOf(512), std::uint8_t{0xA5});
  for (int g = 0; g < 512; ++g) {
    const int u = g == 300 ? 0x2500 : g == 511 ? 0x00E4 : g == 'A' ? 'A' : 0xE000 + g;
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
    b.push_back(0xFF);
    b.push_back(0xFF);
  }
  std::string error;
  const auto font = pc::vga::ParsePsf(b, error);
  ASSERT_TRUE(font) << error;
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(font->glyphs[0xC4][r], 0x5A) << "row " << r;  // ─ is glyph 300
    EXPECT_EQ(font->glyphs[0x84][r], 0xA5) << "row " << r;  // ä is glyph 511
    EXPECT_EQ(font->glyphs['A'][r], Row('A', r));
  }
}

// Debian's console fonts in code page 437 order, whatever order their glyphs are in:
// the line-drawing characters, which a PC font draws alike, have their shapes.
TEST(PsfFontTest, ConsoleFontsOfEveryOrderGiveTheLineDrawingCharacters) {
  using Glyph = std::array<std::uint8_t, 16>;
  const auto fullRows = [](const Glyph& g) {
    return std::count(g.begin(), g.end(), std::uint8_t{0xFF});
  };
  const auto emptyRows = [](const Glyph& g) {
    return std::count(g.begin(), g.end(), std::uint8_t{0});
  };
  const auto bars = [](const Glyph& g) {  // runs of set bits, when every row is alike
    if (std::adjacent_find(g.begin(), g.end(), std::not_equal_to<>()) != g.end()) return -1;
    int runs = 0;
    for (int bit = 7; bit >= 0; --bit) {
      if ((g[0] >> bit & 1) && (bit == 7 || !(g[0] >> (bit + 1) & 1))) ++runs;
    }
    return runs;
  };
  for (const char* name : {"default8x16", "LatArCyrHeb-16", "latarcyrheb-sun16", "lat9w-16"}) {
    SCOPED_TRACE(name);
    std::string error;
    const auto font =
        pc::window::LoadPsfFont(std::string("/usr/share/consolefonts/") + name + ".psf.gz", error);
    ASSERT_TRUE(font) << error;
    const auto& g = font->glyphs;
    EXPECT_EQ(fullRows(g[0xC4]), 1);  // ─
    EXPECT_EQ(emptyRows(g[0xC4]), 15);
    EXPECT_EQ(fullRows(g[0xCD]), 2);  // ═
    EXPECT_EQ(emptyRows(g[0xCD]), 14);
    EXPECT_EQ(bars(g[0xB3]), 1);  // │
    EXPECT_EQ(bars(g[0xBA]), 2);  // ║
    EXPECT_EQ(fullRows(g[0xDB]), 16);  // █
    EXPECT_EQ(emptyRows(g[' ']), 16);
  }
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

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Gzipped(const std::string& path, const Bytes& b) {
  WriteGzip(path, b);
  return path;
}

// Every failure names the file (quoted, as the command line quotes) and the problem,
// on one line.
TEST(PsfFontTest, UnreadableFilesNameTheFileAndTheProblem) {
  const std::string dir = testing::TempDir();
  // A gzip stream cut short, and one whose check value is wrong (zlib's message lives in
  // the stream's memory, which gzclose frees).
  const std::string cut = Gzipped(TempPath("cut"), Psf1(256, 16, 0));
  Bytes gz = ReadAll(cut);
  gz.resize(gz.size() / 2);
  WriteFile(cut, gz);
  const std::string badCrc = Gzipped(TempPath("crc"), Psf1(256, 16, 0));
  gz = ReadAll(badCrc);
  gz[gz.size() - 8] ^= 0xFF;  // the CRC-32 of the trailer
  WriteFile(badCrc, gz);
  const std::string odd = TempPath("neue\nZeile \x1b[31mrot\xc2\x9b ä ");
  WriteFile(odd, {'x'});
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/nonexistent/font.psf", "Schrift '/nonexistent/font.psf': No such file or directory"},
      {dir, "Schrift '" + dir + "': Is a directory"},
      {"/dev/null", "Schrift '/dev/null': keine gewöhnliche Datei"},
      {cut, "Schrift '" + cut + "': unexpected end of file"},
      {badCrc, "Schrift '" + badCrc + "': incorrect data check"},
      {odd,
       "Schrift '" + TempPath("neue\\x0aZeile \\x1b[31mrot\\xc2\\x9b ä ") +
           "': keine PSF-Schriftdatei"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::window::LoadPsfFont(c.path, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  for (const std::string& p : {cut, badCrc, odd}) std::remove(p.c_str());
}

// A FIFO or a pipe is no font file: refused at once, not waited on for a writer or for
// data that never come.
TEST(PsfFontTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = TempPath("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int silent[2];
  ASSERT_EQ(pipe(silent), 0);  // the writing end stays open and says nothing
  const std::string pipePath = "/proc/self/fd/" + std::to_string(silent[0]);
  for (const std::string& path : {fifo, pipePath}) {
    auto load = std::async(std::launch::async, [&] {
      std::string error;
      const bool loaded = pc::window::LoadPsfFont(path, error).has_value();
      return std::make_pair(loaded, error);
    });
    if (load.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << path << ": still waiting";
      // Let it go, so that the test can end.
      const int fd = open(path == fifo ? fifo.c_str() : "/dev/null", O_WRONLY | O_NONBLOCK);
      if (path != fifo) close(silent[1]);
      if (fd >= 0) close(fd);
    }
    const auto [loaded, error] = load.get();
    EXPECT_FALSE(loaded) << path;
    EXPECT_EQ(error, "Schrift '" + path + "': keine gewöhnliche Datei");
  }
  close(silent[0]);
  close(silent[1]);
  std::remove(fifo.c_str());
}

}  // namespace
