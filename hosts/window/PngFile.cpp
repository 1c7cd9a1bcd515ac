/*
 * Turns an Image into PNG bytes and back through libpng. Writing packs the pixel words into R, G,
 * B(, A) bytes and hands them to WriteAll; the path overload runs the stream overload inside
 * WriteWholeFile. Reading goes through ReadHeader for the size, then ReadRows into a buffer of
 * that size, then unpacks into words. In both directions a libpng error lands in OnPngError, which
 * fills a PngError and jumps back into the step that was running; that step returns false, and its
 * caller frees the libpng structs.
 */
#include "hosts/window/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/Quote.h"
#include "hosts/window/OutputFile.h"

namespace pc::window {
namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// What libpng says when it gives up, kept for our own message instead of its line on
// standard error; and the system's reason, when a read or write failed.
struct PngError {
  char message[256] = {};
  int savedErrno = 0;
};

// libpng requires that its error function does not return, hence the jump. errno is copied first,
// before snprintf could change it; a message longer than 255 characters is cut.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  e->savedErrno = errno;
  std::snprintf(e->message, sizeof e->message, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

// Without a function of our own, libpng would print its warnings on standard error.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so the steps that can fail live in functions of their
// own that hold nothing but plain data.

bool WriteAll(png_structp png, png_infop info, std::FILE* file, int width, int height,
              int channels, png_bytep rows, png_textp texts, int textCount) {
  // The jump target has to be set in the function that makes the failing calls: once that function
  // has returned, jumping into it is undefined. ReadHeader and ReadRows therefore each set their
  // own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (textCount > 0) png_set_text(png, info, texts, textCount);
  // Writes the header and the text chunks set so far, so both must be set before this and the text
  // lands ahead of the pixels.
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rows + static_cast<std::size_t>(y) * width * channels);
  png_write_end(png, nullptr);
  return true;
}

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, int* width, int* height,
                int* channels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  // Palette, grey and 16-bit files are refused, not converted. That is why ReadPng may count on
  // exactly width * channels bytes in a row.
  if (png_get_bit_depth(png, info) != 8 ||
      (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA)) {
    return false;
  }
  *channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytep data, std::size_t rowBytes, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < height; ++y)
    png_read_row(png, data + static_cast<std::size_t>(y) * rowBytes, nullptr);
  // Text chunks may also follow the pixels; reading to the end into `info` lets png_get_text find
  // those too.
  png_read_end(png, info);
  return true;
}

}  // namespace

bool WritePng(std::FILE* file, const Image& image, std::string& error) {
  const int channels = image.alpha ? 4 : 3;
  const auto stride = static_cast<std::size_t>(channels);
  std::vector<png_byte> rows(static_cast<std::size_t>(image.width) * image.height * stride);
  // Both bounds matter: with too few pixels the rest of the picture stays zero, and surplus pixels
  // are ignored. Without alpha, pixel 2 = 0x112233 fills bytes 6, 7 and 8 with 0x11, 0x22, 0x33.
  for (std::size_t i = 0; i < image.pixels.size() && i * stride < rows.size(); ++i) {
    rows[i * stride] = static_cast<png_byte>(image.pixels[i] >> 16);
    rows[i * stride + 1] = static_cast<png_byte>(image.pixels[i] >> 8);
    rows[i * stride + 2] = static_cast<png_byte>(image.pixels[i]);
    if (image.alpha) rows[i * stride + 3] = static_cast<png_byte>(image.pixels[i] >> 24);
  }
  std::vector<png_text> texts(image.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[i].key = const_cast<char*>(image.texts[i].first.c_str());
    texts[i].text = const_cast<char*>(image.texts[i].second.c_str());
    texts[i].text_length = image.texts[i].second.size();
  }
  PngError why;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  errno = 0;  // a failed write leaves its reason here for OnPngError
  const bool written = info != nullptr && WriteAll(png, info, file, image.width, image.height,
                                                   channels, rows.data(), texts.data(),
                                                   static_cast<int>(texts.size()));
  // Reached after a failure as well, since the jump ends inside WriteAll and not here.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    // The system's reason comes first, then libpng's message. With neither, as when a struct could
    // not be created, it is reported as lack of memory.
    error = why.savedErrno != 0 ? std::strerror(why.savedErrno)
            : why.message[0] != 0 ? why.message
                                  : std::strerror(ENOMEM);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  return WriteWholeFile(
             path, Existing::Replace,
             [&](std::FILE* file, std::string& why) { return WritePng(file, image, why); },
             error) == WriteResult::Written;
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = cli::Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  PngError why;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  bool ok = info != nullptr && ReadHeader(png, info, file.get(), &width, &height, &channels);
  std::vector<png_byte> data;
  if (ok) {
    data.resize(static_cast<std::size_t>(width) * height * channels);
    ok = ReadRows(png, info, data.data(), static_cast<std::size_t>(width) * channels, height);
  }
  if (ok) {
    // `image` is changed only once header and rows have both been read; after a failure it still
    // holds what the caller passed in.
    image.width = width;
    image.height = height;
    image.alpha = channels == 4;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const png_byte* c = data.data() + i * static_cast<std::size_t>(channels);
      // An RGB file gets a top byte of 0, so bytes 0x12, 0x34, 0x56 become 0x00123456, the same
      // form that WritePng takes.
      image.pixels[i] = static_cast<std::uint32_t>(image.alpha ? c[3] : 0) << 24 |
                        static_cast<std::uint32_t>(c[0]) << 16 |
                        static_cast<std::uint32_t>(c[1]) << 8 | c[2];
    }
    png_textp texts = nullptr;
    // The strings belong to `info`, so they are copied before the structs are destroyed below.
    const int count = png_get_text(png, info, &texts, nullptr);
    image.texts.clear();
    for (int i = 0; i < count; ++i) image.texts.emplace_back(texts[i].key, texts[i].text);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) error = cli::Quoted(path) + ": keine lesbare PNG-Datei mit RGB zu 8 Bit";
  return ok;
}

}  // namespace pc::window
