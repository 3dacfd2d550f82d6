/*
 * Passes the command line and RunWordfix to the host runner.
 */
#include "editor/editor.h"
#include "process/program_host.h"

int main(int argc, char** argv) {
  return wordkit::RunHostProgram(argc, argv, "WORDFIX", wordkit::editor::RunWordfix);
}
