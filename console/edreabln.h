// The line editor through which every answer is typed, and the abort
// protocol around it.
#pragma once

#include <cstdint>

#include "base/text_line.h"
#include "console/console.h"

namespace wordkit {

// Shows `prompt` at the start of the cursor's row and edits one line behind
// it, up to column `maxColumn`; gives the answer. `defaultAnswer` is not
// shown: it is what the Up arrow brings back. The console's AbortRequested
// is cleared on entry; the abort key (Ctrl-C, code 3) sets it and returns at
// once with an empty answer.
TextLine EDREABLN(Console& console, TextLine prompt, TextLine defaultAnswer,
                  std::int16_t maxColumn);

// Asks for TAB to confirm an abort: TAB writes the closing line, measured
// from the console's StartTime, and ends the program; any other key returns
// with AbortRequested cleared.
void ConfirmAbort(Console& console);

// Every prompt: EDREABLN up to `maxColumn`, and after an abort key the
// confirmation; a cancelled abort asks the same prompt again. Gives the
// answer. The prompts of the programs end at column 79; the directory
// lister's mask prompt passes the column it is given.
TextLine AskAgainOnAbort(Console& console, const TextLine& prompt, const TextLine& defaultAnswer,
                         std::int16_t maxColumn = 79);

}  // namespace wordkit
