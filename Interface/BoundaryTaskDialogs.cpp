#include "Interface/BoundaryTaskDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinUser.h"
#include "studies/StudyValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace velto::iface {

namespace {

QString BvtTr(const char* utf8) { return QCoreApplication::translate("BoundaryTaskRunWindow", utf8); }

// A target as the list shows it: its name, or the defining text of an unnamed value.
std::string BvtTargetText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return study::FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return study::ToQt(value->GetText()).trimmed().toStdString();
  return {};
}

}  // namespace

BoundaryTaskRunWindow::BoundaryTaskRunWindow(QWidget* parent, BoundaryTask* task)
    : StudyRunWindow(parent, task, 299, 297), task_(task) {
  setObjectName(QStringLiteral("BoundaryTaskRun"));
  setWindowTitle(BvtTr("Краевая задача"));
  const std::vector<mvkPassport*> conditions = ListedObjects(task->GetParam(1));
  targets_ = ListedObjects(task->GetParam(2));
  const std::vector<mvkPassport*> varied = ListedObjects(task->GetParam(0));
  std::vector<mvkPassport*> groups;
  const std::vector<mvkPassport*> restrictions = task->Restrictions();
  for (const std::vector<int>& g : task->Groups())
    groups.push_back(dynamic_cast<mvkRestriction*>(restrictions[static_cast<std::size_t>(g.front())])->Variable());
  AddList(BvtTr("Условия"), {study::Res(303), study::Res(316), study::Res(317)}, conditions, 2);
  AddList(BvtTr("Варьируемые параметры"), {study::Res(308), study::Res(317)}, varied, 1);
  AddList(BvtTr("Ограничения"), {study::Res(329), study::Res(317)}, groups, 1);
  // The targets are edited in place; the current values wait for the first row.
  QTreeWidget* list = List(0);
  for (std::size_t j = 0; j < conditions.size(); ++j) {
    QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(j));
    targetTexts_.push_back(j < targets_.size() ? BvtTargetText(targets_[j]) : std::string());
    item->setText(1, study::ToQt(targetTexts_.back()));
    item->setText(2, study::Res(27));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list, &QTreeWidget::itemClicked, list, [list](QTreeWidgetItem* item, int column) {
    if (column == 1) list->editItem(item, column);
  });
  for (std::size_t i = 0; i < varied.size(); ++i) {
    double x = 0;
    if (velto::studies::ValueOf(varied[i], &x)) List(1)->topLevelItem(static_cast<int>(i))->setText(1, study::ValueText(varied[i], x));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    double x = 0;
    if (velto::studies::ValueOf(groups[g], &x)) List(2)->topLevelItem(static_cast<int>(g))->setText(1, study::ValueText(groups[g], x));
  }
  Finish();
}

int BoundaryTaskRunWindow::RowCount() const { return static_cast<int>(task_->ErrorRows().size()); }

double BoundaryTaskRunWindow::Criterion(int row) const { return task_->ErrorRows()[static_cast<std::size_t>(row)][0]; }

double BoundaryTaskRunWindow::Value(int list, int i, int row) const {
  const auto r = static_cast<std::size_t>(row), k = static_cast<std::size_t>(i);
  const std::vector<double>& values = list == 0   ? task_->ErrorRows()[r]
                                      : list == 1 ? task_->VariedRows()[r]
                                                  : task_->GroupRows()[r];
  const std::size_t at = list == 0 ? k + 1 : k;
  return at < values.size() ? values[at] : 0.0;
}

bool BoundaryTaskRunWindow::ReadTargets(std::vector<double>* targets) {
  project* p = GetCurrentProject();
  mvkPassport* root = p ? p->GetRoot() : nullptr;
  InfoDesk* desk = GetInfoDesk();
  QTreeWidget* list = List(0);
  for (int j = 0; j < list->topLevelItemCount(); ++j) {
    const std::string text = list->topLevelItem(j)->text(1).trimmed().toStdString();
    const auto k = static_cast<std::size_t>(j);
    double v = 0;
    bool ok = false;
    if (k < targets_.size() && text == targetTexts_[k]) {
      ok = velto::studies::ValueOf(targets_[k], &v);
    } else if (mvkPassport* named = root && !text.empty() ? root->FindChild(kvstring::FromUtf8(text)) : nullptr) {
      ok = velto::studies::ValueOf(named, &v);
    } else if (mvkPassport* made = root ? velto::model::FindOrMakeScalar(text, root) : nullptr) {
      // A value read from the text for this solution only: it leaves the project again at once.
      std::vector<mvkPassport*> added;
      if (mvkPassport* number = made->GetParameterCount() > 0 ? made->GetParameterRaw(0) : nullptr;
          number && number->IsIndirect() && number->HasUsers() <= 1) {
        p->InsertBefore(task_, number);
        added.push_back(number);
      }
      p->InsertBefore(task_, made);
      added.push_back(made);
      // Computed at once: a value new to the project has nothing cached in the research state.
      auto* variable = dynamic_cast<mvkBaseVariable*>(made);
      ok = variable && variable->calc_value(&v);
      for (auto it = added.rbegin(); it != added.rend(); ++it) p->Remove(*it);
      p->Renumber(true);
    }
    if (!ok) {
      desk->AddMessage(5400, 7);
      const std::string message = study::TakeDesk();
      warnings_.push_back(message);
      kvstring caption;
      LoadResString(caption, 44);
      MessageBox(nullptr, kvstring::FromUtf8(message).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
      return false;
    }
    targets->push_back(v);
  }
  return true;
}

void BoundaryTaskRunWindow::Start() {
  if (Running()) return;
  manager* m = GetCurrentManager();
  if (m && !m->AcceptStudyValues(false)) return;
  std::vector<double> targets;
  if (!ReadTargets(&targets)) return;
  BoundaryTask::StopRequested() = false;
  RunSolution(
      [this, &targets] {
        return task_->Run(&targets, [this](int row) { ShowRow(row); },
                          [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
      },
      true);
}

void BoundaryTaskRunWindow::Stop() {
  if (!Running()) return;
  BoundaryTask::StopRequested() = true;
  StopButton()->setEnabled(false);
  setEnabled(false);
  GetInfoDesk()->Add(5200, 34, study::FullName(task_));
}

void InstallBoundaryTaskWindows() {
  velto::studies::SetBoundaryTaskRunWindow([](BoundaryTask* task) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool result = false;
    {
      BoundaryTaskRunWindow window(host, task);
      RunModalDialog(window);
      result = window.Result();
    }
    delete host;
    return result;
  });
}

}  // namespace velto::iface
