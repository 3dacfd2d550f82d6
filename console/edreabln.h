// The line editor through which every answer is typed, the abort protocol
// around it, and the small console operations the programs share.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "dictionary/text_line.h"

namespace wordkit {

// Shows `prompt` at the start of the cursor's row and edits one line behind
// it, up to column `maxColumn`. `defaultAnswer` is not shown: it is what the
// Up arrow brings back. The abort key (Ctrl-C, code 3) returns at once with
// an empty answer and `abortRequested` set.
void EDREABLN(Console& console, TextLine prompt, TextLine defaultAnswer, std::int16_t maxColumn,
              TextLine& answer, bool& abortRequested);

// Asks for TAB to confirm an abort: TAB writes the closing line and ends the
// program; any other key returns with `abortRequested` cleared.
void ConfirmAbort(Console& console, double startTime, bool& abortRequested);

// Every prompt: EDREABLN at column 79, and after an abort key the
// confirmation; a cancelled abort asks the same prompt again.
void AskAgainOnAbort(Console& console, const TextLine& prompt, const TextLine& defaultAnswer,
                     TextLine& answer, bool& abortRequested, double startTime);

// Discards every keystroke waiting in the keyboard buffer.
void FlushKeyboard(Console& console);

// Moves to column 1 of the cursor's row and writes `count` blanks.
void BlankLine(Console& console, std::int16_t count);

void GetCursorShape(Console& console, std::uint8_t& start, std::uint8_t& end);
// The cursor is always made visible: bit 32 of `start` is cleared.
void SetCursorShape(Console& console, std::uint8_t start, std::uint8_t end);

// From here on console output goes to the plain standard output, so that it
// can be redirected (the help screens).
void UseStandardStreams(Console& console);

}  // namespace wordkit
