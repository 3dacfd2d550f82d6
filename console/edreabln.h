// The line editor through which every answer is typed, and the abort
// protocol around it.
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

// Every prompt: EDREABLN up to `maxColumn`, and after an abort key the
// confirmation; a cancelled abort asks the same prompt again. The prompts
// of the programs end at column 79; the directory lister's mask prompt
// passes the column it is given.
void AskAgainOnAbort(Console& console, const TextLine& prompt, const TextLine& defaultAnswer,
                     TextLine& answer, bool& abortRequested, double startTime,
                     std::int16_t maxColumn = 79);

}  // namespace wordkit
