#include "engine/status.h"

#include "engine/conflict.h"
#include "platform/dos/file_helpers.h"

dos::PackedTime FileTimeOf(CountedString name) {
  if (!FileExists(name)) return 0;
  // BlockFile::Open takes its access from this shared mode, so the stamp is read without asking
  // for write access; copies need read-write set again afterwards.
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 1);
  dos::IoCheck();
  dos::PackedTime stamp = file.GetTime();
  file.Close();
  dos::IoCheck();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return stamp;
}

PairState ComparePair(CountedString first, CountedString second) {
  // Each file is opened once for its presence test and its stamp.
  dos::PairAnswers answers;
  dos::PackedTime first_stamp = FileTimeOf(first);
  dos::PackedTime second_stamp = FileTimeOf(second);
  if (first_stamp > second_stamp) return PAIR_FIRST_NEWER;
  if (first_stamp < second_stamp) return PAIR_SECOND_NEWER;
  return PAIR_IDENTICAL;
}

CountedString StatusLabel(CountedString source, CountedString destination) {
  dos::PairAnswers answers;
  PairState state = ComparePair(source, destination);
  if (NeedsAttention(source, destination, state)) return kConflictLabel;
  return state == PAIR_IDENTICAL ? "Identical: " : "UnBalanced:";
}
