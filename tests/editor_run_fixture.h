// The editor run in-process with its transcript.
#pragma once

#include "editor/editor.h"
#include "tests/program_run.h"

namespace wordkit::testing {

struct EditorRunFixture : ProgramRun {
  EditorRunFixture() : ProgramRun([](Host& host) { return editor::RunWordfix({}, host); }) {}
};

}  // namespace wordkit::testing
