#include "Interface/StudyRunWindow.h"

#include "Interface/StudyDialogText.h"
#include "Interface/StudyPlot.h"
#include "desk/InfoDesk.h"
#include "expressions/Table.h"
#include "kernel/RunThread.h"
#include "model/Units.h"
#include "platform/WinUser.h"
#include "plots/TableViewer.h"
#include "studies/StudyValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace velto::iface::study {

namespace {

QString RunTr(const char* utf8) { return QCoreApplication::translate("StudyRunWindow", utf8); }

bool RunSolutionProc(void* run) { return (*static_cast<const std::function<bool()>*>(run))(); }

QString RunNumber(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%15.7e", x);
  return QString::fromLatin1(buf);
}

}  // namespace

StudyRunWindow::StudyRunWindow(QWidget* parent, mvkPassport* command, int criterionTitle, int tableTitle)
    : QDialog(parent), command_(command), criterionTitle_(criterionTitle), tableTitle_(tableTitle) {
  start_ = new QPushButton(RunTr("Запустить расчет"), this);
  start_->setDefault(true);
  stop_ = new QPushButton(RunTr("Завершить расчет"), this);
  stop_->setEnabled(false);
  table_ = new QPushButton(RunTr("Таблица"), this);
  criterion_ = new QCheckBox(RunTr("График"), this);
  criterion_->setChecked(true);
  value_ = new QLineEdit(this);
  value_->setReadOnly(true);
  iteration_ = new QLineEdit(this);
  iteration_->setReadOnly(true);
  plot_ = new TablePlot(this);
  plot_->OfferPictures(FullName(command_).ToUtf8());
  listsColumn_ = new QVBoxLayout;
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
  connect(table_, &QPushButton::clicked, this, &StudyRunWindow::OpenTable);
  connect(criterion_, &QCheckBox::toggled, this, [this] { Rebuild(); });
}

StudyRunWindow::~StudyRunWindow() = default;

int StudyRunWindow::AddList(const QString& group, const QStringList& heads, const std::vector<mvkPassport*>& objects,
                            int valueColumn) {
  auto* view = new QTreeWidget(this);
  view->setRootIsDecorated(false);
  view->setColumnCount(heads.size());
  view->setHeaderLabels(heads);
  for (mvkPassport* obj : objects) {
    auto* item = new QTreeWidgetItem(view);
    item->setText(0, ToQt(FullName(obj)));
    item->setData(0, kObjectRole, Handle(obj));
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, Qt::Unchecked);
  }
  // A check box changed: the diagram follows.
  connect(view, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0) Rebuild();
  });
  listsColumn_->addWidget(new QLabel(group, this));
  listsColumn_->addWidget(view);
  lists_.push_back({view, objects, valueColumn});
  return static_cast<int>(lists_.size()) - 1;
}

void StudyRunWindow::Finish() {
  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(start_);
  top->addWidget(stop_);
  top->addStretch();
  grid->addLayout(top, 0, 0, 1, 2);
  auto* left = new QVBoxLayout;
  auto* criterion = new QGridLayout;
  criterion->addWidget(criterion_, 0, 0, 1, 2);
  criterion->addWidget(new QLabel(RunTr("Текущее значение:"), this), 1, 0);
  criterion->addWidget(value_, 1, 1);
  criterion->addWidget(new QLabel(RunTr("№ итерации:"), this), 2, 0);
  criterion->addWidget(iteration_, 2, 1);
  left->addLayout(criterion);
  left->addLayout(listsColumn_);
  grid->addLayout(left, 1, 0, 2, 1);
  auto* head = new QHBoxLayout;
  head->addStretch();
  head->addWidget(table_);
  grid->addLayout(head, 1, 1);
  grid->addWidget(plot_, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  resize(900, 520);
  Rebuild();
}

void StudyRunWindow::Rebuild() {
  plot_->Show(nullptr);
  diagram_.reset();
  std::vector<kvstring> names = {kvstring("N")};
  if (criterion_->isChecked()) {
    kvstring title;
    LoadResString(title, criterionTitle_);
    names.push_back(title);
  }
  for (const ObjectList& list : lists_)
    for (std::size_t i = 0; i < list.objects.size(); ++i)
      if (list.view->topLevelItem(static_cast<int>(i))->checkState(0) == Qt::Checked)
        names.push_back(FullName(list.objects[i]));
  if (names.size() >= 2) {
    diagram_ = std::make_unique<Table>(static_cast<int>(names.size()), 0, false);
    for (std::size_t c = 0; c < names.size(); ++c) diagram_->SetName(static_cast<int>(c), names[c]);
  }
  table_->setEnabled(diagram_ != nullptr);
  for (int r = 0; r < RowCount(); ++r) ShowRow(r, false);
  plot_->Show(diagram_.get());
}

void StudyRunWindow::ShowRow(int row, bool fresh) {
  if (diagram_) {
    std::vector<double> values = {static_cast<double>(row)};
    if (criterion_->isChecked()) values.push_back(Criterion(row));
    for (std::size_t k = 0; k < lists_.size(); ++k)
      for (std::size_t i = 0; i < lists_[k].objects.size(); ++i)
        if (lists_[k].view->topLevelItem(static_cast<int>(i))->checkState(0) == Qt::Checked)
          values.push_back(ToCurrentUnits(velto::studies::DimensionOf(lists_[k].objects[i]),
                                          Value(static_cast<int>(k), static_cast<int>(i), row)));
    diagram_->AddRow(values.data());
    plot_->update();
  }
  if (row != RowCount() - 1) return;
  iteration_->setText(QString::number(row));
  value_->setText(RunNumber(Criterion(row)));
  for (std::size_t k = 0; k < lists_.size(); ++k) {
    const ObjectList& list = lists_[k];
    const QSignalBlocker quiet(list.view);
    for (std::size_t i = 0; i < list.objects.size(); ++i)
      list.view->topLevelItem(static_cast<int>(i))
          ->setText(list.valueColumn, ValueText(list.objects[i], Value(static_cast<int>(k), static_cast<int>(i), row)));
  }
  if (fresh && rowWatch_) rowWatch_();
}

void StudyRunWindow::OpenTable() {
  if (!diagram_) {
    table_->setEnabled(false);
    return;
  }
  kvstring title;
  LoadResString(title, tableTitle_);
  new velto::plots::TableViewer(GetActiveWindow(), diagram_.get(), title.ToUtf8() + " " + FullName(command_).ToUtf8(),
                                false);
}

void StudyRunWindow::ShowRunRow(int row) {
  if (QThread::currentThread() == thread()) {
    ShowRow(row);
    return;
  }
  // From the run thread: the window shows the row on its own thread while the run waits for it.
  QMetaObject::invokeMethod(this, [this, row] { ShowRow(row); }, Qt::BlockingQueuedConnection);
}

void StudyRunWindow::PumpRun() {
  // A solution on this thread lets the window's events through between its model runs; on the run
  // thread the window has them anyway.
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void StudyRunWindow::RunSolution(const std::function<bool()>& run, bool again) {
  if (running_) return;
  running_ = true;
  start_->setEnabled(false);
  stop_->setEnabled(true);
  // The solution runs on a run thread while this window, and the program's other windows, stay live;
  // the run ends before this returns.
  // Its messages go to the message window from this thread when it has ended, in their order.
  InfoDesk* desk = GetInfoDesk();
  desk->Hold();
  {
    mvkRunThread solution(&RunSolutionProc, const_cast<std::function<bool()>*>(&run), 0);
    result_ = solution.Go(nullptr, true);
  }
  desk->Release();
  desk->Flush();
  running_ = false;
  stop_->setEnabled(false);
  setEnabled(true);
  start_->setEnabled(again);
  if (closeWhenDone_) done(QDialog::Rejected);
}

void StudyRunWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The solution ends at its next test of the stop; the window closes then.
    Stop();
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace velto::iface::study
