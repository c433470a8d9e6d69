// The library's diagnostic log: one log object forwarding text to output streams, a registry of
// named timers with a fixed report format and named groups of timers reported as ratios. The
// program's only use is to ask for the descriptor; nothing is written unless a main stream is set.
#pragma once

#include "shapegeo/shapegeo.h"

#include <iosfwd>
#include <memory>

namespace shapegeo {

// A timer record: accumulated milliseconds over a number of calls.
struct SHAPEGEO_API GlobalTimer {
  std::string name;
  unsigned calls = 0;
  double fullTime = 0.0;
  bool reportSingle = false;
  bool detached = false;

  // Brings fullTime up to date before a report (timers here accumulate directly: nothing to do).
  void Update() {}
  double Value(bool byAverage) const { return byAverage && calls ? fullTime / calls : fullTime; }
};

// A group of timers reported against its first one.
struct SHAPEGEO_API CompareTimer {
  std::list<GlobalTimer*> timers;
  bool byAverage = false;
};

class LogObject;

// The groups by name; the map reports them when it is destroyed.
class SHAPEGEO_API CompareTimersMap : public std::map<std::string, CompareTimer*> {
 public:
  explicit CompareTimersMap(LogObject* log) : log_(log) {}
  ~CompareTimersMap();
  // Writes one report per group of two or more timers and deletes those groups.
  void Report();

 private:
  LogObject* log_;
};

class SHAPEGEO_API LogObject {
 public:
  // Text pieces are held until the stream is flushed; this marker collapses and is dropped at the end.
  static const char* const kNewCalculation;

  LogObject();
  ~LogObject();

  // Adds an output stream (not owned) and answers its index; SetMain makes one the main stream.
  int AddStream(std::ostream& out);
  void SetMain(int index);
  void AddListener(const BaseGeometry::FullObjectEOSS& listener) { listeners_.push_back(listener); }
  void RegisterFlag(bool* flag) { flags_.push_back(flag); }
  void RegisterTimer(GlobalTimer* timer) { timers_.push_back(timer); }
  CompareTimersMap& Groups() { return *groups_; }

  // Appends text and "\n" as one pending piece of the main stream; nothing without a main stream.
  void Write(const std::string& text);
  // A pending piece as it is (the marker, for instance).
  void WritePiece(const std::string& piece);
  void Flush();
  void Finish();
  void ReportTimers();

 private:
  struct Output;
  std::vector<std::unique_ptr<Output>> streams_;
  Output* main_ = nullptr;
  std::vector<BaseGeometry::FullObjectEOSS> listeners_;
  std::vector<bool*> flags_;
  std::vector<GlobalTimer*> timers_;
  std::unique_ptr<CompareTimersMap> groups_;
};

// The library's one log object.
SHAPEGEO_API LogObject& TheLog();

}  // namespace shapegeo
