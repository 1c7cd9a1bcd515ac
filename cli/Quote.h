#pragma once
// A name or value as the user gave it, fit for a one-line message on standard error: in
// single quotes, with every byte that a terminal would act on shown as an escape (\xNN).
// The command line's errors and the window host's file errors both quote this way.
//
//   - C0 controls (00h-1Fh) and DEL (7Fh): escaped.
//   - UTF-8: letters of any script pass as they are (a German file name stays readable);
//     the C1 controls U+0080-U+009F, which some terminals take as CSI and the like,
//     are escaped byte by byte (C2h 9Bh as \xc2\x9b).
//   - Bytes that are no UTF-8 (a stray 80h-FFh, a cut sequence, an overlong form, a
//     surrogate, past U+10FFFF): escaped byte by byte, so an 8-bit terminal never sees
//     a C1 control either.

#include <string>
#include <string_view>

namespace cli {

std::string Quoted(std::string_view s);

}  // namespace cli
