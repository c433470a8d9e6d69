// Variables: quantities with one scalar value at the current state of the model, and the per-state cache
// of that value.
//
// A variable keeps the value of the current state (`value`, `valid`), the copy of the last accepted step
// that the interface thread reads while a run goes on on the run thread (`stepValue`), the value taken at
// the last refresh (`lastValue`, `lastValid`) and a value a study may impose (`studyValue`, `studyMarked`).
// Every reader goes through GetCachedValue; the run thread fills the cache through Update.
//
// A variable whose referent chain ends in another variable (the semantic object) takes its value from it.
//
// Threads: the run thread owns the model state while it evaluates; the interface thread, while runs are
// multithreaded and it is not itself computing, never computes and never writes `value`: during a run it
// reads `stepValue`, guarded by `lastValid`. Those two fields are the ones the threads share; they are
// atomic so that a read sees a whole value that the run thread published.
#pragma once

#include "model/Function.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class MemStream;
class mvkStorage;

namespace velto::model {
// Counts, on each thread, the cached values given up and the states the kernel placed: two equal counts
// on one thread mean that the state did not change in between, so that an object measuring the state for
// several of its variables may measure it once.
inline thread_local std::uint64_t tStateGeneration = 0;

// The sweep over many variables under way on this thread (mvkBaseVariable::UpdateInSweep), 0 outside
// one; every sweep takes a number of its own, a sweep within another too, and the outer one's number is
// back when it ends. What the variables of a sweep read of the program that no variable changes (how the
// bodies' frames are read) may be asked once for the sweep's number.
inline thread_local std::uint64_t tSweep = 0;
inline thread_local std::uint64_t tSweepsBegun = 0;
class SweepScope {
 public:
  SweepScope() : previous_(tSweep) { tSweep = ++tSweepsBegun; }
  ~SweepScope() { tSweep = previous_; }
  SweepScope(const SweepScope&) = delete;
  SweepScope& operator=(const SweepScope&) = delete;

 private:
  std::uint64_t previous_;
};
}  // namespace velto::model

class mvkBaseVariable : public function {
 public:
  static constexpr std::size_t kJournalRecordSize = 9;

  mvkBaseVariable(int typeCode, int subtype, int parameterCount);

  // ===== Overrides =====
  // GetCachedValue; throws VeltoException when there is no value.
  double Function(double, double, double, double, double) override;
  double dFunction(short, double, double, double, double, double) override { return 0.0; }
  double ddFunction(short, double, double, double, double, double) override { return 0.0; }
  double ddFunctionMixed(short, short, double, double, double, double, double) override { return 0.0; }
  double dddFunction(short, short, short, double, double, double, double, double) override { return 0.0; }
  short GetDerivOrderByArg() override { return 0; }
  short GetDerivOrderByTime() override = 0;
  short GetArgCount() override { return 0; }
  saUnits* GetArgUnits(short) override { return nullptr; }
  double GetArgMin(short) override { return 0.0; }
  double GetArgMax(short) override { return 1.0; }
  // The cached value times 1.15 / 0.85 (the signed value); 0.0 without a value.
  double GetValueMax() override;
  double GetValueMin() override;

  // ===== Operations added by variables =====
  // Computes the value now, uncached; false when it cannot.
  virtual bool calc_value(double* out) = 0;
  virtual bool calc_dValue(double* out) = 0;
  virtual bool calc_ddValue(double* out) = 0;
  // The full dotted name.
  virtual kvstring GetText();
  virtual int GetNodeCount() { return 0; }
  virtual mvkPassport* GetNodeObject(int) { return nullptr; }
  virtual double GetFixedValue() { return studyValue; }
  // After every evaluation of the model: records the current value as the last refreshed one (research),
  // or recomputes it afresh (editing).
  bool RefreshValue();
  // RefreshValue for a sweep over many variables that asked once whether a research is on.
  void RefreshValue(bool research);
  virtual bool CalcValueDirect(double* out);
  // The one way to read the value (see the class comment).
  virtual bool GetCachedValue(double* out);
  virtual bool UsesHistory() { return false; }
  // The history a variable that uses one keeps (null: none); the run appends to it at accepted steps.
  virtual mvkStorage* GetStorage() { return nullptr; }
  virtual bool valueAtom(void*) { return true; }
  virtual bool dValueAtom(void*) { return true; }
  virtual bool FillJacobianRow(void*, int, int) { return true; }
  virtual bool sensorAccH(void*, int, int, double*) { return true; }
  virtual bool IsComputable() { return true; }
  // A hint for a sweep over many variables: asks the memory for what the next calc_value reads, in
  // stages that each read only what the stage before asked for (1 the variable's own members, 2 the arrays
  // they hold, 3 the objects those arrays name). Nothing here.
  virtual void AskMemory(int stage) const {}

  // ===== Cache operations =====
  // Brings `value` and `valid` up to date for the current model state (research state only; elsewhere a
  // programming error). Always true when it returns.
  bool Update();
  // Update for each of many variables in turn, for a sweep that asked once what Update asks of the
  // program for each: a research is on, the caller holds a ComputingScope and a velto::model::SweepScope,
  // and `uiThread` is whether it runs on the interface thread.
  bool UpdateInSweep(bool uiThread);
  // stepValue := the semantic object's value (after each accepted step).
  void KeepStepValue();
  bool GetLastValue(double* out) const;
  bool GetDValue(double* out) { return calc_dValue(out); }
  bool GetDDValue(double* out) { return calc_ddValue(out); }
  void Invalidate() {
    valid = false;
    ++velto::model::tStateGeneration;
  }
  void SetStudyValue(double x) {
    studyValue = x;
    studyMarked = true;
  }
  void ClearStudyMark() { studyMarked = false; }
  bool IsStudyMarked() const { return studyMarked; }

  // ===== Journal record: the defined flag (1 byte) and the value (8 bytes) =====
  void WriteJournalRecord(unsigned char out[kJournalRecordSize]);
  // Loads a frame's record: the value becomes current and valid, the previous value the last one, and the
  // defined flag follows the record. False when fewer than 9 bytes are given.
  bool ReadJournal(const unsigned char* in, std::size_t size);
  // Reads only the value of a record.
  static bool ReadJournalRecord(const unsigned char* in, std::size_t size, double* out);
  // What a kind keeps behind its record in a journal frame (nothing here); journals of the oldest
  // format ("vpp001") carry none, so the stream's file decides.
  virtual bool WriteJournalTail(MemStream& stream) { return true; }
  virtual bool ReadJournalTail(MemStream& stream) { return true; }
  // The bytes behind the record of a variable of the subtype in a journal written under the tag (read
  // past when only the value is wanted).
  static int JournalTailSize(std::int32_t subtype, const kvstring& tag);
  // Whether journal frames written to the stream carry the tails.
  static bool StreamHasTails(const MemStream& stream);

  // Direct access for the kernel and for tests.
  double GetValueField() const { return value; }
  bool IsValid() const { return valid; }
  double GetStepValue() const { return stepValue.load(std::memory_order_relaxed); }
  bool IsLastValid() const { return lastValid.load(std::memory_order_relaxed); }

 protected:
  // The semantic object as a variable: this variable when it has no referent; null when the referent
  // chain ends in an object that is not a variable.
  mvkBaseVariable* Semantic() { return referent == nullptr ? this : ReferentSemantic(); }
  bool HasVariableReferent() { return Semantic() != this; }
  void SetStepValue(double x) { stepValue.store(x, std::memory_order_relaxed); }
  void SetLastValid(bool v) { lastValid.store(v, std::memory_order_relaxed); }
  // The value and valid flag of Update: from the semantic object s (brought up to date first), or
  // computed by this variable.
  void TakeValueOf(mvkBaseVariable* s);
  void TakeOwnValue();
  // Semantic() of a variable with a referent.
  mvkBaseVariable* ReferentSemantic();

  double value = 0.0;
  std::atomic<double> stepValue{0.0};
  double lastValue = 0.0;
  bool valid = false;
  std::atomic<bool> lastValid{false};
  double studyValue = 0.0;
  bool studyMarked = false;
};

// A scalar parameter with a defining text (a number with units, a name, an expression).
class mvkScalar : public mvkBaseVariable {
 public:
  mvkScalar(int typeCode, int subtype, int parameterCount);

  mvkPassport* CastTo(int typeCode) override;
  bool Fixation() override;
  short GetDerivOrderByArg() override { return 3; }
  short GetDerivOrderByTime() override { return 3; }
  bool calc_dValue(double* out) override {
    *out = 0.0;
    return true;
  }
  bool calc_ddValue(double* out) override {
    *out = 0.0;
    return true;
  }
  kvstring GetText() override { return text; }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  // Non-zero for expressions that are left alone when the model is prepared (expressions override it).
  virtual int GetDependencyClass() { return 0; }

  // value, lastValue and stepValue := x, both valid, and the text emptied.
  mvkScalar* SetNumber(double x);
  void SetText(const kvstring& t) { text = t; }
  const kvstring& GetDefiningText() const { return text; }
  // Copies the record into the scalar's own units record.
  mvkScalar* SetUnits(const saUnits& u);
  // Takes the units of parameter 0 and its text, when there is a parameter 0.
  void AdoptParameterUnits();

 protected:
  kvstring text;
};

// The variable interface of an object, or null.
mvkBaseVariable* AsVariable(mvkPassport* obj);
