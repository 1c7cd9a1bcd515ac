// The key and mouse mapping: the browser's keys as the PC keyboard's physical keys
// (KeyboardEvent.code names a key by its place, as the USB usage numbers do), the
// pointer over the canvas as the mouse, touches as the left button, and a row of keys
// for touch screens.

// KeyboardEvent.code → USB usage number (keyboard page 07h): every key of a German PC
// keyboard. The machine's shared key map turns the number into set-1 make and break
// codes; the program's own German layout does the rest.
export const kUsage = new Map([
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').map((c, i) => [`Key${c}`, 0x04 + i]),
  ...'1234567890'.split('').map((c, i) => [`Digit${c}`, 0x1E + i]),
  ['Enter', 0x28], ['Escape', 0x29], ['Backspace', 0x2A], ['Tab', 0x2B], ['Space', 0x2C],
  ['Minus', 0x2D], ['Equal', 0x2E], ['BracketLeft', 0x2F], ['BracketRight', 0x30],
  // On a German keyboard the key right of Ä (#') reports as Backslash; the PC has one
  // key for both places.
  ['Backslash', 0x31], ['Semicolon', 0x33], ['Quote', 0x34], ['Backquote', 0x35],
  ['Comma', 0x36], ['Period', 0x37], ['Slash', 0x38], ['CapsLock', 0x39],
  ...Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, 0x3A + i]),
  ['PrintScreen', 0x46], ['ScrollLock', 0x47], ['Pause', 0x48], ['Insert', 0x49],
  ['Home', 0x4A], ['PageUp', 0x4B], ['Delete', 0x4C], ['End', 0x4D], ['PageDown', 0x4E],
  ['ArrowRight', 0x4F], ['ArrowLeft', 0x50], ['ArrowDown', 0x51], ['ArrowUp', 0x52],
  ['NumLock', 0x53], ['NumpadDivide', 0x54], ['NumpadMultiply', 0x55],
  ['NumpadSubtract', 0x56], ['NumpadAdd', 0x57], ['NumpadEnter', 0x58],
  ...'123456789'.split('').map((c, i) => [`Numpad${c}`, 0x59 + i]),
  ['Numpad0', 0x62], ['NumpadDecimal', 0x63], ['IntlBackslash', 0x64],
  ['ContextMenu', 0x65],
  ['ControlLeft', 0xE0], ['ShiftLeft', 0xE1], ['AltLeft', 0xE2], ['MetaLeft', 0xE3],
  ['ControlRight', 0xE4], ['ShiftRight', 0xE5], ['AltRight', 0xE6], ['MetaRight', 0xE7],
  // Older names of the Windows keys.
  ['OSLeft', 0xE3], ['OSRight', 0xE7],
]);

/// The keys of the touch row: label, usage.
export const kTouchKeys = [
  ['Esc', 0x29], ['↵', 0x28], ['←', 0x50], ['↑', 0x52], ['↓', 0x51], ['→', 0x4F],
  ['Bild↑', 0x4B], ['Bild↓', 0x4E], ['Pos1', 0x4A], ['Ende', 0x4D],
];

/// The character a key event types, or null: one Unicode character, not a combination
/// with Ctrl or the Windows key (AltGr, which some systems report as Ctrl+Alt, types).
export function typedCharacter(event) {
  if ([...event.key].length !== 1) return null;
  const altGr = event.getModifierState && event.getModifierState('AltGraph');
  if ((event.ctrlKey && !altGr) || event.metaKey) return null;
  return event.key.codePointAt(0);
}

/// Pixel (x, y) of the 720×400 screen under a client point over a canvas shown at
/// `rect` (its bounding box); points off it go to the nearest edge, as the driver clamps.
export function screenPixel(clientX, clientY, rect, width = 720, height = 400) {
  const x = Math.floor((clientX - rect.left) * width / rect.width);
  const y = Math.floor((clientY - rect.top) * height / rect.height);
  return {
    x: Math.min(Math.max(x, 0), width - 1),
    y: Math.min(Math.max(y, 0), height - 1),
  };
}

/// The driver's buttons (1 left, 2 right, 4 middle) from a pointer event's: a touch or
/// a pen down is the left button.
export function buttonsOf(event) {
  if (event.pointerType === 'touch' || event.pointerType === 'pen') {
    return event.buttons !== 0 || event.type === 'pointerdown' ? 1 : 0;
  }
  return event.buttons & 7;
}
