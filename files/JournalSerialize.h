// JournalSerialize: the journal of results of a computation.
//
// A journal file holds a packed copy of the project as it was when the journal was made, a header that
// names the recorded objects kind by kind, and frame blocks (one per run of an experiment command), each
// of frames holding the model time and the run state of every recorded object at one output step:
//
//   0      "vpp003\0"
//   7      int32 flags = 3 (packed image inside a journal)
//   11     int64 L, then L bytes of project image
//   19+L   int64 H, then H bytes: per kind (112, 137, 113, 114, 118, 117, 125, 131, 115) int32 kind,
//          int32 count, per object its dotted name + NUL and, except for bodies, its int32 subtype;
//          then int32 140
//   S      int32 B (block count, rewritten in place when a block starts), then the blocks.
//   block  name + NUL, byte system; when not system: int32 type, int32 subtype, the command's record;
//          int64 frame count, int64 byte length of the frames (both rewritten after every frame), frames.
//   frame  [prelude], int32 1, int64 latest prelude position (0: none yet), double time,
//          9 sections (int32 kind, int64 length, the states), int32 140.
//   prelude  int32 0, int64 length (to its end), int32 137, int32 body count; per body its dotted name +
//          NUL, int32 entry count; per entry int32 position, int32 part count, per part int32 n, n doubles;
//          int32 140. It carries the flexible bodies' data entries first named by the frame behind it.
// Reading a frame reads every prelude up to the latest one it names that was not read yet, so that frames
// read in any order find their entries; thinning and deleting frames carry the preludes of the frames
// they drop into the next frame they keep.
//
// The journal reaches the objects it records through a JournalSubject: the project in the program, a
// small stand-in in the tests. Everything read from a file is checked against the file before it is used:
// a journal whose header is damaged is refused (5300/71), a journal damaged or cut inside its frames opens
// with the frames before the damage (5300/71 queued). Opening builds the index of all frames (their
// positions and times) in one buffered pass, so that any frame is found without reading others.
//
// Frames are assembled in memory and reach the file in batches of kFrameBatchBytes; the frames still held
// are written before anything reads, seeks, copies, rewrites or closes the journal (FlushFrames). A
// batch's frames go first, the block's frame count and length follow in a second write, so a file whose
// writing was interrupted holds the frames of the earlier batches whole and nothing behind them counts.
// Where the file system takes direct writes, full batches go to a writer thread (JournalWriter) that
// writes them while the recording goes on, so that the recording thread neither copies frames into the
// page cache nor waits for the disk: through the page cache up to kDirectWritesFrom bytes of the file,
// past it beyond: there frames are assembled straight into page-aligned buffers that begin with the bytes
// of the file's page in front of them; the frames held when they must be written (a run's end, anything
// that reads) go the same way, and the file, which then ends on a page boundary, is cut to its true
// length. Anything that reads or changes the journal waits for the writer first. Elsewhere (or once a
// write failed) the recording thread writes the batches itself.
// A batch that does not fit (a full disk) is written frame by frame as far as the frames fit; the file is
// cut back behind the last whole frame, the rest of the batch and the frames recorded behind it are
// dropped, the system's reason is shown and 5300/15 queued, on the recording thread. In a journal larger
// than 256 MB written through the page cache, a written batch is sent on to the disk at once, and frames
// further back than the latest 256 MB leave the page cache once they are on the disk: a recording of many
// gigabytes does not fill memory with its pages either way.
#pragma once

#include "storage/BinaryFile.h"
#include "storage/MemStream.h"
#include "kvcore/kvstring.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class JournalWriter;
struct JournalBatch;
class ProjectBinFile;
class Table;
class mvkRunThread;

namespace velto::files {

// Type codes of the recorded kinds, in the order of header and frame sections.
inline constexpr std::array<std::int32_t, 9> kJournalKinds = {112, 137, 113, 114, 118, 117, 125, 131, 115};
inline constexpr int kJournalKindCount = 9;
inline constexpr int kBodyKindOrder = 0;      // position of the bodies (112)
inline constexpr int kVariableKindOrder = 8;  // position of the variables (115)
inline constexpr std::int32_t kJournalEnd = 140;

inline constexpr int kFlexKindOrder = 1;     // position of the flexible bodies (137)

// A data entry of a flexible body as a journal carries it: a list of parts, each a list of doubles.
using FlexEntryData = std::vector<std::vector<double>>;

// Position of a type code in kJournalKinds; -1 for another code.
int JournalKindOrder(std::int32_t typeCode);

// The command whose run fills a frame block.
struct JournalCommand {
  kvstring name;          // full dotted name
  bool system = false;    // a system object: stored by name only
  std::int32_t type = 0;  // type and subtype codes (stored when not system)
  std::int32_t subtype = 0;
  std::vector<unsigned char> record;  // the command's passport record (written when not system)
};

// What a journal records and reads back. Kinds are given by their position in kJournalKinds.
class JournalSubject {
 public:
  virtual ~JournalSubject() = default;
  // Writes the project image into the file (its buffered stream); false on failure.
  virtual bool WriteImage(ProjectBinFile& file) = 0;
  // The recorded objects of a kind (variables: those that are not indirect), in project order.
  virtual int GetCount(int kind) = 0;
  virtual kvstring GetName(int kind, int i) = 0;
  virtual std::int32_t GetSubtype(int kind, int i) = 0;
  // Whether two subtype codes of a type are interchangeable.
  virtual bool ArePartners(std::int32_t typeCode, std::int32_t a, std::int32_t b) { return a == b; }
  // Run states of object i of a kind.
  virtual bool WriteState(int kind, int i, MemStream& stream) = 0;
  // Run states of objects 0 … n-1 of a kind one after the other (a frame's section): by default object
  // by object through WriteState; a subject that keeps its objects listed writes them in one pass.
  virtual bool WriteStates(int kind, int n, MemStream& stream) {
    for (int i = 0; i < n; ++i)
      if (!WriteState(kind, i, stream)) return false;
    return true;
  }
  virtual bool ReadState(int kind, int i, MemStream& stream) = 0;
  // The value in a variable's state record (the variable of index i; -1 when the project has none, then
  // the record's layout follows from the subtype); false when the record cannot be read.
  virtual bool ReadVariableValue(int i, std::int32_t subtype, MemStream& stream, double& value) = 0;
  // Reads (or passes over) a command record of a block; false when it is damaged.
  virtual bool ReadCommandRecord(BinaryFile& file, std::int32_t type, std::int32_t subtype) = 0;
  // The subtype code of a system command found by its full name; 0 when none.
  virtual std::int32_t FindCommandSubtype(const kvstring& name) = 0;
  virtual double GetModelTime() = 0;
  virtual void SetModelTime(double t) = 0;
  virtual void SetRunState(int state) = 0;
  // After a frame was read: images marked for rebuilding, objects checked; false when a check fails.
  virtual bool VerifyFrame() { return true; }
  // Objects with monitors update them (frames of dynamics runs).
  virtual void UpdateMonitors() {}
  // Entry `entry` of the data of the flexible body of that full name; false when there is no such body
  // or entry.
  virtual bool GetFlexEntry(const kvstring& body, std::int32_t entry, FlexEntryData& data) { return false; }
  // Gives the data of the flexible body of that full name an entry equal to `data` (the one it has, or a
  // new one at its end) and its number; false when the project has no flexible body of that name.
  virtual bool PutFlexEntry(const kvstring& body, const FlexEntryData& data, std::int32_t& number) { return false; }
};

}  // namespace velto::files

class JournalSerialize : public BinaryFile {
 public:
  // Journal open modes beyond BinaryFile's: recorded or kept without recording.
  static constexpr int kKept = 3;

  struct FrameBlock {
    FilePos start;       // position of the block's first frame
    FilePos frameCount;  // frames in the block
    kvstring name;
    velto::files::JournalCommand command;
    std::int64_t firstFrame = 0;  // number of the block's first frame over all blocks
    FilePos headerStart;          // position of the block's name
  };

  JournalSerialize();
  ~JournalSerialize() override;

  void SetSubject(velto::files::JournalSubject* s) { subject = s; }
  velto::files::JournalSubject* GetSubject() const { return subject; }

  // ===== Recording =====

  // Mode 1 creates (temporary true: a new journal of the subject; false: reopens an existing journal for
  // recording); mode 2 opens for reading.
  bool Open(const kvstring& fileName, int openMode, bool withProject) override;
  // true: a new journal of the subject; false: reopens the file for recording, keeping its image.
  bool CreateJournal(bool withProject);
  bool WriteHeader();
  bool BeginBlock(const velto::files::JournalCommand& command);
  // Adds a frame to the batch (written when full); false when a write failed.
  bool WriteFrame();
  // Writes the frames of the batch and the block's fields; false (5300/15) when not all of them fit.
  bool FlushFrames();

  // ===== Data entries of flexible bodies =====
  // A flexible body's state in a frame names its data entry (its modal shapes) by the entry's position
  // in the journal's list of that body's entries. An entry a frame names for the first time travels in a
  // prelude in front of that frame, so that a journal read elsewhere gives the body the shapes its
  // modal coordinates refer to.

  // Notes an entry of a body (the body writing its state); one that is new for this journal is written
  // in a prelude in front of the frame being written. A negative entry is no entry.
  void AddFlexEntry(const kvstring& body, std::int32_t entry);
  // The position of an entry in the body's journalled entries (the list's size when absent).
  std::int32_t GetFlexEntryPosition(const kvstring& body, std::int32_t entry) const;
  static std::int32_t IndexOfFlexEntry(const std::vector<std::int32_t>& list, std::int32_t entry);
  // The entry at position i of the body's journalled entries; a position past the end is appended and
  // is the answer.
  std::int32_t MapFlexEntry(const kvstring& body, std::int32_t i);
  // Both entry maps become copies of another journal's.
  void TakeFlexRegistrations(const JournalSerialize& other);
  // Writes the pending entries as a prelude at the stream's position and empties them; false when a
  // pending body is no flexible body of the subject or lacks the entry.
  bool WritePrelude(MemStream& stream);
  // Reads the prelude at a file position into the flexible bodies' data; false when it does not read
  // or names a body the subject has not.
  bool ReadPrelude(FilePos position);
  // The file positions of the preludes found so far (ascending).
  const std::vector<std::int64_t>& GetPreludes() const { return preludes; }
  bool UpdateBlock();
  // Room in the frame index for `more` frames to come (the frames a run is expected to record); at most
  // kReservedFramesAhead. The index grows in chunks that stay where they are: only its table of chunks
  // is reserved.
  void ReserveFrames(std::int64_t more);
  static constexpr std::int64_t kReservedFramesAhead = std::int64_t{1} << 22;
  // Bytes of frames held in memory before they are written.
  static constexpr std::size_t kFrameBatchBytes = 256 * 1024;
  // Frames from this file position on go past the page cache, where the file system lets them. A
  // journal's first megabytes stay in the cache, written and read back at the speed of memory; beyond,
  // the cache would cost the recording several times what a direct write does (its pages allocated,
  // filled and, when the file goes, freed: 0.5–1.2 ms of processor time per MB against 0.1–0.25 ms on a
  // busy machine) and push other files' pages out, while a long journal is read back frame by frame.
  // Batches written so hold kDirectBatchBytes: a direct write costs a share of processor time for every
  // write as well as for every page (the pages pinned, the request handed to the device), so that the
  // writer spends about 40 % less on a journal in batches of 4 MB than in batches of 1 MB.
  static constexpr std::int64_t kDirectWritesFrom = std::int64_t{8} * 1024 * 1024;
  static constexpr std::size_t kDirectBatchBytes = 4 * 1024 * 1024;
  void SetDirectWritesFrom(std::int64_t position) { directFrom = position; }
  // Whether full batches go to the writer thread with direct writes.
  bool IsWritingDirect() const { return writer != nullptr && batchDirect; }

  // ===== Opening and finding frames =====

  // Opens the journal without its project: the header is matched with the subject.
  bool OpenDataOnly(const kvstring& fileName);
  bool OpenRead() override;
  // Reads the header; with match, the entries are matched with the subject (index arrays built).
  bool ReadHeader(bool match = true);
  // tellDamage false: the file is the program's own copy (damage in it is told of its source, not of it).
  bool ReadIndex(bool tellDamage = true);
  void Close() override;

  std::int64_t GetFrameCount() const { return static_cast<std::int64_t>(frames.size()); }
  std::int64_t GetCurrentFrame() const { return currentFrame; }
  int GetCurrentBlock() const { return currentBlock; }
  void SeekFrame(std::int64_t frame, bool sequential);
  void SeekNextFrame() { SeekFrame(currentFrame + 1, false); }
  // The model time of a frame; a frame outside the journal is a program error.
  double GetTime(std::int64_t frame);
  double GetTimeAt(std::int64_t frame) { return GetTime(frame); }

  // ===== Reading frames =====

  // Reads the frame at the current position into the subject and moves to the next frame.
  bool ReadFrame(std::int32_t& code);
  std::int32_t GetBlockCode() const;
  // Appends one row per frame: element 0 the key (factors[0] x time, or the key variable), element k the
  // journalled value of names[k-1] times factors[k]. `progress` (frames done, frame count) returning false
  // cancels. The table changes only when every frame was read (with `keepOnCancel`, a cancelled read also
  // leaves the rows read before it in the table); the position stays as it was.
  bool ReadTable(bool timeKey, const std::vector<kvstring>& names, const double* factors, Table& table,
                 const kvstring& keyName, const std::function<bool(std::int64_t, std::int64_t)>& progress = {},
                 bool keepOnCancel = false);
  bool IsJournalled(const kvstring& fullName) const;

  // ===== Maintenance =====
  // Deleting and thinning write the frames to keep, byte for byte, into a new file beside the journal and
  // put it in the journal's place only when it was written whole (a rename over the old file); a failure
  // or a stop leaves the journal's file as it was, and the temporary file is deleted.

  // Copies source to target when the names differ, then opens target as this journal (header read
  // without matching, block index read). Damage in the frames is told once per file the user knows: a
  // temporary copy (the research journal in the cache) and a journal read again keep quiet about it.
  bool CopyTo(const kvstring& source, const kvstring& target, bool temporary);
  // Copies the journal's file to target (a file left writable), the frames held in memory written first;
  // the journal stays open as it was. False when the frames could not be written or the copy failed (the
  // system's reason shown).
  bool CopyFileTo(const kvstring& target);
  // Removes all frames: the image and header stay, the block count becomes 0 and the file ends behind it.
  bool Truncate();
  // Removes frames first..last (inclusive); frame 0 is always kept.
  bool DeletePoints(std::int64_t first, std::int64_t last);
  // Keeps frame 0, about every n-th frame by time, and the last frame. `stop` is asked before and after
  // every frame copied: true cancels (false returned, journal unchanged). `copied` is told the number of
  // each frame of this journal once it is copied.
  bool ThinOut(int n, const std::function<bool()>& stop = {},
               const std::function<void(std::int64_t frame)>& copied = {});
  // The frames that thinning by n keeps, from the frame times.
  static std::vector<std::int64_t> ThinningFrames(const std::vector<double>& times, int n);

  // ===== State =====

  // The open mode word as the project manager keeps it: 1 recorded into, 2 read, 3 kept without
  // recording (BinaryFile's modes and kKept).
  void SetOpenMode(int openMode) { mode = openMode; }
  // The journal holds at least one frame block (the results of a run).
  bool HasBlocks() const { return !blocks.empty(); }
  // The thread that plays the journal back (its message pumping runs there); cleared only by the thread
  // that set it.
  void SetPlayThread(mvkRunThread* thread) { playThread = thread; }
  void ClearPlayThread(mvkRunThread* thread) {
    if (playThread == thread) playThread = nullptr;
  }
  mvkRunThread* GetPlayThread() const { return playThread; }

  bool IsDataOnly() const { return dataOnly != 0; }
  // Whether the last opening found damage and kept only the frames before it.
  bool WasDamaged() const { return damaged; }
  const std::vector<FrameBlock>& GetBlocks() const { return blocks; }
  FilePos GetBlocksStart() const { return blocksStart; }
  // The journal's entries of a kind (names, subtypes) and, after matching, the subject's index of each.
  const std::vector<kvstring>& GetEntryNames(int kind) const { return entryNames[kind]; }
  const std::vector<std::int32_t>& GetEntrySubtypes(int kind) const { return entrySubtypes[kind]; }
  const std::vector<std::int32_t>& GetIndex(int kind) const { return index[kind]; }
  // The start and end of frame i in the file (tests, maintenance).
  FilePos GetFrameStart(std::int64_t i) const { return FilePos(frames[i].start); }
  FilePos GetFrameEnd(std::int64_t i) const { return FilePos(frames[i].end); }

 private:
  struct FrameEntry {
    std::int64_t start;
    std::int64_t end;
    double time;
  };
  // The index of the frames. Their times lie in chunks of fixed size that never move once made, so that
  // an index growing by millions of frames is never copied (nor fresh memory asked for the copies); their
  // places in the file as runs of frames of one length that follow each other without a gap, which is
  // how a run records them: a run's frames cost the index the bytes of their times.
  class FrameIndex {
   public:
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    FrameEntry operator[](std::size_t i) const {
      const Run& r = RunOf(i);
      const std::int64_t start = r.start + static_cast<std::int64_t>(i - r.first) * r.length;
      return FrameEntry{start, start + r.length, chunks[i >> kChunkShift][i & kChunkMask]};
    }
    FrameEntry back() const { return (*this)[count - 1]; }
    void push_back(const FrameEntry& e) {
      if (count == chunks.size() << kChunkShift) AddChunk();
      chunks[count >> kChunkShift][count & kChunkMask] = e.time;
      const std::int64_t length = e.end - e.start;
      const bool continues = !runs.empty() && runs.back().length == length &&
                             runs.back().start + static_cast<std::int64_t>(count - runs.back().first) * length == e.start;
      if (!continues) runs.push_back(Run{count, e.start, length});
      ++count;
    }
    // Keeps the first n entries (n not above the size); the chunks stay for the entries to come.
    void resize(std::size_t n) {
      count = n < count ? n : count;
      while (!runs.empty() && runs.back().first >= count) runs.pop_back();
      lastRun = 0;
    }
    void clear() { resize(0); }
    // No entries, no chunks.
    void Release() {
      chunks.clear();
      chunks.shrink_to_fit();
      runs.clear();
      runs.shrink_to_fit();
      count = 0;
      lastRun = 0;
    }
    // Room in the table of chunks for n entries.
    void Reserve(std::size_t n) { chunks.reserve((n + kChunkMask) >> kChunkShift); }

   private:
    // Frames from `first` on (up to the next run's first) at start, start + length, … in the file.
    struct Run {
      std::size_t first;
      std::int64_t start;
      std::int64_t length;
    };
    // The run that holds frame i (< count): the one asked for last, or its successor, as frames are
    // mostly read in order; else found by halving.
    const Run& RunOf(std::size_t i) const {
      const std::size_t n = runs.size();
      auto holds = [&](std::size_t k) { return runs[k].first <= i && (k + 1 == n || i < runs[k + 1].first); };
      if (lastRun < n && holds(lastRun)) return runs[lastRun];
      if (lastRun + 1 < n && holds(lastRun + 1)) return runs[++lastRun];
      std::size_t lo = 0, hi = n;  // the last run whose first frame is at or below i
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (runs[mid].first <= i ? lo : hi) = mid;
      }
      lastRun = lo;
      return runs[lo];
    }
    static constexpr int kChunkShift = 16;
    static constexpr std::size_t kChunkMask = (std::size_t{1} << kChunkShift) - 1;
    void AddChunk() { chunks.push_back(std::make_unique_for_overwrite<double[]>(kChunkMask + 1)); }
    std::vector<std::unique_ptr<double[]>> chunks;
    std::vector<Run> runs;
    std::size_t count = 0;
    mutable std::size_t lastRun = 0;
  };
  // Scans the frames of a block inside [start, limit); appends the whole ones (at most `expected`). False
  // when a frame is damaged, fewer than expected were found, or bytes are left behind the last of them.
  bool ScanBlock(std::int64_t start, std::int64_t limit, std::int64_t expected);
  int BlockOfFrame(std::int64_t frame) const;
  // Loads frame i into the frame stream; false when the frame does not read.
  bool LoadFrame(std::int64_t i);
  // After a failed write: the file is cut back to `end`.
  void CutBack(FilePos end);
  // The frame stream made ready for a batch whose first frame goes to `end`.
  void StartBatch(std::int64_t end);
  // A full batch written: handed to the writer thread, or written here.
  bool HandOverBatch();
  // A long recording streams through the page cache: once the journal is longer than the stream lag, a
  // batch at pendingStart goes on to the disk at once, and what was written through the cache further
  // back than the lag leaves it. False for a shorter journal; else true, with the range to drop
  // ([from, to), perhaps empty), which counts as dropped from then on.
  bool TakeDropRange(std::int64_t& from, std::int64_t& to);
  // Waits until the writer thread is idle; the batches it could not write are written here (false when
  // they did not fit: see SettleBatch) and the journal writes its batches itself from then on.
  bool WaitForWriter();
  // Settles the batch of frames [first, end) whose bytes went to `at`: when they were not written whole
  // they are written frame by frame as far as they fit; then the block's fields. False when not every
  // frame and field reached the file: the frames left out are dropped, the file is cut back behind the
  // last whole frame, and 5300/15 is queued.
  bool SettleBatch(const unsigned char* data, std::int64_t at, std::size_t first, bool whole);
  // The block's frame count and byte length in the file.
  bool WriteBlockFields(const FrameBlock& b, std::int64_t count, std::int64_t length);
  // Keeps the bytes of the stream (file position at) in the last page before `end`, for the next batch.
  void KeepCarry(const unsigned char* data, std::int64_t at, std::int64_t end);
  // Where the block's next frame goes.
  std::int64_t RecordedEnd() const;
  void ClearTables();
  // The entries of a prelude, per body: each with its position in the body's journalled entries.
  struct PreludeEntry {
    std::int32_t number = 0;
    velto::files::FlexEntryData data;
  };
  using PreludeEntries = std::map<kvstring, std::vector<PreludeEntry>>;
  // Reads the prelude at a file position; false when it is damaged (its counts checked against its length).
  bool LoadPrelude(FilePos position, PreludeEntries& out);
  // Writes a prelude of these entries at the stream's position.
  static bool EncodePrelude(const PreludeEntries& entries, MemStream& stream);
  // Reads every prelude up to and including the one at `position` that was not read yet (a frame read
  // out of order still finds the entries of earlier preludes); the file position is kept.
  bool ReadPreludesUpTo(std::int64_t position);
  // Puts the pending entries as a prelude in front of the frame that begins at `base` in the frame
  // stream (file position `at`), and makes it the latest prelude.
  bool InsertPrelude(std::int64_t base, std::int64_t at);
  // Writes the listed frames (ascending) into a new journal file and puts it in this journal's place.
  bool RewriteKeeping(const std::vector<std::int64_t>& keep, const std::function<bool()>& stop,
                      const std::function<void(std::int64_t frame)>& copied = {});

  velto::files::JournalSubject* subject = nullptr;
  mvkRunThread* playThread = nullptr;
  std::int32_t dataOnly = 0;
  bool damaged = false;
  // The file whose damaged frames were last told of: reading it again does not tell it twice.
  kvstring damageToldOf;
  // The header was read and matched with the subject: the index arrays name the objects of every kind.
  bool headerMatched = false;
  std::vector<FrameBlock> blocks;
  FilePos blocksStart;
  std::int64_t currentFrame = 0;
  int currentBlock = 0;
  FilePos latestPrelude;
  // Flexible-body entries noted since the last frame, and all noted or read in this journal (per body,
  // in order of noting: a frame's position names the entry).
  std::map<kvstring, std::vector<std::int32_t>> pendingEntries;
  std::map<kvstring, std::vector<std::int32_t>> journalledEntries;
  // Positions of the preludes in the file (ascending); the first preludesRead of them were read.
  std::vector<std::int64_t> preludes;
  std::size_t preludesRead = 0;
  FrameIndex frames;
  std::array<std::vector<kvstring>, velto::files::kJournalKindCount> entryNames;
  std::array<std::vector<std::int32_t>, velto::files::kJournalKindCount> entrySubtypes;
  std::array<std::vector<std::int32_t>, velto::files::kJournalKindCount> index;
  std::array<std::int32_t, velto::files::kJournalKindCount> counts{};
  // Frames of most models are a few kilobytes: the streams start small and grow with the largest frame.
  MemStream frameStream{64 * 1024};
  MemStream sectionStream{64 * 1024};
  // Frames recorded but not yet written (the last entries of `frames`): their bytes are the frame
  // stream's, bound for pendingStart in the file on.
  std::int64_t pendingStart = 0;
  std::size_t pendingFrames = 0;
  // Recorded bytes below this position were advised out of the page cache.
  std::int64_t streamedUpTo = 0;
  // The end of the frames written through the page cache furthest into the file.
  std::int64_t cachedTo = 0;
  // Writes full batches while the recording goes on (null: batches are written by the recording thread;
  // writerRefused: and stay so until the journal is opened again). batchDirect: the batch being filled
  // goes past the page cache.
  std::unique_ptr<JournalWriter> writer;
  bool writerRefused = false;
  bool batchDirect = false;
  std::int64_t directFrom = kDirectWritesFrom;
  // A batch is written once it holds this many bytes.
  std::size_t batchBytes = kFrameBatchBytes;
  // The bytes of the page in front of carryEnd (the end of the last batch written or handed over).
  std::vector<unsigned char> carry;
  std::int64_t carryEnd = -1;
  // The file ends here, behind the true end, after direct writes of whole pages.
  std::int64_t paddedTo = 0;
};
