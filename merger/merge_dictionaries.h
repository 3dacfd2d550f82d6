// The dialogue of a merge: it opens the files, runs the merge
// (merger/merge_words.h), says what happened and ends the program on a
// fault.
#pragma once

#include <cstdint>

#include "base/text_line.h"
#include "console/console.h"
#include "merger/merge_words.h"
#include "merger/merger.h"

namespace wordkit::merger {

// Merges the merger's first and second dictionary into its merged one, or
// into the window for "con", echoing the new words as EchoNewWords asks.
// Returns after the report, or after saying that the merged dictionary
// cannot be created; every fatal fault is told and ends the program. An
// input that cannot be opened, read or closed ends it with a run-time error
// report. A merged file is written beside its name and takes its place only
// once complete, so a fault or a kill leaves an earlier file of that name
// as it was.
void MergeDictionaries(MergerState& merger);

// The lines that tell of a fault that stopped the merge, then the bell.
void ReportMergeFault(Console& console, const MergeFault& fault,
                      const TextLine& mergedDictionaryName);

// The two closing lines of a merge.
void ReportMergedFile(Console& console, const TextLine& mergedDictionaryName,
                      std::int64_t mergedWordCount);

}  // namespace wordkit::merger
