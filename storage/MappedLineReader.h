// MappedLineReader: reads a text file line by line without loading it whole.
//
// The file is mapped read-only one window (view) at a time; each line is handed out as the bytes
// between line ends, without the line end. Lines end at LF; a CR just before the LF belongs to the
// line end (also when the CR ends one view and the LF starts the next). A CR elsewhere stays in the
// line, except a CR that is the very last byte of the file, which ends the last line. A line may run
// over any number of views. No character set is applied.
//
// A file whose last line ends with a line end yields, after that line, one more line that is empty.
//
// Use: construct, test IsFailed (give up on the file when it is true), ReadLine until it returns false,
// Close. The reader goes front to back once; the destructor closes it too.
#pragma once

#include <cstdint>
#include <string>

class kvstring;

class MappedLineReader {
 public:
  enum State { kOpenFailed = 0, kMappingFailed = 1, kViewFailed = 2, kReady = 3 };

  // Opens the file and maps its first view; the outcome is left in the state. window is the largest
  // view length; 0 takes the system's allocation granularity times 64 (any other value serves tests
  // that need lines crossing views in small files).
  explicit MappedLineReader(const kvstring& fileName, std::uint32_t window = 0);
  ~MappedLineReader();
  MappedLineReader(const MappedLineReader&) = delete;
  MappedLineReader& operator=(const MappedLineReader&) = delete;

  // The next line in line; false at the end of the file (line unchanged) or when a view could not be
  // mapped (state 2).
  bool ReadLine(std::string& line);
  bool ReadLine(kvstring& line);

  // Maps the view that starts at the view offset, or sets the end of file when nothing is left.
  void MapNextView();
  // Unmaps the current view and moves the view offset and the remaining size on by its length.
  void UnmapView();

  bool IsFailed() const { return state != kReady; }
  int GetState() const { return state; }
  std::uint32_t GetWindow() const { return window; }
  bool IsEndOfFile() const { return endOfFile; }

  // Unmaps the current view and closes the file. Calling it again does nothing.
  void Close();

  // The system's allocation granularity (the page size); views start at multiples of it.
  static std::uint32_t AllocationGranularity();

 private:
  int mapping = -1;                  // the file, kept open for mapping views; -1 until opened
  const char* view = nullptr;        // start of the current view; null when none is mapped
  const char* cursor = nullptr;      // next byte to read inside the view
  std::uint64_t remainingSize = 0;   // bytes from the current view's start to the end of the file
  std::uint64_t viewOffset = 0;      // file offset of the current view
  std::uint32_t window = 0;          // largest view length
  std::uint32_t bytesLeft = 0;       // bytes of the view after the cursor
  std::uint32_t viewLength = 0;      // length of the current view
  bool endOfFile = false;            // no byte of the file is left to map
  int state = kReady;

  // The mapped region holding the view (it starts at a multiple of the granularity at or before it).
  void* mapBase = nullptr;
  std::size_t mapLength = 0;
};
