/*
 * Starts the merger by handing RunMerger to RunHostProgram as WORDJOIN.
 */
#include "merger/merger.h"
#include "process/program_host.h"

int main(int argc, char** argv) {
  return wordkit::RunHostProgram(argc, argv, "WORDJOIN", wordkit::merger::RunMerger);
}
