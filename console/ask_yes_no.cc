#include "console/ask_yes_no.h"

#include "base/ascii_case.h"
#include "console/edreabln.h"

namespace wordkit {

bool AskYesNo(Console& console, const TextLine& question, char defaultLetter) {
  const char d = UpperAscii(defaultLetter);
  const char* hint = d == 'Y' ? " (n,Y)? " : d == 'N' ? " (N,y)? " : " (n,y)? ";
  const TextLine prompt = question + hint;
  for (;;) {
    // Keys typed while the previous step was working never answer a question.
    FlushKeyboard(console);
    TextLine answer = AskAgainOnAbort(console, prompt, TextLine());
    if (answer.empty()) answer = TextLine(1, d);
    answer[0] = UpperAscii(answer[0]);
    if (answer == "Y" || answer == "N") return answer == "Y";
    console.Beep();
  }
}

}  // namespace wordkit
