// The yes/no question: a hint with the default in upper case, and nothing
// but a single Y or N accepted.
#pragma once

#include "base/text_line.h"
#include "console/console.h"

namespace wordkit {

// Asks `question` (without its question mark) and gives true for Y.
// `defaultLetter` Y or N (either case) is taken for an empty answer; any
// other letter means the question has no default.
bool AskYesNo(Console& console, const TextLine& question, char defaultLetter);

}  // namespace wordkit
