#pragma once
// A headless machine with the keyboard module, and optionally the German layout, in
// place. Every test runs in a process of its own, so module state starts at zero.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/headless/HeadlessHost.h"
#include "input/GermanLayout.h"
#include "input/KeyCodes.h"
#include "input/Keyboard.h"
#include "platform/Host.h"
#include "platform/Pc.h"

namespace input_test {

class KeyboardFixture : public ::testing::Test {
 protected:
  /// Installs the keyboard, then the layout with these BIOS flags; forgets the port
  /// traffic of the start so that tests see only what their own keys cause.
  void StartLayout(std::uint8_t biosFlags = 0) {
    pc::SetBiosKeyboardFlags(biosFlags);
    InstallKeyboard();
    InstallGermanLayout();
    host.ClearPortWrites();
  }

  /// Everything waiting in the queue, oldest first, taken the way the GUI pass takes it.
  static std::vector<KeyCode> Drain() {
    std::vector<KeyCode> codes;
    while (PopEvent()) codes.push_back(CurrentKey.load());
    return codes;
  }

  /// The bytes the program wrote to the keyboard data port.
  std::vector<std::uint8_t> KeyboardDataWrites() const {
    std::vector<std::uint8_t> bytes;
    for (const pc::PortWrite& write : host.PortWrites()) {
      if (write.port == pc::port::kKeyboardData) bytes.push_back(write.value);
    }
    return bytes;
  }

  pc::HeadlessHost host;
};

}  // namespace input_test
