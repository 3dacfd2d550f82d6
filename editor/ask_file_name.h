// The editor's file-name prompt, shared by the dictionary and word-file
// questions.
#pragma once

#include <cstdint>

#include "dictionary/text_line.h"
#include "editor/editor.h"
#include "platform/dos_files.h"

namespace wordkit::editor {

// Whether `name` can be opened with read and write access as a plain file,
// and its packed date-and-time stamp (0 when it cannot be read). A
// read-only file, a missing one and a directory do not exist here; with
// `access` kReplace, for a file that saving replaces, neither does one
// that this process cannot replace. `file` is bound to what the test
// found.
void ReadFileTime(const DosFileSystem& files, const TextLine& name, bool& exists,
                  std::uint32_t& stamp, HostFile& file, OpenAccess access = OpenAccess::kReadWrite);

// Asks `prompt` until a usable name is typed, the tag ("sanatied" for the
// dictionary, "uudstied" for the word file) choosing the remembered answer
// offered for recall. An accepted name comes back as its full lower-case
// path (the null device as typed) with ok true, its stamp and the host
// file it is bound to. A file that cannot be opened is reported, a
// directory listing offered, and ok is false.
void AskFileName(EditorState& editor, const TextLine& prompt, const TextLine& tag, TextLine& name,
                 bool& ok, std::uint32_t& stamp, HostFile& file,
                 OpenAccess access = OpenAccess::kReadWrite);

}  // namespace wordkit::editor
