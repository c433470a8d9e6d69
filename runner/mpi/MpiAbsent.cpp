// The MPI part where the program is built without MPI.
#include "runner/Mpi.h"

namespace velto::runner {

bool MpiBuilt() { return false; }

int MpiBegin(std::string* why) {
  if (why) *why = "this program was built without MPI";
  return -1;
}

void MpiEnd() {}

std::vector<RunResult> MpiCoordinate(const std::vector<RunSpec>& runs, const PoolOptions&, const Progress&) {
  std::vector<RunResult> results(runs.size());
  for (RunResult& r : results) r.message = "this program was built without MPI";
  return results;
}

void MpiServe(const PoolOptions&) {}

}  // namespace velto::runner
