#pragma once
// The PC as the system's code sees it: processor interrupt flag, I/O ports, interrupt
// vectors, colour text memory, BIOS, mouse driver and DOS. Everything above platform/
// reaches the machine through these calls and nothing else.
//
// Which host stands behind them (the user's terminal, or a test driving the machine by
// hand) is chosen once at start; see Host.h. All calls are made from the foreground or
// from interrupt context on the one processor; none allocates, locks or throws, so all
// may be used inside interrupt handlers.

#include <cstdint>

#include "platform/CountedString.h"

namespace pc {

// ---------------------------------------------------------------------------------
// Processor

/// CLI: interrupts that arrive from now on are latched until EnableInterrupts.
void DisableInterrupts();
/// STI: delivers whatever was latched meanwhile, then lets interrupts in at once.
void EnableInterrupts();
bool InterruptsEnabled();
/// STI; HLT: sleeps until at least one interrupt has been handled, then returns with
/// interrupts enabled. The main loop's busy wait uses it so that an idle program costs
/// next to nothing; every change it waits for arrives by interrupt.
void WaitForInterrupt();

/// The virtual PC's own addition to the processor: its pace. A host may be set to run
/// the foreground at a pace (SetPace in Host.h), measured in the program's own units of
/// work; the program tells the processor how far its work has come, and the processor
/// gives the foreground just the share of time that keeps the work at that pace.
/// Interrupts are served at full speed meanwhile. Without a pace these do nothing.
///
/// `unitsDone` since the work began. The first report (or one below the last) begins it.
void ReportWork(std::uint64_t unitsDone);
/// The work is done: the foreground runs at full speed again.
void EndWork();
/// Asked in interrupt context before the foreground is held back for the pace; false
/// lets it run on for now (say, while it holds a lock the interrupt handlers need).
/// Null: always.
using PaceGuard = bool (*)();
void SetPaceGuard(PaceGuard mayHold);
/// The work's own guard, asked as the program's is: false while the work waits for the
/// foreground itself (a key it answers at its next check, say), since holding the
/// foreground back then only keeps the answer waiting. Null: always.
void SetWorkGuard(PaceGuard mayHold);

/// Also the processor's own: while the foreground waits, nothing can tell when a timer
/// tick runs, only that it ran before anything that could see it. The program may say how
/// many ticks, the next one counted as 1, can pass before one of them may change what
/// the machine shows; a host then delivers the ticks before that one late and together.
/// Asked in interrupt context. Null: no hint.
using ShowHorizon = std::uint32_t (*)();
void SetShowHorizon(ShowHorizon ticksUntilShown);

// ---------------------------------------------------------------------------------
// I/O ports

std::uint8_t InPort(std::uint16_t port);
void OutPort(std::uint16_t port, std::uint8_t value);

namespace port {
/// 8259 interrupt controller: write 20h (non-specific end of interrupt).
inline constexpr std::uint16_t kPicCommand = 0x20;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;
/// 8253/8254 interval timer: channel 0 data, mode/command register.
inline constexpr std::uint16_t kTimerChannel0 = 0x40;
inline constexpr std::uint16_t kTimerMode = 0x43;
/// Mode byte 36h: channel 0, low byte then high byte, mode 3 (square wave), binary.
inline constexpr std::uint8_t kTimerModeChannel0Square = 0x36;
/// 8042 keyboard controller: data (scan codes in, commands out) and status.
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint16_t kKeyboardStatus = 0x64;
/// Status bit values: 1 output buffer full (a byte to read), 2 input buffer full (busy).
inline constexpr std::uint8_t kStatusOutputFull = 0x01;
inline constexpr std::uint8_t kStatusInputFull = 0x02;
/// Keyboard command: set the LEDs; the next byte is the pattern (1 Scroll, 2 Num, 4 Caps).
inline constexpr std::uint8_t kKeyboardSetLeds = 0xED;
inline constexpr std::uint8_t kKeyboardAck = 0xFA;
/// 6845 CRT controller of the colour adapter: index and data ports.
inline constexpr std::uint16_t kCrtIndex = 0x3D4;
inline constexpr std::uint16_t kCrtData = 0x3D5;
/// CRT registers: cursor start (bit value 20h hides the cursor), cursor location high/low.
inline constexpr std::uint8_t kCrtCursorStart = 0x0A;
inline constexpr std::uint8_t kCrtCursorHigh = 0x0E;
inline constexpr std::uint8_t kCrtCursorLow = 0x0F;
inline constexpr std::uint8_t kCursorOffBit = 0x20;
}  // namespace port

/// The timer's input clock, and so the tick rate for a divisor d (0 counts as 65,536).
inline constexpr double kTimerInputHz = 1193181.67;

// ---------------------------------------------------------------------------------
// Interrupt vectors

/// An interrupt handler. It is entered with interrupts disabled, as the processor does,
/// and returns like IRET: the interrupt flag is put back as it was before the interrupt.
using InterruptHandler = void (*)();

inline constexpr std::uint8_t kTimerVector = 0x08;     // IRQ 0
inline constexpr std::uint8_t kKeyboardVector = 0x09;  // IRQ 1

/// Reading and writing a vector are each one indivisible step.
InterruptHandler GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, InterruptHandler handler);

// ---------------------------------------------------------------------------------
// Colour text memory (segment B800h): 25 rows of 80 cells, character then attribute.

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kVideoBytes = kScreenColumns * kScreenRows * 2;

/// Copies `count` bytes into video memory from `offset` on; the monitor shows them.
void WriteVideoMemory(std::uint16_t offset, const void* bytes, std::uint16_t count);
void ReadVideoMemory(std::uint16_t offset, void* bytes, std::uint16_t count);

// ---------------------------------------------------------------------------------
// BIOS

/// INT 10h, AH = 0Fh: the current video mode.
std::uint8_t BiosGetVideoMode();
/// INT 10h, AH = 00h: sets a video mode; mode 3 (80×25 colour text) clears the screen.
void BiosSetVideoMode(std::uint8_t mode);
/// The keyboard flag byte at 0040:0017h. Bit values: 1 right Shift, 2 left Shift,
/// 4 Ctrl, 8 Alt, 10h Scroll Lock, 20h Num Lock, 40h Caps Lock, 80h Insert.
std::uint8_t BiosKeyboardFlags();

// ---------------------------------------------------------------------------------
// Mouse driver (INT 33h). Positions are pixels of a 640×200 virtual screen in text
// mode: cell (c, r) is pixel (8c, 8r). Buttons: 1 left, 2 right, 4 middle.

/// Function 0: resets the driver. FFFFh when a driver is present, 0 when not.
std::uint16_t MouseReset();
/// Functions 7 and 8: the lowest and highest pixel the pointer may reach.
void MouseSetHorizontalRange(std::uint16_t lowest, std::uint16_t highest);
void MouseSetVerticalRange(std::uint16_t lowest, std::uint16_t highest);
/// Function 3: the button state and the pointer's pixel position.
void MouseGetState(std::uint16_t& buttons, std::uint16_t& x, std::uint16_t& y);

/// Event condition bits passed to the event procedure, and used as the event mask.
namespace mouse_event {
inline constexpr std::uint16_t kMoved = 0x01;
inline constexpr std::uint16_t kLeftDown = 0x02;
inline constexpr std::uint16_t kLeftUp = 0x04;
inline constexpr std::uint16_t kRightDown = 0x08;
inline constexpr std::uint16_t kRightUp = 0x10;
inline constexpr std::uint16_t kMiddleDown = 0x20;
inline constexpr std::uint16_t kMiddleUp = 0x40;
}  // namespace mouse_event

/// Called by the driver in interrupt context (interrupts disabled) for every event whose
/// condition bits meet the mask.
using MouseEventProcedure = void (*)(std::uint16_t condition, std::uint16_t buttons,
                                     std::uint16_t x, std::uint16_t y);
/// Function 0Ch: installs the event procedure for the events in `mask`; a null
/// procedure or mask 0 withdraws it.
void MouseSetEventProcedure(std::uint16_t mask, MouseEventProcedure procedure);
/// Function 0Fh: mickeys per 8 pixels, horizontally and vertically.
void MouseSetMickeyRatio(std::uint16_t horizontal, std::uint16_t vertical);
/// The virtual PC's own addition to the driver: the program has taken the state its
/// event procedure left (it polls that state, say once a pass). A host that delivers a
/// press and its release within one poll holds the release back until then, so that no
/// click is lost (MouseReportsSeen in Host.h). Interrupt context.
void MouseStateTaken();

// ---------------------------------------------------------------------------------
// DOS (INT 21h)

/// The current drive and directory as "C:\PATH" (at most 255 characters).
ShortString DosGetCurrentDirectory();
/// Selects the drive with this letter ('A' to 'Z'); false when there is no such drive.
bool DosSelectDrive(std::uint8_t letter);
/// Changes the current directory of the current drive; false on failure.
bool DosChangeDirectory(const ShortString& path);
/// Writes the text and a line end to standard output.
void DosWriteLine(const ShortString& text);
/// Function 4Ch: ends the process with the exit code. Low level: the run-time library's
/// EndProgram (Runtime.h) runs the exit procedures first and then calls this.
[[noreturn]] void DosExit(std::uint8_t code);

}  // namespace pc
