// JournalWriter: writes a recording journal's full frame batches on a thread of its own, so that the
// recording thread neither copies its frames into the page cache nor waits for the disk.
//
// A direct batch is the bytes of a page-aligned stretch of the file: the part of its first page in front
// of the batch's frames (the bytes already in the file there), the frames, and zeros up to the next page
// boundary; it is written through the file's direct handle, past the page cache. A cached batch holds
// only its frames and is written through the file's ordinary handle, and once the file is larger than the
// batch's stream lag its bytes are sent on to the disk and the pages further back leave the cache. The
// recording thread assembles frames straight into such a buffer, hands it over (with where it goes and
// the block's frame count and length as they stand behind it) and goes on filling another one; at most
// kQueued batches wait, and a recording that outpaces the disk waits for a free buffer. While batches keep
// coming within kPollingGap of each other the writer looks for them now and then, so that handing one over
// wakes no thread: every quarter of the time between the last two batches (at least kPoll, at most
// kLongestPoll), for twice that time at most. Batches further apart wake the writer, once each (a look
// that finds nothing costs a sleep as a wake does). The writer writes
// a batch, then the block's two fields through the ordinary handle, so a file whose writing was
// interrupted holds whole batches and fields that count only those; batches that wait meanwhile go
// together in one write (a disk that falls behind gets larger writes), and while the journal streams
// nothing out of the page cache yet, through the cache, so that a recording that outpaces the disk for a
// while does not wait for it. When a write fails, the writer
// keeps that batch and every batch behind it unwritten. Whatever reads, seeks or changes the file first
// waits until the writer is idle (Wait), which hands those batches back, in order, for the recording
// thread to write its own way and report.
#pragma once

#include "storage/BinaryEncoding.h"
#include "storage/MemStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using HANDLE = void*;

// A block's two fields as the file holds them (16 bytes): its frame count, then the byte length of its
// frames.
inline void EncodeBlockFields(std::int64_t frameCount, std::int64_t length, unsigned char* fields) {
  velto::files::EncodeLE(static_cast<std::uint64_t>(frameCount), fields, 8);
  velto::files::EncodeLE(static_cast<std::uint64_t>(length), fields + 8, 8);
}

struct JournalBatch {
  MemStream bytes{0};           // direct: from a page boundary of the file, a whole number of pages
  bool direct = true;           // written past the page cache (else through it, `bytes` its frames only)
  std::int64_t at = 0;          // file position of the first byte
  std::int64_t firstFrame = 0;  // journal number of the batch's first frame
  std::int64_t frameCount = 0;
  std::int64_t frameStart = 0;  // file positions of the first frame and behind the last one
  std::int64_t frameEnd = 0;
  std::int64_t fieldsAt = 0;    // the block's two fields (frame count, byte length) and their values
  std::int64_t blockFrames = 0;
  std::int64_t blockLength = 0;
  // The pages of [dropFrom, dropTo) leave the page cache once the batch was written, a cached batch
  // sent on to the disk first (nothing when dropTo is 0).
  std::int64_t dropFrom = 0;
  std::int64_t dropTo = 0;
};

class JournalWriter {
 public:
  static constexpr std::size_t kQueued = 4;

  // A writer of the open file; null when the file takes no direct writes (the journal then writes its
  // batches itself).
  static std::unique_ptr<JournalWriter> Start(HANDLE file);
  JournalWriter(HANDLE file, HANDLE direct, std::size_t alignment);
  // Writes what is queued, then ends the thread and closes the direct handle.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Offsets, lengths and buffers of direct writes are multiples of this.
  std::size_t GetAlignment() const { return alignment_; }
  // An empty batch to fill (a written one when there is one); waits while kQueued batches are queued.
  std::unique_ptr<JournalBatch> Free();
  void Submit(std::unique_ptr<JournalBatch> batch);
  // A write failed (the recording thread may ask at every frame: no lock).
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // Waits until every batch handed over was written or kept back; those kept back, in order (none when
  // all were written).
  std::vector<std::unique_ptr<JournalBatch>> Wait();
  // Tests: while paused, the writer starts no write (batches wait); resume before Wait.
  void Pause(bool paused);

 private:
  void Run();
  // Writes the batches (in file order) and the block's fields as the last one leaves them; then the
  // cached batches' advice to the page cache.
  bool Write(const std::vector<std::unique_ptr<JournalBatch>>& group) const;

  HANDLE file_;
  HANDLE direct_;
  std::size_t alignment_;
  std::mutex mutex_;
  std::condition_variable work_;  // a batch was queued, or the writer is to end
  std::condition_variable done_;  // a batch was written or kept back
  std::deque<std::unique_ptr<JournalBatch>> queue_;
  std::vector<std::unique_ptr<JournalBatch>> spare_;
  std::vector<std::unique_ptr<JournalBatch>> unwritten_;
  bool busy_ = false;
  // The writer looks for batches now and then (set while batches keep coming): a batch handed over then
  // wakes nobody. The time between the last two batches handed over sets how often it looks.
  bool polling_ = false;
  static constexpr std::chrono::microseconds kPoll{1000};
  static constexpr std::chrono::microseconds kLongestPoll{50000};
  static constexpr int kIdlePolls = 100;
  static constexpr std::chrono::microseconds kPollingGap{2000};
  std::chrono::steady_clock::time_point lastSubmit_{};
  std::chrono::steady_clock::duration gap_ = kPoll;
  bool ending_ = false;
  bool paused_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};
