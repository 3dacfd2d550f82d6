#include "console/ask_yes_no.h"

#include "console/edreabln.h"
#include "platform/ascii_case.h"

namespace wordkit {
bool AskYesNo(Console& console, const TextLine& question, char defaultLetter, bool& abortRequested,
              double startTime) {
  const char d = UpperAscii(defaultLetter);
  const char* hint = d == 'Y' ? " (n,Y)? " : d == 'N' ? " (N,y)? " : " (n,y)? ";
  const TextLine prompt = question + hint;
  TextLine answer;
  for (;;) {
    // Keys typed while the previous step was working never answer a question.
    FlushKeyboard(console);
    AskAgainOnAbort(console, prompt, TextLine(), answer, abortRequested, startTime);
    if (answer.empty()) answer = TextLine(1, d);
    answer[0] = UpperAscii(answer[0]);
    if (answer == "Y" || answer == "N") return answer == "Y";
    console.Beep();
  }
}

}  // namespace wordkit
