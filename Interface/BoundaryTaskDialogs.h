// The boundary-value task's run window ("BoundaryTaskRun"): the start (as often as the user asks; the
// targets edited in the conditions' list are used by the next solution), the stop, the error measure's
// plot box, the conditions (list 0: name, target, current value), the varied scalars (list 1: name,
// current value) and the restriction groups (list 2: the restricted variable, its current value), with
// check boxes that choose the diagram's curves over the recorded rows.
#pragma once

#include "Interface/StudyRunWindow.h"
#include "studies/BoundaryTask.h"

#include <string>
#include <vector>

namespace velto::iface {

class BoundaryTaskRunWindow : public study::StudyRunWindow {
 public:
  BoundaryTaskRunWindow(QWidget* parent, BoundaryTask* task);
  void Start() override;
  void Stop() override;
  const std::vector<std::string>& Warnings() const { return warnings_; }

 protected:
  int RowCount() const override;
  double Criterion(int row) const override;
  double Value(int list, int i, int row) const override;

 private:
  // The targets (SI) the target column gives; false (with a box) when a text gives no value.
  bool ReadTargets(std::vector<double>* targets);

  BoundaryTask* task_;
  std::vector<mvkPassport*> targets_;
  std::vector<std::string> targetTexts_;
  std::vector<std::string> warnings_;
};

// Installs the run window for the boundary-value task (its interactive Execute).
void InstallBoundaryTaskWindows();

}  // namespace velto::iface
