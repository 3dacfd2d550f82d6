// The editor's file-name prompt, shared by the dictionary and word-file
// questions.
#pragma once

#include "base/text_line.h"
#include "console/ask_file.h"
#include "console/file_names.h"
#include "drive/dos_files.h"
#include "editor/editor.h"

namespace wordkit::editor {

// Which of the two prompts is asked; each has its remembered answer, the
// dictionary's LastDictionaryAnswer, the word file's LastWordFileAnswer.
enum class FilePromptTag { kDictionary, kWordFile };

// Whether `name` can be opened with read and write access as a plain file,
// and its packed date-and-time stamp (0 when it cannot be read). A
// read-only file, a missing one, a directory and the console do not exist
// here; the other devices exist and read as empty. With `access` kReplace,
// for a file that saving replaces, neither does a file that this process
// cannot replace, nor a device but NUL.
FileTest ReadFileTime(const DosFileSystem& files, const TextLine& name,
                      OpenAccess access = OpenAccess::kReadWrite);

// Asks `prompt` until a usable name is typed, recalling the remembered
// answer of `tag`, which takes every non-empty answer. An accepted name
// comes back as its full lower-case path (the null device as typed) with
// its stamp and the host file it is bound to. A file that cannot be opened
// with `access` is reported, a directory listing offered, and the name is
// not accepted.
FileAnswer AskFileName(EditorState& editor, const TextLine& prompt, FilePromptTag tag,
                       OpenAccess access = OpenAccess::kReadWrite);

}  // namespace wordkit::editor
