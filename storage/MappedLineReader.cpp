#include "storage/MappedLineReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kvcore/kvstring.h"

std::uint32_t MappedLineReader::AllocationGranularity() {
  static const std::uint32_t granularity = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return static_cast<std::uint32_t>(page > 0 ? page : 4096);
  }();
  return granularity;
}

MappedLineReader::MappedLineReader(const kvstring& fileName, std::uint32_t windowLength) {
  const int fd = open(fileName.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state = kOpenFailed;
    return;
  }
  // The mapping needs a regular file with at least one byte.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    state = kMappingFailed;
    return;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  mapping = fd;
  remainingSize = static_cast<std::uint64_t>(st.st_size);
  window = windowLength ? windowLength : AllocationGranularity() << 6;
  MapNextView();
}

MappedLineReader::~MappedLineReader() { Close(); }

void MappedLineReader::MapNextView() {
  if (remainingSize == 0) {
    endOfFile = true;
    return;
  }
  viewLength = remainingSize <= window ? static_cast<std::uint32_t>(remainingSize) : window;
  // Views of the usual window start at multiples of the granularity; a smaller test window maps the
  // granule-aligned region around its view.
  const std::uint64_t granularity = AllocationGranularity();
  const std::uint64_t aligned = viewOffset - viewOffset % granularity;
  const std::size_t lead = static_cast<std::size_t>(viewOffset - aligned);
  void* p = mmap(nullptr, lead + viewLength, PROT_READ, MAP_PRIVATE, mapping, static_cast<off_t>(aligned));
  if (p == MAP_FAILED) {
    state = kViewFailed;
    viewLength = 0;
    return;
  }
  madvise(p, lead + viewLength, MADV_SEQUENTIAL);
  mapBase = p;
  mapLength = lead + viewLength;
  view = static_cast<const char*>(p) + lead;
  cursor = view;
  bytesLeft = viewLength;
}

void MappedLineReader::UnmapView() {
  if (!view) return;
  munmap(mapBase, mapLength);
  mapBase = nullptr;
  mapLength = 0;
  view = cursor = nullptr;
  bytesLeft = 0;
  viewOffset += viewLength;
  remainingSize -= viewLength;
  viewLength = 0;
}

bool MappedLineReader::ReadLine(std::string& line) {
  if (endOfFile || !view) return false;

  // The line within the current view.
  const void* lf = std::memchr(cursor, '\n', bytesLeft);
  if (lf) {
    const std::size_t n = static_cast<const char*>(lf) - cursor;
    const std::size_t len = (n > 0 && cursor[n - 1] == '\r') ? n - 1 : n;
    line.assign(cursor, len);
    cursor += n + 1;
    bytesLeft -= static_cast<std::uint32_t>(n + 1);
    return true;
  }

  // The view ended first: the line goes on in the following views. Its bytes are gathered as they
  // are, so that a CR ending one view can pair with an LF starting the next.
  line.assign(cursor, bytesLeft);
  cursor += bytesLeft;
  bytesLeft = 0;
  for (;;) {
    UnmapView();
    MapNextView();
    if (state != kReady) return false;  // the rest of the file cannot be seen
    if (endOfFile) {
      // Nothing after the last line end: the file's lines are all read (a text file that ends with
      // a line end has no further, empty line).
      if (line.empty()) return false;
      // The last line, without a line end (a CR as the file's last byte is taken as one).
      if (line.back() == '\r') line.pop_back();
      return true;
    }
    lf = std::memchr(cursor, '\n', bytesLeft);
    const std::size_t m = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - cursor) : bytesLeft;
    line.append(cursor, m);
    cursor += m;
    bytesLeft -= static_cast<std::uint32_t>(m);
    if (lf) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++cursor;
      --bytesLeft;
      return true;
    }
  }
}

bool MappedLineReader::ReadLine(kvstring& line) { return ReadLine(line.str()); }

void MappedLineReader::Close() {
  if (view) {
    munmap(mapBase, mapLength);
    mapBase = nullptr;
    mapLength = 0;
    view = cursor = nullptr;
    bytesLeft = 0;
  }
  if (mapping >= 0) {
    close(mapping);
    mapping = -1;
  }
}
