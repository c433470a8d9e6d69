#include "files/JournalSerialize.h"

#include "expressions/Table.h"
#include "files/JournalWriter.h"
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "platform/WinFiles.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using velto::files::DecodeLE;
using velto::files::EncodeLE;
using velto::files::JournalCommand;
using velto::files::kJournalEnd;
using velto::files::kJournalKindCount;
using velto::files::kJournalKinds;
using velto::files::kVariableKindOrder;

namespace velto::files {

int JournalKindOrder(std::int32_t typeCode) {
  for (int k = 0; k < kJournalKindCount; ++k)
    if (kJournalKinds[k] == typeCode) return k;
  return -1;
}

}  // namespace velto::files

namespace {

constexpr std::int64_t kFlagsPos = 7;
constexpr std::int64_t kImageLengthPos = 11;
constexpr std::int32_t kJournalFlags = 3;
constexpr std::int32_t kFrameMarker = 1;
constexpr std::int32_t kPreludeMarker = 0;
// Fill behind the last frame of a batch written with direct writes.
constexpr unsigned char kZeros[256] = {};
// The unit of the processor's caches.
constexpr std::int64_t kCacheLine = 64;
// How much of the latest recorded frames a recording leaves in the page cache.
constexpr std::int64_t kStreamLag = 256 * 1024 * 1024;

// Messages of the header check, per kind: count differs, name not found.
constexpr int kCountMessage[kJournalKindCount] = {8, 8, 42, 43, 44, 45, 46, 47, 0};
constexpr int kNameMessage[kJournalKindCount] = {9, 9, 20, 22, 24, 23, 25, 26, 0};

// A read-ahead window over a range of the file, for scanning many small records with few reads.
class ScanReader {
 public:
  ScanReader(BinaryFile& f, std::int64_t limit) : file(f), limit(limit) {}
  // Copies n bytes at pos; false when they do not all lie below the limit.
  bool Get(std::int64_t pos, int n, void* out) {
    if (pos < 0 || n < 0 || pos > limit - n) return false;
    if (pos < bufStart || pos + n > bufStart + static_cast<std::int64_t>(bufLen)) {
      const std::int64_t want = std::min<std::int64_t>(kWindow, limit - pos);
      buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(want, n)));
      file.Seek(FilePos(pos));
      const int got = file.Read(buffer.data(), 1, static_cast<int>(want));
      bufStart = pos;
      bufLen = got > 0 ? static_cast<std::size_t>(got) : 0;
      if (bufLen < static_cast<std::size_t>(n)) return false;
    }
    std::memcpy(out, buffer.data() + (pos - bufStart), static_cast<std::size_t>(n));
    return true;
  }
  bool Int32(std::int64_t pos, std::int32_t& v) {
    unsigned char b[4];
    if (!Get(pos, 4, b)) return false;
    v = static_cast<std::int32_t>(DecodeLE(b, 4));
    return true;
  }
  bool Int64(std::int64_t pos, std::int64_t& v) {
    unsigned char b[8];
    if (!Get(pos, 8, b)) return false;
    v = static_cast<std::int64_t>(DecodeLE(b, 8));
    return true;
  }
  bool Double(std::int64_t pos, double& v) {
    unsigned char b[8];
    if (!Get(pos, 8, b)) return false;
    v = velto::files::BitsDouble(DecodeLE(b, 8));
    return true;
  }

 private:
  static constexpr std::int64_t kWindow = 1 << 20;
  BinaryFile& file;
  std::int64_t limit;
  std::vector<unsigned char> buffer;
  std::int64_t bufStart = 0;
  std::size_t bufLen = 0;
};

// The bytes of a stream up to its position, written to the file at its current position; false unless
// all of them were written.
bool WriteStream(BinaryFile& f, MemStream& s) {
  const auto n = static_cast<int>(s.GetPos().Get());
  if (n == 0) return true;
  return f.Write(s.GetData(), 1, n) == n;
}

}  // namespace

JournalSerialize::JournalSerialize() : BinaryFile(0) {}

JournalSerialize::~JournalSerialize() { JournalSerialize::Close(); }

bool JournalSerialize::Open(const kvstring& fileName, int openMode, bool withProject) {
  if (openMode == kWrite) {
    Close();
    name = fileName;
    mode = kWrite;
    return CreateJournal(withProject);
  }
  return BinaryFile::Open(fileName, openMode, withProject);
}

// ===== Recording =====

bool JournalSerialize::CreateJournal(bool withProject) {
  if (!subject) return false;
  ClearTables();
  if (withProject) {
    if (!BinaryFile::Create(true)) return false;
    // The flags word and the image (which begins with its own length, L) reach the file behind the tag
    // as a packed project file's would: the image writer flushes them at its end.
    ProjectBinFile image(*this, true);
    image.SetFlags(kJournalFlags);
    if (!image.WriteInt32(kJournalFlags)) return false;
    if (!subject->WriteImage(image) || !image.FlushStream()) return false;
    FilePos length;
    Seek(FilePos(kImageLengthPos));
    if (!ReadFilePos(length) || !CanRead(length.Get())) return false;
    SeekEnd();
  } else {
    if (!OpenUpdate()) return false;
    Seek(FilePos(kFlagsPos));
    if (!WriteInt32(kJournalFlags)) return false;
    Seek(FilePos(kImageLengthPos));
    FilePos length;
    if (!ReadFilePos(length)) return false;
    if (!CanRead(length.Get())) return false;
    Seek(FilePos(kImageLengthPos + 8 + length.Get()));
  }
  if (!WriteHeader()) return false;
  GetPos(blocksStart);
  if (!WriteInt32(0)) return false;
  latestPrelude = FilePos(0);
  if (!withProject && !SetEndOfFile(handle)) return false;
  mode = kWrite;
  return true;
}

bool JournalSerialize::WriteHeader() {
  MemStream s(4096);
  s.WriteFilePos(FilePos(0));
  for (int k = 0; k < kJournalKindCount; ++k) {
    const int n = subject->GetCount(k);
    counts[k] = n;
    entryNames[k].clear();
    entrySubtypes[k].clear();
    index[k].clear();
    s.WriteInt32(kJournalKinds[k]);
    s.WriteInt32(n);
    for (int i = 0; i < n; ++i) {
      const kvstring nm = subject->GetName(k, i);
      s.Write(nm.c_str(), 1, nm.Length() + 1);
      entryNames[k].push_back(nm);
      const std::int32_t st = subject->GetSubtype(k, i);
      entrySubtypes[k].push_back(st);
      if (k != 0) s.WriteInt32(st);
    }
  }
  s.WriteInt32(kJournalEnd);
  const FilePos h = s.GetPos() - 8;
  s.WriteAt(FilePos(0), &h.value, 8, 1);
  return WriteStream(*this, s);
}

bool JournalSerialize::BeginBlock(const JournalCommand& command) {
  // The block header goes behind the frames of the previous block.
  if (!FlushFrames()) return false;
  // Frames behind damage would not be found again.
  if (damaged) {
    ReportFile(71);
    return false;
  }
  // The entries that the journal's frames already carry keep their positions: new ones go behind them.
  if (!preludes.empty() && !ReadPreludesUpTo(preludes.back())) return false;
  FilePos end(static_cast<std::int64_t>(SeekEnd()));
  GetPos(end);
  MemStream s(static_cast<std::uint32_t>(command.name.Length() + command.record.size() + 64));
  s.Write(command.name.c_str(), 1, command.name.Length() + 1);
  s.WriteByte(command.system ? 1 : 0);
  if (!command.system) {
    s.WriteInt32(command.type);
    s.WriteInt32(command.subtype);
    if (!command.record.empty()) s.Write(command.record.data(), 1, static_cast<int>(command.record.size()));
  }
  s.WriteFilePos(FilePos(0));
  s.WriteFilePos(FilePos(0));
  const FilePos start = end + s.GetPos().Get();
  if (!WriteStream(*this, s)) {
    CutBack(end);
    ReportFile(15);
    return false;
  }
  // The block counts only once its header is in the file.
  Seek(blocksStart);
  if (!WriteInt32(static_cast<std::int32_t>(blocks.size() + 1))) {
    CutBack(end);
    ReportFile(15);
    return false;
  }
  FrameBlock b;
  b.headerStart = end;
  b.start = start;
  b.name = command.name;
  b.command = command;
  b.firstFrame = GetFrameCount();
  blocks.push_back(std::move(b));
  currentBlock = static_cast<int>(blocks.size()) - 1;
  currentFrame = GetFrameCount();
  SeekEnd();
  return true;
}

bool JournalSerialize::WriteFrame() {
  if (blocks.empty() || !subject) {
    ReportFile(15);
    return false;
  }
  // Frames the writer thread could not write are settled first (the run fails when they did not fit).
  if (writer && writer->Failed() && !WaitForWriter()) return false;
  // The frames of a batch follow each other in the frame stream, as they will in the file.
  MemStream& s = frameStream;
  if (pendingFrames == 0) StartBatch(RecordedEnd());
  const std::int64_t base = s.GetLength();
  const double time = subject->GetModelTime();
  // The fixed fields are stored straight into the stream; every kind's states are written in one call
  // and its section's length is filled in behind them.
  bool ok = false;
  if (unsigned char* head = s.Append(20)) {
    EncodeLE(static_cast<std::uint32_t>(kFrameMarker), head, 4);
    EncodeLE(static_cast<std::uint64_t>(latestPrelude.Get()), head + 4, 8);
    EncodeLE(velto::files::DoubleBits(time), head + 12, 8);
    ok = true;
  }
  for (int k = 0; ok && k < kJournalKindCount; ++k) {
    unsigned char* head = s.Append(12);
    if (!head) {
      ok = false;
      break;
    }
    EncodeLE(static_cast<std::uint32_t>(kJournalKinds[k]), head, 4);
    const int n = counts[k];
    if (n == 0) {
      EncodeLE(0, head + 4, 8);
      continue;
    }
    const FilePos at = s.GetPos();
    ok = subject->WriteStates(k, n, s);
    unsigned char* field = ok ? s.WrittenBytes(at - 8, 8) : nullptr;
    if (!field) {
      ok = false;
      break;
    }
    EncodeLE(static_cast<std::uint64_t>((s.GetPos() - at).Get()), field, 8);
  }
  if (ok) {
    unsigned char* end = s.Append(4);
    ok = end != nullptr;
    if (ok) EncodeLE(static_cast<std::uint32_t>(kJournalEnd), end, 4);
  }
  // Where the frame goes: behind the last frame recorded or read.
  const std::int64_t end = pendingStart + base;
  // The bodies noted entries new to this journal while they wrote their states: a prelude in front.
  if (ok && !pendingEntries.empty()) ok = InsertPrelude(base, end);
  const std::int64_t length = s.GetLength() - base;
  if (!ok || length > 0x7fffffff) {
    s.Truncate(FilePos(base));
    // Entries first noted by the frame that failed are new again for the next one.
    for (const auto& [body, entries] : pendingEntries) {
      std::vector<std::int32_t>& list = journalledEntries[body];
      std::erase_if(list, [&entries](std::int32_t e) { return std::find(entries.begin(), entries.end(), e) != entries.end(); });
    }
    pendingEntries.clear();
    if (ok) ReportFile(15);
    return false;
  }
  frames.push_back({end, end + length, time});
  ++pendingFrames;
  currentFrame = GetFrameCount();
  if (static_cast<std::size_t>(s.GetLength()) >= batchBytes && !HandOverBatch()) return false;
  // The next frame goes right behind this one, in memory that is cold when the buffer comes back from
  // the writer thread: its cache lines are asked for now, while the run computes the next step, so that
  // storing the frame then does not wait for the memory line by line.
  if (const unsigned char* data = s.GetData()) {
    const std::int64_t from = s.GetLength();
    const unsigned char* end = data + std::min<std::int64_t>(from + length, s.GetCapacity());
    const unsigned char* line = data + from / kCacheLine * kCacheLine;
    for (; line + 3 * kCacheLine < end; line += 4 * kCacheLine) {
      __builtin_prefetch(line, 1, 3);
      __builtin_prefetch(line + kCacheLine, 1, 3);
      __builtin_prefetch(line + 2 * kCacheLine, 1, 3);
      __builtin_prefetch(line + 3 * kCacheLine, 1, 3);
    }
    for (; line < end; line += kCacheLine) __builtin_prefetch(line, 1, 3);
  }
  return true;
}

std::int64_t JournalSerialize::RecordedEnd() const {
  return frames.size() > static_cast<std::size_t>(blocks.back().firstFrame) ? frames.back().end
                                                                            : blocks.back().start.Get();
}

void JournalSerialize::StartBatch(std::int64_t end) {
  MemStream& s = frameStream;
  s.Clear();
  s.SetFile(this);
  pendingStart = end;
  if (!writer && !writerRefused) {
    writer = JournalWriter::Start(handle);
    writerRefused = !writer;
  }
  batchDirect = writer && end >= directFrom;
  batchBytes = batchDirect ? kDirectBatchBytes : kFrameBatchBytes;
  if (!writer) return;
  // Every buffer of the writer's is aligned for direct writes, so that the buffers go round as they are.
  const auto align = static_cast<std::int64_t>(writer->GetAlignment());
  s.SetAlignment(static_cast<std::uint32_t>(align));
  // A batch is handed over with the frame that takes it to batchBytes: room for that frame (as long as
  // the last one) and the pages around it from the start, so that the buffer is not doubled for it (the
  // writer's buffers go round as they are, each as large as the largest batch).
  const std::int64_t frame = frames.empty() ? 0 : frames.back().end - frames.back().start;
  s.Reserve(FilePos(static_cast<std::int64_t>(batchBytes) + frame + 2 * align));
  if (!batchDirect) return;
  // The batch starts on the page boundary in front of its first frame, with the bytes the file holds
  // there: those of the batch before (kept) or, behind anything else, read back (the writer is idle
  // then: a batch handed over leaves its last page's bytes kept).
  const std::int64_t from = end / align * align;
  const int prefix = static_cast<int>(end - from);
  if (prefix == 0) return;
  if (carryEnd == end && static_cast<int>(carry.size()) == prefix) {
    s.Write(carry.data(), 1, prefix);
  } else {
    // Nothing else writes the file now: batches are handed over only behind the kept bytes.
    FilePos kept;
    GetPos(kept);
    Seek(FilePos(from));
    s.Reserve(FilePos(static_cast<std::int64_t>(prefix)));
    carry.resize(static_cast<std::size_t>(prefix));
    const bool read = Read(carry.data(), 1, prefix) == prefix;
    Seek(kept);
    // Unread, the batch starts at its frame and is written here.
    if (!read) return;
    s.Write(carry.data(), 1, prefix);
  }
  pendingStart = from;
}

void JournalSerialize::KeepCarry(const unsigned char* data, std::int64_t at, std::int64_t end) {
  carryEnd = -1;
  if (!writer) return;
  const auto align = static_cast<std::int64_t>(writer->GetAlignment());
  const std::int64_t from = std::max(at, end / align * align);
  carry.assign(data + (from - at), data + (end - at));
  carryEnd = end;
}

bool JournalSerialize::HandOverBatch() {
  if (!writer || pendingFrames == 0) return FlushFrames();
  const auto align = batchDirect ? static_cast<std::int64_t>(writer->GetAlignment()) : 1;
  if (pendingStart % align != 0) return FlushFrames();
  // Direct: zeros up to the page boundary behind the last frame.
  MemStream& s = frameStream;
  const std::int64_t end = pendingStart + s.GetLength();
  s.SetPos(FilePos(s.GetLength()));
  for (std::int64_t pad = (align - s.GetLength() % align) % align; pad > 0;) {
    const int n = static_cast<int>(std::min<std::int64_t>(pad, sizeof kZeros));
    s.Write(kZeros, 1, n);
    pad -= n;
  }
  KeepCarry(s.GetData(), pendingStart, end);
  std::unique_ptr<JournalBatch> b = writer->Free();
  b->bytes.SetAlignment(static_cast<std::uint32_t>(writer->GetAlignment()));
  b->bytes.Swap(s);
  // A fresh buffer takes a batch without growing.
  if (!s.HasBuffer()) s.Reserve(FilePos(b->bytes.GetCapacity()));
  FrameBlock& block = blocks.back();
  b->at = pendingStart;
  b->firstFrame = GetFrameCount() - static_cast<std::int64_t>(pendingFrames);
  b->frameCount = static_cast<std::int64_t>(pendingFrames);
  b->frameStart = frames[static_cast<std::size_t>(b->firstFrame)].start;
  b->frameEnd = end;
  b->fieldsAt = block.start.Get() - 16;
  b->blockFrames = GetFrameCount() - block.firstFrame;
  b->blockLength = end - block.start.Get();
  block.frameCount = FilePos(b->blockFrames);
  b->direct = batchDirect;
  // Through the page cache, as FlushFrames streams its batches; past it, the frames written through the
  // cache before leave it as the recording moves on.
  b->dropFrom = b->dropTo = 0;
  TakeDropRange(b->dropFrom, b->dropTo);
  if (batchDirect) {
    paddedTo = std::max(paddedTo, b->at + b->bytes.GetLength());
  } else {
    cachedTo = std::max(cachedTo, end);
  }
  writer->Submit(std::move(b));
  pendingFrames = 0;
  return true;
}

bool JournalSerialize::TakeDropRange(std::int64_t& from, std::int64_t& to) {
  const std::int64_t keepFrom = pendingStart - kStreamLag;
  if (keepFrom <= 0) return false;
  // Frames written past the cache are not in it: only those written through it are dropped.
  from = streamedUpTo;
  to = std::max(streamedUpTo, std::min(keepFrom, cachedTo));
  streamedUpTo = std::max(streamedUpTo, keepFrom);
  return true;
}

bool JournalSerialize::WaitForWriter() {
  if (!writer) return true;
  std::vector<std::unique_ptr<JournalBatch>> left = writer->Wait();
  if (left.empty()) return true;
  // Direct writes failed: the batches not written are written here, in order, and so is every batch
  // from now on. The frames behind a batch that does not fit go with it.
  writer.reset();
  writerRefused = true;
  batchDirect = false;
  carryEnd = -1;
  for (const std::unique_ptr<JournalBatch>& b : left) {
    const auto first = static_cast<std::size_t>(b->firstFrame);
    cachedTo = std::max(cachedTo, b->frameEnd);
    const unsigned char* data = b->bytes.GetData();
    const int n = static_cast<int>(b->frameEnd - b->frameStart);
    const bool whole = WriteAt(FilePos(b->frameStart), data + (b->frameStart - b->at), n) == n;
    if (whole && WriteBlockFields(blocks.back(), b->blockFrames, b->blockLength)) continue;
    frames.resize(first + static_cast<std::size_t>(b->frameCount));
    frameStream.Clear();
    pendingFrames = 0;
    SettleBatch(data, b->at, first, whole);
    return false;
  }
  return true;
}

bool JournalSerialize::FlushFrames() {
  // Frames bound past the page cache go there as a full batch would (the file is cut to its true length
  // below): written here they would stay in the cache, and so would the pages around them.
  if (writer && batchDirect && pendingFrames > 0 &&
      pendingStart % static_cast<std::int64_t>(writer->GetAlignment()) == 0 && !HandOverBatch())
    return false;
  if (!WaitForWriter()) return false;
  if (pendingFrames > 0) {
    const std::size_t first = frames.size() - pendingFrames;
    const unsigned char* data = frameStream.GetData();
    const int n = static_cast<int>(frameStream.GetLength());
    const bool whole = WriteAt(FilePos(pendingStart), data, n) == n;
    cachedTo = std::max(cachedTo, pendingStart + n);
    const bool ok = SettleBatch(data, pendingStart, first, whole);
    if (ok) KeepCarry(data, pendingStart, pendingStart + n);
    frameStream.Clear();
    pendingFrames = 0;
    if (!ok) return false;
    // Shorter journals are left to the cache as they are.
    if (std::int64_t from = 0, to = 0; TakeDropRange(from, to)) platform::StreamWrittenRange(handle, pendingStart, n, from, to);
  }
  // Direct writes left the file ending on a page boundary: it is cut to its true length.
  if (paddedTo > 0 && !blocks.empty() && paddedTo > RecordedEnd()) {
    FilePos kept;
    GetPos(kept);
    CutBack(FilePos(RecordedEnd()));
    Seek(kept);
  }
  paddedTo = 0;
  return true;
}

bool JournalSerialize::SettleBatch(const unsigned char* data, std::int64_t at, std::size_t first, bool whole) {
  if (!whole) {
    // As many frames as fit, each whole.
    std::size_t kept = first;
    for (; kept < frames.size(); ++kept) {
      const FrameEntry& f = frames[kept];
      const int len = static_cast<int>(f.end - f.start);
      if (WriteAt(FilePos(f.start), data + (f.start - at), len) != len) break;
    }
    frames.resize(kept);
  }
  const bool fields = UpdateBlock();
  if (!fields) frames.resize(first);
  FrameBlock& block = blocks.back();
  block.frameCount = FilePos(GetFrameCount() - block.firstFrame);
  currentFrame = std::min(currentFrame, GetFrameCount());
  if (whole && fields) return true;
  CutBack(FilePos(RecordedEnd()));
  paddedTo = 0;
  carryEnd = -1;
  ReportFile(15);
  return false;
}

void JournalSerialize::ReserveFrames(std::int64_t more) {
  if (more <= 0) return;
  frames.Reserve(frames.size() + static_cast<std::size_t>(std::min(more, kReservedFramesAhead)));
}

bool JournalSerialize::UpdateBlock() {
  FrameBlock& b = blocks.back();
  const std::int64_t count = GetFrameCount() - b.firstFrame;
  const std::int64_t end = count > 0 ? frames.back().end : b.start.Get();
  const bool ok = WriteBlockFields(b, count, end - b.start.Get());
  if (ok) b.frameCount = FilePos(count);
  return ok;
}

bool JournalSerialize::WriteBlockFields(const FrameBlock& b, std::int64_t count, std::int64_t length) {
  // Both fields in one write.
  unsigned char fields[16];
  EncodeBlockFields(count, length, fields);
  return WriteAt(b.start - 16, fields, 16) == 16;
}

void JournalSerialize::CutBack(FilePos end) {
  Seek(end);
  SetEndOfFile(handle);
}

// ===== Opening =====

// ===== Data entries of flexible bodies =====

std::int32_t JournalSerialize::IndexOfFlexEntry(const std::vector<std::int32_t>& list, std::int32_t entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  return static_cast<std::int32_t>(it - list.begin());
}

void JournalSerialize::AddFlexEntry(const kvstring& body, std::int32_t entry) {
  if (entry < 0) return;
  std::vector<std::int32_t>& list = journalledEntries[body];
  if (IndexOfFlexEntry(list, entry) < static_cast<std::int32_t>(list.size())) return;
  list.push_back(entry);
  pendingEntries[body].push_back(entry);
}

std::int32_t JournalSerialize::GetFlexEntryPosition(const kvstring& body, std::int32_t entry) const {
  const auto it = journalledEntries.find(body);
  return it == journalledEntries.end() ? 0 : IndexOfFlexEntry(it->second, entry);
}

std::int32_t JournalSerialize::MapFlexEntry(const kvstring& body, std::int32_t i) {
  std::vector<std::int32_t>& list = journalledEntries[body];
  if (i >= 0 && i < static_cast<std::int32_t>(list.size())) return list[static_cast<std::size_t>(i)];
  list.push_back(i);
  return i;
}

void JournalSerialize::TakeFlexRegistrations(const JournalSerialize& other) {
  pendingEntries = other.pendingEntries;
  journalledEntries = other.journalledEntries;
}

bool JournalSerialize::WritePrelude(MemStream& s) {
  if (!subject) return false;
  PreludeEntries out;
  bool ok = true;
  for (const auto& [body, entries] : pendingEntries) {
    const auto listed = journalledEntries.find(body);
    std::vector<PreludeEntry>& list = out[body];
    for (std::size_t e = 0; ok && e < entries.size(); ++e) {
      // The body must still be there, a flexible body with that entry.
      PreludeEntry entry;
      ok = listed != journalledEntries.end() && subject->GetFlexEntry(body, entries[e], entry.data);
      entry.number = ok ? IndexOfFlexEntry(listed->second, entries[e]) : 0;
      list.push_back(std::move(entry));
    }
  }
  if (!ok || !EncodePrelude(out, s)) return false;
  pendingEntries.clear();
  return true;
}

bool JournalSerialize::InsertPrelude(std::int64_t base, std::int64_t at) {
  MemStream& s = frameStream;
  // The frame as written, its prelude position made its own start.
  const std::int64_t end = s.GetLength();
  std::vector<unsigned char> frame(s.GetData() + base, s.GetData() + end);
  EncodeLE(static_cast<std::uint64_t>(at), frame.data() + 4, 8);
  s.Truncate(FilePos(base));
  if (!WritePrelude(s)) return false;
  if (s.Write(frame.data(), 1, static_cast<int>(frame.size())) != frame.size()) return false;
  latestPrelude = FilePos(at);
  preludes.push_back(at);
  // The journal noted these entries itself: its maps hold them already.
  preludesRead = preludes.size();
  return true;
}

bool JournalSerialize::ReadPreludesUpTo(std::int64_t position) {
  const bool listed = std::binary_search(preludes.begin(), preludes.end(), position);
  if (listed && (preludesRead == preludes.size() || preludes[preludesRead] > position)) {
    latestPrelude = FilePos(position);
    return true;
  }
  FilePos kept;
  GetPos(kept);
  bool ok = true;
  while (ok && preludesRead < preludes.size() && preludes[preludesRead] <= position) {
    ok = ReadPrelude(FilePos(preludes[preludesRead]));
    if (ok) ++preludesRead;
  }
  // A prelude the index did not list (a journal opened whole lists them all) is read all the same.
  if (ok && !listed) ok = ReadPrelude(FilePos(position));
  if (ok) latestPrelude = FilePos(position);
  Seek(kept);
  return ok;
}

bool JournalSerialize::LoadPrelude(FilePos position, PreludeEntries& out) {
  Seek(position);
  std::int32_t marker = -1;
  FilePos length;
  if (!ReadInt32(marker) || marker != kPreludeMarker || !ReadFilePos(length) || length.Get() < 4 ||
      length.Get() > 0x7fffffff || !CanRead(length.Get()))
    return false;
  MemStream s(static_cast<std::uint32_t>(length.Get()));
  if (s.Load(*this, static_cast<std::uint32_t>(length.Get())) != length.Get()) return false;
  // Counts that the prelude's bytes cannot hold are refused before anything is sized by them.
  const auto fits = [&s, &length](std::int32_t n, std::int64_t size) {
    return n >= 0 && n <= (length.Get() - s.GetPos().Get()) / size;
  };
  for (;;) {
    std::int32_t kind = 0;
    if (!s.ReadInt32(kind)) return false;
    if (kind == kJournalEnd) break;
    std::int32_t bodies = 0;
    if (kind != kJournalKinds[velto::files::kFlexKindOrder] || !s.ReadInt32(bodies) || !fits(bodies, 5)) return false;
    for (std::int32_t b = 0; b < bodies; ++b) {
      std::string text;
      std::uint8_t c = 1;
      while (s.ReadByte(c) && c != 0) text.push_back(static_cast<char>(c));
      if (c != 0) return false;
      std::vector<PreludeEntry>& list = out[kvstring(text.c_str())];
      std::int32_t entries = 0;
      if (!s.ReadInt32(entries) || !fits(entries, 8)) return false;
      for (std::int32_t e = 0; e < entries; ++e) {
        PreludeEntry entry;
        std::int32_t parts = 0;
        if (!s.ReadInt32(entry.number) || entry.number < 0 || !s.ReadInt32(parts) || !fits(parts, 4)) return false;
        entry.data.resize(static_cast<std::size_t>(parts));
        for (std::vector<double>& part : entry.data) {
          std::int32_t values = 0;
          if (!s.ReadInt32(values) || !fits(values, 8)) return false;
          part.resize(static_cast<std::size_t>(values));
          for (double& v : part)
            if (!s.ReadDouble(v)) return false;
        }
        list.push_back(std::move(entry));
      }
    }
  }
  return s.GetPos().Get() == length.Get();
}

bool JournalSerialize::EncodePrelude(const PreludeEntries& entries, MemStream& s) {
  const FilePos start = s.GetPos();
  bool ok = s.WriteInt32(kPreludeMarker) && s.WriteFilePos(FilePos(0)) &&
            s.WriteInt32(kJournalKinds[velto::files::kFlexKindOrder]) &&
            s.WriteInt32(static_cast<std::int32_t>(entries.size()));
  for (const auto& [body, list] : entries) {
    ok = ok && s.Write(body.c_str(), 1, body.Length() + 1) == static_cast<std::uint32_t>(body.Length() + 1) &&
         s.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const PreludeEntry& entry : list) {
      ok = ok && s.WriteInt32(entry.number) && s.WriteInt32(static_cast<std::int32_t>(entry.data.size()));
      for (const std::vector<double>& part : entry.data)
        ok = ok && s.WriteInt32(static_cast<std::int32_t>(part.size())) &&
             s.WriteDoubles(part.data(), static_cast<int>(part.size()));
    }
  }
  ok = ok && s.WriteInt32(kJournalEnd);
  if (!ok) return false;
  const FilePos length(s.GetPos().Get() - (start.Get() + 12));
  return s.WriteAt(FilePos(start.Get() + 4), &length.value, 8, 1) == 8;
}

bool JournalSerialize::ReadPrelude(FilePos position) {
  if (!subject) return false;
  PreludeEntries read;
  if (!LoadPrelude(position, read)) return false;
  for (auto& [body, entries] : read) {
    std::vector<std::int32_t>& list = journalledEntries[body];
    for (PreludeEntry& entry : entries) {
      // An entry this journal knows already (it noted it, or read it before) stays as it is; another one
      // joins the body's data (as the data's equal entry, or a new one), and its position names it.
      const auto at = static_cast<std::size_t>(entry.number);
      if (at < list.size() && list[at] >= 0) continue;
      std::int32_t own = -1;
      if (!subject->PutFlexEntry(body, entry.data, own)) return false;
      if (at >= list.size()) list.resize(at + 1, -1);
      list[at] = own;
    }
  }
  return true;
}

// ===== Opening and finding frames =====

bool JournalSerialize::OpenDataOnly(const kvstring& fileName) {
  dataOnly = 1;
  return BinaryFile::Open(fileName, kRead, false);
}

bool JournalSerialize::OpenRead() {
  ClearTables();
  if (!subject) return false;
  if (!BinaryFile::OpenRead()) return false;
  Seek(FilePos(kFlagsPos));
  std::int32_t flags = 0;
  if (!ReadInt32(flags)) return false;
  if ((flags & 2) == 0) {
    ReportFile(71);
    return false;
  }
  FilePos length;
  if (!ReadFilePos(length) || !CanRead(length.Get())) return false;
  Seek(FilePos(kImageLengthPos + 8 + length.Get()));
  return ReadHeader() && ReadIndex();
}

bool JournalSerialize::ReadHeader(bool match) {
  FilePos h;
  if (!ReadFilePos(h) || !CanRead(h.Get())) return false;
  FilePos headerStart;
  GetPos(headerStart);
  const std::int64_t headerEnd = headerStart.Get() + h.Get();
  std::array<bool, kJournalKindCount> seen{};
  for (;;) {
    std::int32_t kind = 0;
    if (!ReadInt32(kind)) return false;
    if (kind == kJournalEnd) break;
    const int k = velto::files::JournalKindOrder(kind);
    if (k < 0 || seen[k]) {
      ReportFile(71);
      return false;
    }
    seen[k] = true;
    std::int32_t n = 0;
    if (!ReadInt32(n)) return false;
    // Every entry takes at least its NUL (and a subtype for all kinds but bodies).
    if (!CanRead(n, k == 0 ? 1 : 5)) return false;
    counts[k] = n;
    if (match && k != kVariableKindOrder && n != subject->GetCount(k)) {
      GetInfoDesk()->Add(5300, kCountMessage[k], name);
      return false;
    }
    entryNames[k].reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
      kvstring entry;
      if (!ReadText(entry)) return false;
      std::int32_t st = 0;
      if (k != 0 && !ReadInt32(st)) return false;
      entryNames[k].push_back(entry);
      entrySubtypes[k].push_back(st);
      if (!match) continue;
      int found = -1;
      const int m = subject->GetCount(k);
      for (int j = 0; j < m && found < 0; ++j)
        if (subject->GetName(k, j) == entry) found = j;
      if (k == kVariableKindOrder) {
        if (found >= 0 && !subject->ArePartners(kind, st, subject->GetSubtype(k, found))) found = -1;
      } else {
        if (found < 0) {
          GetInfoDesk()->Add(5300, kNameMessage[k], entry);
          return false;
        }
        if (k != 0 && !subject->ArePartners(kind, st, subject->GetSubtype(k, found))) {
          GetInfoDesk()->Add(5300, 21, entry);
          return false;
        }
      }
      index[k].push_back(found);
    }
  }
  headerMatched = match;
  FilePos now;
  GetPos(now);
  if (now.Get() != headerEnd) {
    ReportFile(71);
    return false;
  }
  for (int k = 0; k < kJournalKindCount; ++k)
    if (!seen[k]) {
      ReportFile(71);
      return false;
    }
  return true;
}

bool JournalSerialize::ReadIndex(bool tellDamage) {
  // The blocks' command records are read by the subject.
  if (!subject) {
    ReportFile(7);
    return false;
  }
  GetPos(blocksStart);
  currentFrame = 0;
  currentBlock = 0;
  std::int32_t count = 0;
  if (!ReadInt32(count)) return false;
  // The smallest block: an empty name, the system byte and the two 8-byte fields.
  if (!CanRead(count, 18)) return false;
  const std::int64_t fileSize = GetFileSize().Get();
  for (std::int32_t b = 0; b < count && !damaged; ++b) {
    FrameBlock block;
    GetPos(block.headerStart);
    std::uint8_t system = 0;
    bool ok = ReadText(block.name) && ReadByte(system);
    block.command.name = block.name;
    block.command.system = system != 0;
    if (ok && system == 0) {
      ok = ReadInt32(block.command.type) && ReadInt32(block.command.subtype) &&
           subject->ReadCommandRecord(*this, block.command.type, block.command.subtype);
    } else if (ok) {
      block.command.subtype = subject->FindCommandSubtype(block.name);
    }
    FilePos frameCount, length;
    ok = ok && ReadFilePos(frameCount) && ReadFilePos(length);
    if (!ok || frameCount.Get() < 0 || length.Get() < 0) {
      damaged = true;
      break;
    }
    GetPos(block.start);
    block.firstFrame = GetFrameCount();
    const std::int64_t declaredEnd = block.start.Get() + length.Get();
    const std::int64_t limit = std::min(declaredEnd, fileSize);
    if (!ScanBlock(block.start.Get(), limit, frameCount.Get()) || declaredEnd > fileSize) damaged = true;
    block.frameCount = FilePos(GetFrameCount() - block.firstFrame);
    blocks.push_back(std::move(block));
    Seek(FilePos(std::min(declaredEnd, fileSize)));
  }
  if (damaged && tellDamage && !(damageToldOf == name)) {
    damageToldOf = name;
    ReportFile(71);
    // What is kept: the frames up to the last whole one, named by its number and time.
    if (!frames.empty()) {
      char time[32];
      std::snprintf(time, sizeof time, "%.7g", frames.back().time);
      GetInfoDesk()->Add(5300, 79, name, kvstring(std::to_string(frames.size()).c_str()), kvstring(time));
    }
  }
  SeekFrame(0, false);
  if (!frames.empty()) Seek(FilePos(frames[0].start));
  return true;
}

bool JournalSerialize::ScanBlock(std::int64_t start, std::int64_t limit, std::int64_t expected) {
  ScanReader r(*this, limit);
  std::int64_t p = start;
  std::int64_t found = 0;
  while (found < expected) {
    const std::int64_t frameStart = p;
    std::int32_t marker = 0;
    if (!r.Int32(p, marker)) return false;
    if (marker == kPreludeMarker) {
      std::int64_t len = 0;
      if (!r.Int64(p + 4, len) || len < 8 || len > limit - (p + 12)) return false;
      if (preludes.empty() || preludes.back() < p) preludes.push_back(p);
      p += 12 + len;
      if (!r.Int32(p, marker)) return false;
    }
    if (marker != kFrameMarker) return false;
    std::int64_t prelude = 0;
    double time = 0.0;
    if (!r.Int64(p + 4, prelude) || !r.Double(p + 12, time)) return false;
    if (prelude < 0 || prelude > frameStart) return false;
    p += 20;
    for (int k = 0; k < kJournalKindCount; ++k) {
      std::int32_t kind = 0;
      std::int64_t len = 0;
      if (!r.Int32(p, kind) || kind != kJournalKinds[k]) return false;
      if (!r.Int64(p + 4, len) || len < 0 || len > limit - (p + 12)) return false;
      p += 12 + len;
    }
    std::int32_t endTag = 0;
    if (!r.Int32(p, endTag) || endTag != kJournalEnd) return false;
    p += 4;
    frames.push_back({frameStart, p, time});
    ++found;
  }
  // The frames fill the block's bytes: bytes left over mean a damaged frame count or length, and frames
  // in them that would be lost without a word.
  return p == limit;
}

void JournalSerialize::Close() {
  FlushFrames();
  writer.reset();
  BinaryFile::Close();
  ClearTables();
}

void JournalSerialize::ClearTables() {
  if (writer) {
    WaitForWriter();
    writer.reset();
  }
  writerRefused = false;
  batchDirect = false;
  carryEnd = -1;
  paddedTo = 0;
  blocks.clear();
  frames.Release();
  for (int k = 0; k < kJournalKindCount; ++k) {
    entryNames[k].clear();
    entrySubtypes[k].clear();
    index[k].clear();
    counts[k] = 0;
  }
  currentFrame = 0;
  currentBlock = 0;
  blocksStart = FilePos(0);
  latestPrelude = FilePos(0);
  pendingEntries.clear();
  journalledEntries.clear();
  preludes.clear();
  preludesRead = 0;
  damaged = false;
  headerMatched = false;
  frameStream.Clear();
  pendingFrames = 0;
  streamedUpTo = 0;
  cachedTo = 0;
}

// ===== Finding frames =====

int JournalSerialize::BlockOfFrame(std::int64_t frame) const {
  // The last block whose first frame is at or below `frame` and that holds frames.
  int lo = 0;
  int hi = static_cast<int>(blocks.size()) - 1;
  int found = 0;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (blocks[static_cast<std::size_t>(mid)].firstFrame <= frame) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  while (found + 1 < static_cast<int>(blocks.size()) &&
         blocks[static_cast<std::size_t>(found)].firstFrame + blocks[static_cast<std::size_t>(found)].frameCount.Get() <= frame)
    ++found;
  return found;
}

void JournalSerialize::SeekFrame(std::int64_t frame, bool sequential) {
  FlushFrames();
  if (frame < 0 || frame >= GetFrameCount()) return;
  const int b = BlockOfFrame(frame);
  if (!(sequential && b == currentBlock && frame == currentFrame + 1)) Seek(FilePos(frames[frame].start));
  currentBlock = b;
  currentFrame = frame;
}

double JournalSerialize::GetTime(std::int64_t frame) {
  if (frame < 0 || frame >= GetFrameCount()) ReportError("JournalSerialize::GetTime()");
  return frames[static_cast<std::size_t>(frame)].time;
}

// ===== Reading frames =====

bool JournalSerialize::LoadFrame(std::int64_t i) {
  if (!FlushFrames() || i >= GetFrameCount()) return false;
  const FrameEntry& f = frames[static_cast<std::size_t>(i)];
  const std::int64_t n = f.end - f.start;
  if (n <= 0 || n > 0x7fffffff) return false;
  Seek(FilePos(f.start));
  frameStream.SetFile(this);
  return frameStream.Load(*this, static_cast<std::uint32_t>(n)) == n;
}

bool JournalSerialize::ReadFrame(std::int32_t& code) {
  code = 0;
  if (!subject || currentFrame >= GetFrameCount()) return false;
  if (!LoadFrame(currentFrame)) {
    ReportFile(71);
    return false;
  }
  MemStream& s = frameStream;
  std::int32_t marker = 0;
  if (!s.ReadInt32(marker)) return false;
  if (marker == kPreludeMarker) {
    FilePos len;
    if (!s.ReadFilePos(len) || !s.SetPos(s.GetPos() + len.Get()) || !s.ReadInt32(marker)) return false;
  }
  FilePos prelude;
  double time = 0.0;
  if (marker != kFrameMarker || !s.ReadFilePos(prelude) || !s.ReadDouble(time)) return false;
  // The entries the frame's flexible bodies name: the preludes up to the latest one the frame knows.
  if (prelude.Get() != 0 && !ReadPreludesUpTo(prelude.Get())) return false;
  subject->SetModelTime(time);
  subject->SetRunState(0);
  for (int k = 0; k < kJournalKindCount; ++k) {
    std::int32_t kind = 0;
    FilePos len;
    if (!s.ReadInt32(kind) || kind != kJournalKinds[k] || !s.ReadFilePos(len)) return false;
    if (len.Get() < 0 || len.Get() > s.Remaining()) return false;
    sectionStream.Clear();
    sectionStream.SetFile(this);
    if (len.Get() > 0) sectionStream.Write(s.GetData() + s.GetPos().Get(), 1, static_cast<int>(len.Get()));
    sectionStream.SetPos(FilePos(0));
    s.SetPos(s.GetPos() + len.Get());
    const bool matched = headerMatched;
    const int n = matched ? static_cast<int>(index[k].size()) : subject->GetCount(k);
    for (int i = 0; i < n; ++i) {
      const int obj = matched ? index[k][static_cast<std::size_t>(i)] : i;
      bool ok;
      if (obj < 0) {
        double ignored = 0.0;
        ok = subject->ReadVariableValue(-1, entrySubtypes[k][static_cast<std::size_t>(i)], sectionStream, ignored);
      } else {
        ok = subject->ReadState(k, obj, sectionStream);
      }
      if (!ok) return false;
    }
    // Every object's state must fill its section exactly: a record read short or long would shift the
    // states of the objects behind it.
    if (sectionStream.GetPos().Get() != len.Get()) {
      ReportFile(71);
      return false;
    }
  }
  std::int32_t endTag = 0;
  if (!s.ReadInt32(endTag) || endTag != kJournalEnd) return false;
  const std::int32_t blockCode = GetBlockCode();
  const std::int64_t next = currentFrame + 1;
  if (next < GetFrameCount()) {
    SeekFrame(next, true);
  } else {
    Seek(FilePos(frames.back().end));
  }
  subject->SetRunState(2);
  if (!subject->VerifyFrame()) {
    GetInfoDesk()->Add(5300, 12, name);
    return false;
  }
  code = blockCode;
  if (code == 2) {
    subject->SetRunState(4);
    subject->UpdateMonitors();
  }
  return true;
}

std::int32_t JournalSerialize::GetBlockCode() const {
  if (blocks.empty()) return 1;
  const std::int32_t st = blocks[static_cast<std::size_t>(currentBlock)].command.subtype;
  if (st >= 224 && st <= 239) return 2;
  switch (st) {
    case 241: return 16;
    case 243: return 4;
    case 244: return 32;
    case 245: return 8;
    default: return 1;
  }
}

bool JournalSerialize::ReadTable(bool timeKey, const std::vector<kvstring>& names, const double* factors,
                                 Table& table, const kvstring& keyName,
                                 const std::function<bool(std::int64_t, std::int64_t)>& progress,
                                 bool keepOnCancel) {
  if (!subject || !FlushFrames()) return false;
  FilePos kept;
  GetPos(kept);
  const std::int64_t keptFrame = currentFrame;
  const int keptBlock = currentBlock;
  // Columns of the journal's variables, by the names in its header: each value goes to the column of the
  // variable whose record it is.
  const std::vector<kvstring>& journalNames = entryNames[kVariableKindOrder];
  const int m = static_cast<int>(journalNames.size());
  std::vector<int> column(static_cast<std::size_t>(m), -1);
  int keyVar = -1;
  for (int j = 0; j < m; ++j) {
    for (std::size_t c = 0; c < names.size(); ++c)
      if (names[c] == journalNames[static_cast<std::size_t>(j)]) {
        column[static_cast<std::size_t>(j)] = static_cast<int>(c) + 1;
        break;
      }
    if (!timeKey && journalNames[static_cast<std::size_t>(j)] == keyName) keyVar = j;
  }
  Table copy;
  copy = table;
  // A row as wide as the table takes, whatever the number of names asked for.
  std::vector<double> row(std::max<std::size_t>(names.size() + 1, static_cast<std::size_t>(std::max(0, copy.GetNColumns()))));
  const std::int64_t total = GetFrameCount();
  bool ok = true, cancelled = false;
  for (std::int64_t f = 0; ok && f < total; ++f) {
    std::fill(row.begin(), row.end(), 0.0);
    ok = LoadFrame(f);
    MemStream& s = frameStream;
    std::int32_t marker = 0;
    FilePos prelude;
    double time = 0.0;
    ok = ok && s.ReadInt32(marker);
    if (ok && marker == kPreludeMarker) {
      FilePos len;
      ok = s.ReadFilePos(len) && s.SetPos(s.GetPos() + len.Get()) && s.ReadInt32(marker);
    }
    ok = ok && marker == kFrameMarker && s.ReadFilePos(prelude) && s.ReadDouble(time);
    if (ok && timeKey) row[0] = factors[0] * time;
    FilePos len;
    for (int k = 0; ok && k < kVariableKindOrder; ++k) {
      std::int32_t kind = 0;
      ok = s.ReadInt32(kind) && kind == kJournalKinds[k] && s.ReadFilePos(len) && len.Get() >= 0 &&
           s.SetPos(s.GetPos() + len.Get());
    }
    std::int32_t kind = 0;
    ok = ok && s.ReadInt32(kind) && kind == kJournalKinds[kVariableKindOrder] && s.ReadFilePos(len) &&
         len.Get() >= 0 && len.Get() <= s.Remaining();
    if (ok) {
      sectionStream.Clear();
      sectionStream.SetFile(this);
      if (len.Get() > 0) sectionStream.Write(s.GetData() + s.GetPos().Get(), 1, static_cast<int>(len.Get()));
      sectionStream.SetPos(FilePos(0));
      const bool matched = headerMatched;
      for (int j = 0; ok && j < m; ++j) {
        const int var = matched ? index[kVariableKindOrder][static_cast<std::size_t>(j)]
                                : (j < subject->GetCount(kVariableKindOrder) ? j : -1);
        double v = 0.0;
        ok = subject->ReadVariableValue(var, entrySubtypes[kVariableKindOrder][static_cast<std::size_t>(j)],
                                        sectionStream, v);
        if (!ok) break;
        const int c = column[static_cast<std::size_t>(j)];
        if (j == keyVar) row[0] = factors[c > 0 ? c : 0] * v;
        if (c > 0) row[static_cast<std::size_t>(c)] = factors[c] * v;
      }
      ok = ok && sectionStream.GetPos().Get() == len.Get();
    }
    if (ok) copy.AddRow(row.data());
    if (ok && progress && !progress(f + 1, total)) {
      ok = false;
      cancelled = true;
    }
  }
  Seek(kept);
  currentFrame = keptFrame;
  currentBlock = keptBlock;
  if (ok || (cancelled && keepOnCancel)) table = copy;
  return ok;
}

bool JournalSerialize::IsJournalled(const kvstring& fullName) const {
  if (!IsDataOnly()) return true;
  const auto& names = entryNames[kVariableKindOrder];
  const auto& idx = index[kVariableKindOrder];
  for (std::size_t j = 0; j < names.size() && j < idx.size(); ++j)
    if (idx[j] >= 0 && names[j] == fullName) return true;
  return false;
}

// ===== Maintenance =====

bool JournalSerialize::CopyTo(const kvstring& source, const kvstring& target, bool temporary) {
  // The journal could not be opened without its subject: nothing is copied.
  if (!subject) {
    GetInfoDesk()->Add(5300, 7, target);
    return false;
  }
  Close();
  name = target;
  if (!(source == target) && !CopyFile(source.ToUtf8().c_str(), target.ToUtf8().c_str(), FALSE)) {
    ShowLastSystemError();
    return false;
  }
  mode = kRead;
  if (!BinaryFile::OpenRead()) {
    Close();
    return false;
  }
  Seek(FilePos(kFlagsPos));
  std::int32_t flags = 0;
  FilePos length;
  bool ok = ReadInt32(flags);
  if (ok && (flags & 2) == 0) {
    ReportFile(71);
    ok = false;
  }
  ok = ok && ReadFilePos(length) && CanRead(length.Get());
  if (ok) Seek(FilePos(kImageLengthPos + 8 + length.Get()));
  ok = ok && ReadHeader(false) && ReadIndex(!temporary);
  if (!ok) Close();
  return ok;
}

bool JournalSerialize::CopyFileTo(const kvstring& target) {
  if (!FlushFrames()) return false;
  const std::string to = platform::NativePath(target.ToUtf8());
  if (!CopyFile(platform::NativePath(name.ToUtf8()).c_str(), to.c_str(), FALSE)) {
    ShowLastSystemError();
    return false;
  }
  SetFileAttributes(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

bool JournalSerialize::Truncate() {
  if (mode == kClosed || !HasValidHandle()) return true;
  // The frames still being written go with the others.
  WaitForWriter();
  carryEnd = -1;
  paddedTo = 0;
  Seek(blocksStart);
  if (!WriteInt32(0)) return false;
  if (!SetEndOfFile(handle)) return false;
  blocks.clear();
  frames.clear();
  // Frames not yet written go with the others.
  frameStream.Clear();
  pendingFrames = 0;
  streamedUpTo = 0;
  cachedTo = 0;
  currentFrame = 0;
  currentBlock = 0;
  latestPrelude = FilePos(0);
  // The entries start afresh with the frames (the bodies' data keep theirs).
  pendingEntries.clear();
  journalledEntries.clear();
  preludes.clear();
  preludesRead = 0;
  damaged = false;
  return true;
}

bool JournalSerialize::DeletePoints(std::int64_t first, std::int64_t last) {
  if (!FlushFrames()) return false;
  std::vector<std::int64_t> keep;
  const std::int64_t n = GetFrameCount();
  for (std::int64_t i = 0; i < n; ++i)
    if (i == 0 || i < first || i > last) keep.push_back(i);
  return RewriteKeeping(keep, {});
}

std::vector<std::int64_t> JournalSerialize::ThinningFrames(const std::vector<double>& t, int n) {
  const auto count = static_cast<std::int64_t>(t.size());
  std::vector<std::int64_t> keep;
  if (count == 0) return keep;
  keep.push_back(0);
  if (n < 1) n = 1;
  std::int64_t zero = 0;
  for (std::int64_t k = 1; k < count; ++k)
    if (std::abs(t[k] - t[k - 1]) <= 1e-12 * std::max(1.0, std::abs(t[k]))) ++zero;
  // With many steps of zero length time says little: thin by the frame number instead.
  const bool byIndex = zero * 100 / count > 10;
  const double d = byIndex ? 0.0 : (t[count - 1] - t[0]) * n / static_cast<double>(count);
  std::int64_t kept = 0;
  for (std::int64_t i = n; i < count - 1; i += n) {
    std::int64_t next = i;
    if (!byIndex && t[i] - t[kept] > d) {
      for (std::int64_t k = kept + 1; k < i; ++k)
        if (t[k] - t[kept] > d) {
          next = k;
          break;
        }
    }
    kept = next;
    keep.push_back(kept);
  }
  // The end state of the run is always kept.
  if (count > 1) keep.push_back(count - 1);
  return keep;
}

bool JournalSerialize::ThinOut(int n, const std::function<bool()>& stop,
                               const std::function<void(std::int64_t frame)>& copied) {
  std::vector<double> times(frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) times[k] = frames[k].time;
  return RewriteKeeping(ThinningFrames(times, n), stop, copied);
}

bool JournalSerialize::RewriteKeeping(const std::vector<std::int64_t>& keep, const std::function<bool()>& stop,
                                      const std::function<void(std::int64_t frame)>& copied) {
  if (mode == kClosed || !HasValidHandle() || !FlushFrames()) return false;
  for (std::int64_t k : keep)
    if (k < 0 || k >= GetFrameCount()) return false;
  const kvstring target = name;
  kvstring temp = target;
  temp += ".part";
  const std::string tempPath = temp.ToUtf8();
  bool ok = true;
  {
    BinaryFile out;
    out.SetFileName(temp);
    ok = out.Create(false);
    std::vector<unsigned char> bytes;
    // Copies [from, to) of this journal to the end of the new file.
    auto copy = [&](std::int64_t from, std::int64_t to) {
      constexpr std::int64_t kChunk = 1 << 22;
      for (std::int64_t p = from; ok && p < to; p += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, to - p));
        bytes.resize(static_cast<std::size_t>(n));
        Seek(FilePos(p));
        ok = Read(bytes.data(), 1, n) == n && out.Write(bytes.data(), 1, n) == n;
      }
    };
    // The tag is written; the image and header follow as they are, then the block count.
    copy(7, blocksStart.Get());
    std::int32_t blockCount = 0;
    ok = ok && out.WriteInt32(0);
    int block = -1;
    FilePos blockStart;
    std::int64_t blockFrames = 0;
    auto closeBlock = [&]() {
      if (block < 0 || !ok) return;
      FilePos end;
      out.SeekEnd();
      out.GetPos(end);
      out.Seek(blockStart - 16);
      ok = out.WriteFilePos(FilePos(blockFrames)) && out.WriteFilePos(end - blockStart);
      out.SeekEnd();
    };
    // The preludes of this file carried into the new one (in front of the first kept frame that needs
    // them, merged into one), and the new file's latest prelude.
    std::size_t carried = 0;
    std::int64_t newLatest = 0;
    for (std::size_t i = 0; ok && i < keep.size(); ++i) {
      if (stop && stop()) ok = false;
      const std::int64_t f = keep[i];
      const FrameEntry& e = frames[static_cast<std::size_t>(f)];
      // The frame's own prelude is passed over: its entries go with the others the frame knows.
      std::int64_t body = e.start;
      unsigned char head[12];
      Seek(FilePos(body));
      ok = ok && Read(head, 1, 12) == 12;
      if (ok && DecodeLE(head, 4) == static_cast<std::uint64_t>(kPreludeMarker)) {
        body += 12 + static_cast<std::int64_t>(DecodeLE(head + 4, 8));
        Seek(FilePos(body));
        ok = body < e.end && Read(head, 1, 12) == 12;
      }
      if (ok && DecodeLE(head, 4) != static_cast<std::uint64_t>(kFrameMarker)) {
        ReportFile(71);
        ok = false;
      }
      const std::int64_t latest = ok ? static_cast<std::int64_t>(DecodeLE(head + 4, 8)) : 0;
      PreludeEntries merged;
      while (ok && carried < preludes.size() && preludes[carried] <= latest)
        ok = LoadPrelude(FilePos(preludes[carried++]), merged);
      const int b = BlockOfFrame(f);
      if (ok && b != block) {
        closeBlock();
        block = b;
        const FrameBlock& fb = blocks[static_cast<std::size_t>(b)];
        copy(fb.headerStart.Get(), fb.start.Get() - 16);
        ok = ok && out.WriteFilePos(FilePos(0)) && out.WriteFilePos(FilePos(0));
        out.GetPos(blockStart);
        blockFrames = 0;
        ++blockCount;
      }
      if (ok && !merged.empty()) {
        // Entries are listed per body in the order of their positions, as they were noted.
        for (auto& [name, list] : merged)
          std::stable_sort(list.begin(), list.end(),
                           [](const PreludeEntry& a, const PreludeEntry& c) { return a.number < c.number; });
        MemStream prelude(4096);
        FilePos at;
        out.SeekEnd();
        out.GetPos(at);
        ok = EncodePrelude(merged, prelude) && prelude.Flush(out);
        newLatest = at.Get();
      }
      // The frame with the new file's latest prelude in its field.
      unsigned char fixed[12];
      std::memcpy(fixed, head, 4);
      EncodeLE(static_cast<std::uint64_t>(newLatest), fixed + 4, 8);
      ok = ok && out.Write(fixed, 1, 12) == 12;
      copy(body + 12, e.end);
      ++blockFrames;
      if (ok && copied) copied(f);
      if (stop && stop()) ok = false;
    }
    closeBlock();
    if (ok) {
      out.Seek(FilePos(blocksStart));
      ok = out.WriteInt32(blockCount) && out.Flush();
    }
    out.Close();
  }
  if (!ok || !MoveFileEx(tempPath.c_str(), target.ToUtf8().c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFile(tempPath.c_str());
    if (currentFrame < GetFrameCount()) Seek(FilePos(frames[static_cast<std::size_t>(currentFrame)].start));
    return false;
  }
  const int keptMode = mode;
  const bool keptDataOnly = IsDataOnly();
  const bool rematch = headerMatched;
  Close();
  bool reopened;
  if (rematch) {
    name = target;
    mode = kRead;
    reopened = OpenRead();
  } else {
    reopened = CopyTo(target, target, false);
  }
  if (reopened) mode = keptMode;
  dataOnly = keptDataOnly ? 1 : 0;
  return reopened;
}
