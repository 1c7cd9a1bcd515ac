#pragma once
// The report as a text file, for `damen --report`: the search writes through the same
// report code into a TextReport instead of the views. The pieces are encoded as they
// come and handed on in blocks, so a reader sees the first solutions while the search
// still runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CountedString.h"
#include "solver/SearchOutput.h"

enum class TextEncoding : std::uint8_t {
  Utf8,   ///< each glyph as UTF-8, lines ending in LF
  Cp437,  ///< the PC's bytes, lines ending in CR LF as its text files had them
};

/// The search's output as the text of a file: every carriage return of the report is a
/// line end; the progress line's texts are left out.
class TextReport : public SearchOutput {
 public:
  /// Encoded text is handed to Write once this much has gathered (and by Finish).
  static constexpr std::size_t kBlockSize = 16 * 1024;

  explicit TextReport(TextEncoding encoding) : encoding_(encoding) {}
  TextReport(const TextReport&) = delete;
  TextReport& operator=(const TextReport&) = delete;

  void AppendText(const ShortString& text) override;
  void SetText(const ShortString&) override {}

  /// Ends the last line (the summary has no carriage return of its own) and writes what
  /// has gathered.
  void Finish();

 protected:
  /// Takes one block of the encoded text, in order.
  virtual void Write(std::string_view bytes) = 0;

 private:
  TextEncoding encoding_;
  std::string pending_;
};
