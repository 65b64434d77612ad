#pragma once

#include "study/StudyScheduler.h"

namespace veldran::python {

// A study as it ended: every point's counts, and whether Ctrl-C cut it
// short; or the result a merge of shards' parts gave, which took no
// threads and no time of its own.
struct StudyOutcome {
  StudyRun run;
  unsigned threads = 1;
  bool merged = false;
};

// The runs counted over all points.
std::uint64_t RunsCounted(const StudyResult& result);

}  // namespace veldran::python
