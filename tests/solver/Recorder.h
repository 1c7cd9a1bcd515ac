#pragma once
// A stand-in for the solutions window and the progress line: records every piece the
// search sends, lands the report in a TextBuffer as the text pane does, and can act on
// each call (a test sets CurrentKey from there, as a key taken by a GUI pass would).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CountedString.h"
#include "platform/Cp437.h"
#include "platform/Runtime.h"
#include "solver/SearchOutput.h"
#include "text/TextBuffer.h"

namespace solver_test {

inline std::string Bytes(const ShortString& text) {
  return std::string(reinterpret_cast<const char*>(text.Data()), text.Length());
}

/// UTF-8 text as code page 437 bytes, so that expectations can be written readably.
inline std::string Cp437(std::string_view utf8) {
  return cp437::FromUtf8(utf8);
}

class Recorder final : public SearchOutput {
 public:
  explicit Recorder(std::int32_t capacity = 65535) : buffer(TextBuffer::Init(capacity)) {}
  ~Recorder() override {
    // The program keeps its buffer to the end; a test gives it back.
    if (buffer == nullptr) return;
    pc::FreeMem(buffer->data, static_cast<std::size_t>(buffer->capacity));
    pc::FreeMem(buffer, sizeof(TextBuffer));
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void AppendText(const ShortString& text) override {
    appends.push_back(Bytes(text));
    if (buffer != nullptr) buffer->Append(text);
    if (onAppend) onAppend();
  }
  void SetText(const ShortString& text) override {
    texts.push_back(Bytes(text));
    if (onSetText) onSetText();
  }

  /// Everything appended, in order.
  std::string Report() const {
    std::string all;
    for (const auto& piece : appends) all += piece;
    return all;
  }

  TextBuffer* buffer;
  std::vector<std::string> appends;
  std::vector<std::string> texts;
  std::function<void()> onAppend;
  std::function<void()> onSetText;
};

}  // namespace solver_test
