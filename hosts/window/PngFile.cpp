#include "hosts/window/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pc::window {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp, so the steps that can fail live in functions of their
// own that hold nothing but plain data.

bool WriteAll(png_structp png, png_infop info, std::FILE* file, int width, int height,
              png_bytep rgb, png_textp texts, int textCount) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (textCount > 0) png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
  png_write_end(png, nullptr);
  return true;
}

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, int* width, int* height,
                int* channels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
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
  png_read_end(png, info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<png_byte> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0; i < image.pixels.size() && i * 3 < rgb.size(); ++i) {
    rgb[i * 3] = static_cast<png_byte>(image.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<png_byte>(image.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<png_byte>(image.pixels[i]);
  }
  std::vector<png_text> texts(image.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[i].key = const_cast<char*>(image.texts[i].first.c_str());
    texts[i].text = const_cast<char*>(image.texts[i].second.c_str());
    texts[i].text_length = image.texts[i].second.size();
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written =
      info != nullptr && WriteAll(png, info, file.get(), image.width, image.height, rgb.data(),
                                  texts.data(), static_cast<int>(texts.size()));
  png_destroy_write_struct(&png, &info);
  if (!written || std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    error = path + ": " + (errno != 0 ? std::strerror(errno) : "Schreibfehler");
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const png_byte* c = data.data() + i * static_cast<std::size_t>(channels);
      image.pixels[i] =
          static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    image.texts.clear();
    for (int i = 0; i < count; ++i) image.texts.emplace_back(texts[i].key, texts[i].text);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) error = path + ": keine lesbare PNG-Datei mit RGB zu 8 Bit";
  return ok;
}

}  // namespace pc::window
