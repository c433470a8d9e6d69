#include "runner/Mpi.h"

#include <mpi.h>

#include <cstdint>
#include <cstring>

namespace velto::runner {

namespace {

constexpr int kTagRun = 1;     // rank 0 → a rank: the run's index (4 bytes), then the run
constexpr int kTagStop = 2;    // rank 0 → a rank: the series is over
constexpr int kTagResult = 3;  // a rank → rank 0: the run's index (4 bytes), then its result

bool g_joined = false;

std::string WithIndex(std::uint32_t index, const std::string& bytes) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((index >> (8 * i)) & 0xFF);
  return out + bytes;
}

std::uint32_t IndexOf(const std::string& bytes) {
  std::uint32_t index = 0;
  for (int i = 0; i < 4 && static_cast<std::size_t>(i) < bytes.size(); ++i)
    index |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)])) << (8 * i);
  return index;
}

void Send(const std::string& bytes, int to, int tag) {
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

// The next message from `from` (any rank with MPI_ANY_SOURCE): its bytes, sender and tag.
std::string Receive(int from, int* sender, int* tag) {
  MPI_Status status;
  MPI_Probe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  MPI_Recv(bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  if (sender) *sender = status.MPI_SOURCE;
  if (tag) *tag = status.MPI_TAG;
  return bytes;
}

}  // namespace

bool MpiBuilt() { return true; }

int MpiBegin(std::string* why) {
  int initialised = 0;
  MPI_Initialized(&initialised);
  if (!initialised) {
    int provided = 0;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
      if (why) *why = "the MPI job could not be joined";
      return -1;
    }
    g_joined = true;
  }
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

void MpiEnd() {
  if (!g_joined) return;
  int finalised = 0;
  MPI_Finalized(&finalised);
  if (!finalised) MPI_Finalize();
  g_joined = false;
}

std::vector<RunResult> MpiCoordinate(const std::vector<RunSpec>& runs, const PoolOptions& local,
                                     const Progress& progress) {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (size < 2) {
    PoolOptions one = local;
    one.workers = 1;
    return RunLocally(runs, one, progress);
  }
  std::vector<RunResult> results(runs.size());
  std::size_t next = 0, done = 0;
  int busy = 0;
  // Every rank gets a run to begin with (or the end of the series when there are fewer runs than ranks).
  for (int rank = 1; rank < size; ++rank) {
    if (next < runs.size()) {
      Send(WithIndex(static_cast<std::uint32_t>(next), EncodeSpec(runs[next])), rank, kTagRun);
      ++next;
      ++busy;
    } else {
      Send({}, rank, kTagStop);
    }
  }
  while (busy > 0) {
    int sender = 0, tag = 0;
    const std::string bytes = Receive(MPI_ANY_SOURCE, &sender, &tag);
    if (tag != kTagResult) continue;
    --busy;
    const std::uint32_t index = IndexOf(bytes);
    RunResult r;
    if (bytes.size() < 4 || index >= runs.size() || !DecodeResult(bytes.substr(4), &r)) {
      r = RunResult{};
      r.message = "rank " + std::to_string(sender) + " sent an answer that does not read";
    }
    if (index < runs.size()) {
      results[index] = std::move(r);
      ++done;
      if (progress) progress(index, results[index], done, runs.size());
    }
    if (next < runs.size()) {
      Send(WithIndex(static_cast<std::uint32_t>(next), EncodeSpec(runs[next])), sender, kTagRun);
      ++next;
      ++busy;
    } else {
      Send({}, sender, kTagStop);
    }
  }
  return results;
}

void MpiServe(const PoolOptions& local) {
  PoolOptions one = local;
  one.workers = 1;
  LocalPool pool(one);
  for (;;) {
    int tag = 0;
    const std::string bytes = Receive(0, nullptr, &tag);
    if (tag != kTagRun) return;
    RunSpec spec;
    RunResult r;
    if (bytes.size() >= 4 && DecodeSpec(bytes.substr(4), &spec))
      r = pool.Run({spec}).front();
    else
      r.message = "the run handed out does not read";
    Send(WithIndex(IndexOf(bytes), EncodeResult(r)), 0, kTagResult);
  }
}

}  // namespace velto::runner
