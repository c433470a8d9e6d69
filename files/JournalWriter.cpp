#include "files/JournalWriter.h"

#include "platform/WinFiles.h"

#include <pthread.h>

#include <algorithm>

std::unique_ptr<JournalWriter> JournalWriter::Start(HANDLE file) {
  std::size_t alignment = 0;
  HANDLE direct = platform::OpenDirectWrites(file, &alignment);
  if (!direct) return nullptr;
  return std::make_unique<JournalWriter>(file, direct, alignment);
}

JournalWriter::JournalWriter(HANDLE file, HANDLE direct, std::size_t alignment)
    : file_(file), direct_(direct), alignment_(alignment), thread_([this] { Run(); }) {}

JournalWriter::~JournalWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
  platform::CloseFile(direct_);
}

std::unique_ptr<JournalBatch> JournalWriter::Free() {
  std::unique_lock lock(mutex_);
  // A writer that looks for batches now and then is woken when the recording would wait for it.
  if (queue_.size() >= kQueued && polling_) work_.notify_one();
  done_.wait(lock, [this] { return queue_.size() < kQueued; });
  if (spare_.empty()) return std::make_unique<JournalBatch>();
  std::unique_ptr<JournalBatch> b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

void JournalWriter::Submit(std::unique_ptr<JournalBatch> batch) {
  bool wake = false;
  {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (lastSubmit_ != std::chrono::steady_clock::time_point{}) gap_ = now - lastSubmit_;
    lastSubmit_ = now;
    queue_.push_back(std::move(batch));
    wake = !polling_;
  }
  if (wake) work_.notify_one();
}

std::vector<std::unique_ptr<JournalBatch>> JournalWriter::Wait() {
  std::unique_lock lock(mutex_);
  if (!queue_.empty()) work_.notify_one();
  done_.wait(lock, [this] { return queue_.empty() && !busy_; });
  failed_.store(false, std::memory_order_release);
  std::vector<std::unique_ptr<JournalBatch>> left;
  left.swap(unwritten_);
  return left;
}

void JournalWriter::Pause(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  work_.notify_one();
}

void JournalWriter::Run() {
  // Named, so that a look at the process's threads (a profiler, a benchmark) tells the writer apart.
  pthread_setname_np(pthread_self(), "velto-journal");
  std::unique_lock lock(mutex_);
  std::vector<std::unique_ptr<JournalBatch>> group;
  const auto ready = [this] { return ending_ || (!queue_.empty() && !paused_); };
  int idle = 0;
  for (;;) {
    if (polling_) {
      // While batches keep coming they are looked for now and then rather than each one waking the
      // writer (a wake costs the recording thread more than a batch's worth of frames): four looks in
      // the time the last batch took to come, for twice that time, then the writer sleeps until woken.
      // Batches far apart thus cost a few looks each, not one every kPoll.
      const auto period = std::clamp<std::chrono::steady_clock::duration>(gap_ / 4, kPoll, kLongestPoll);
      if (!work_.wait_for(lock, period, ready)) {
        ++idle;
        if (idle >= kIdlePolls || idle * period > 2 * gap_) polling_ = false;
        continue;
      }
    } else {
      work_.wait(lock, ready);
    }
    idle = 0;
    // Looks pay only while batches come about as often as the writer would look: each look that finds
    // nothing costs the writer a sleep, as a wake does. Batches further apart wake it, once each.
    polling_ = gap_ < kPollingGap;
    if (queue_.empty()) return;
    // Every batch waiting goes in one write: a disk that falls behind gets larger writes.
    group.clear();
    while (!queue_.empty()) {
      group.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Behind a failed batch nothing is written: its frames would follow a gap.
    bool written = false;
    if (unwritten_.empty()) {
      busy_ = true;
      lock.unlock();
      written = Write(group);
      lock.lock();
      busy_ = false;
    }
    for (std::unique_ptr<JournalBatch>& b : group) {
      if (written) {
        b->bytes.Clear();
        spare_.push_back(std::move(b));
      } else {
        unwritten_.push_back(std::move(b));
      }
    }
    if (!written) failed_.store(true, std::memory_order_release);
    done_.notify_all();
  }
}

bool JournalWriter::Write(const std::vector<std::unique_ptr<JournalBatch>>& group) const {
  // Batches that follow each other in the file go in one write, direct ones through the direct handle,
  // cached ones through the ordinary one. A direct batch's last page (the part behind its frames) is the
  // next direct batch's first: of every direct batch followed by one, the pages in front of that one are
  // written.
  // More than one batch waiting: the disk takes the frames more slowly than the recording makes them.
  // Then the direct batches of a journal that streams nothing out of the page cache yet go through the
  // cache, which takes them at once (the same bytes, written out by the system later), so that the
  // recording does not come to wait for a free buffer.
  const bool throughCache = group.size() > 1 && std::all_of(group.begin(), group.end(), [](const auto& b) { return b->dropTo == 0; });
  const auto align = static_cast<std::int64_t>(alignment_);
  std::vector<platform::FilePiece> pieces;
  pieces.reserve(group.size());
  std::int64_t at = 0;
  bool direct = false;
  const auto flush = [&] {
    std::size_t n = 0;
    const bool ok = pieces.empty() ||
                    platform::WriteFileGatherAt(direct && !throughCache ? direct_ : file_, pieces.data(),
                                                static_cast<int>(pieces.size()), at, &n);
    pieces.clear();
    return ok;
  };
  std::int64_t end = -1;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const JournalBatch& b = *group[i];
    if (b.at != end || b.direct != direct) {
      // Not the continuation of the batches before: those are written first.
      if (!flush()) return false;
      at = b.at;
      direct = b.direct;
    }
    std::int64_t length = b.bytes.GetLength();
    if (b.direct) {
      const std::int64_t lastPage = (b.frameEnd - b.at) / align * align;
      if (i + 1 < group.size() && group[i + 1]->direct && group[i + 1]->at == b.at + lastPage) length = lastPage;
    }
    pieces.push_back({b.bytes.GetData(), static_cast<std::size_t>(length)});
    end = b.at + length;
  }
  if (!flush()) return false;
  const JournalBatch& b = *group.back();
  unsigned char fields[16];
  EncodeBlockFields(b.blockFrames, b.blockLength, fields);
  DWORD written = 0;
  if (!platform::WriteFileAt(file_, fields, 16, b.fieldsAt, &written) || written != 16) return false;
  for (const std::unique_ptr<JournalBatch>& c : group)
    if (c->dropTo > 0) {
      // A cached batch is sent on to the disk; a direct one is there already.
      const std::int64_t sent = c->direct ? 0 : c->frameEnd - c->frameStart;
      platform::StreamWrittenRange(file_, c->frameStart, sent, c->dropFrom, c->dropTo);
    }
  return true;
}
