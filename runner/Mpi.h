// The runner over MPI: the ranks of one job (on one machine or across a cluster's nodes) share a series.
// Rank 0 hands out the runs one at a time and collects the results in the series' order; every other
// rank makes the runs it is given through a local pool of one worker process, so that a run that brings
// its worker down fails alone (it begins once more on a fresh worker, as in a local pool) and the job goes
// on. No other channel than MPI links the ranks.
#pragma once

#include "runner/Pool.h"

#include <string>
#include <vector>

namespace velto::runner {

// Whether this program was built with MPI.
bool MpiBuilt();
// Joins the MPI job (once per process); this process's rank, or -1 (with `why`) when the program was
// built without MPI or the job could not be joined.
int MpiBegin(std::string* why);
// Leaves the job (after MpiBegin succeeded).
void MpiEnd();
// Rank 0: makes the runs across the other ranks and answers their results in order (with a single rank
// it makes them itself through a local pool of one worker). `local` says how the ranks start their
// workers.
std::vector<RunResult> MpiCoordinate(const std::vector<RunSpec>& runs, const PoolOptions& local,
                                     const Progress& progress);
// Every other rank: makes the runs rank 0 hands out until it says the series is over.
void MpiServe(const PoolOptions& local);

}  // namespace velto::runner
