#include "shapegeo/LogStream.h"

#include <ostream>
#include <sstream>

namespace shapegeo {

const char* const LogObject::kNewCalculation = "*** New Calculation ***\n\n";

struct LogObject::Output {
  std::ostream* out;
  std::vector<std::string> pending;

  void Flush() {
    bool held = false;
    for (const std::string& piece : pending) {
      if (piece == kNewCalculation) {
        held = true;
        continue;
      }
      if (held) *out << kNewCalculation;
      held = false;
      *out << piece;
    }
    pending.clear();
    out->flush();
  }
};

LogObject::LogObject() : groups_(std::make_unique<CompareTimersMap>(this)) {}

LogObject::~LogObject() {
  // The map reports its groups first, while the streams are still there.
  groups_.reset();
}

int LogObject::AddStream(std::ostream& out) {
  streams_.push_back(std::make_unique<Output>(Output{&out, {}}));
  return static_cast<int>(streams_.size()) - 1;
}

void LogObject::SetMain(int index) {
  main_ = index >= 0 && index < static_cast<int>(streams_.size()) ? streams_[index].get() : nullptr;
}

void LogObject::Write(const std::string& text) { WritePiece(text + "\n"); }

void LogObject::WritePiece(const std::string& piece) {
  if (main_) main_->pending.push_back(piece);
}

void LogObject::ReportTimers() {
  for (auto& [name, group] : *groups_)
    for (GlobalTimer* t : group->timers) t->Update();
  for (GlobalTimer* t : timers_) {
    if (t->calls == 0) continue;
    std::ostringstream s;
    if (t->calls != 1) {
      s << t->name << ":\n"
        << "Calls: " << t->calls << "; FullTime: " << t->fullTime << " ms; AverTime: " << t->fullTime / t->calls
        << " ms\n";
      Write(s.str());
    } else if (t->reportSingle) {
      s << t->name << ": " << t->fullTime << " ms\n";
      Write(s.str());
    }
    t->calls = 0;
    t->fullTime = 0.0;
  }
}

void LogObject::Flush() {
  ReportTimers();
  for (auto& s : streams_) s->Flush();
  for (auto& l : listeners_)
    if (l.flush) l.flush(l.object);
}

void LogObject::Finish() {
  ReportTimers();
  groups_->Report();
  for (bool* f : flags_) *f = true;
  flags_.clear();
  groups_->clear();
  for (GlobalTimer* t : timers_) t->detached = true;
  timers_.clear();
  for (auto& s : streams_) s->Flush();
  for (auto& l : listeners_)
    if (l.finish) l.finish(l.object);
}

CompareTimersMap::~CompareTimersMap() { Report(); }

void CompareTimersMap::Report() {
  for (auto it = begin(); it != end();) {
    CompareTimer* group = it->second;
    if (!group || group->timers.size() < 2) {
      ++it;
      continue;
    }
    log_->Write(it->first + ":\n");
    std::ostringstream lines;
    const GlobalTimer* ref = group->timers.front();
    const double base = ref->Value(group->byAverage);
    bool firstLine = true;
    for (auto t = std::next(group->timers.begin()); t != group->timers.end(); ++t) {
      if (!firstLine) lines << ";\n";
      firstLine = false;
      lines << '"' << (*t)->name << "\" / \"" << ref->name << "\" = " << (*t)->Value(group->byAverage) / base;
    }
    lines << "\n";
    log_->Write(lines.str());
    delete group;
    it = erase(it);
  }
}

namespace {
void FlushLog(void* log) { static_cast<LogObject*>(log)->Flush(); }
void FinishLog(void* log) { static_cast<LogObject*>(log)->Finish(); }
}  // namespace

LogObject& TheLog() {
  static LogObject log;
  return log;
}

}  // namespace shapegeo

namespace BaseGeometry {

void defineMyMainLogOstream() {}

const FullObjectEOSS& getMyLogOstream() {
  static const FullObjectEOSS descriptor{&shapegeo::TheLog(), &shapegeo::FlushLog, &shapegeo::FinishLog};
  return descriptor;
}

}  // namespace BaseGeometry
