// The help viewer on Qt: one window with the contents, the index and a full-text search on the left and
// the page on the right (QTextBrowser), Back, Forward and Contents above it and a status line below.
#include "platform/WinHelp.h"

#include "platform/WinFiles.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

constexpr int kHelpPageRole = Qt::UserRole + 1;
const QString kHelpContentsPage = QStringLiteral("contents.html");

// The lines of a UTF-8 text file of the help folder, each cut at its tabs (leading tabs counted apart).
struct HelpLine {
  int depth = 0;
  QStringList fields;
};
std::vector<HelpLine> ReadHelpTable(const QString& folder, const QString& name) {
  std::vector<HelpLine> out;
  QFile file(QDir(folder).filePath(name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  QTextStream in(&file);
  in.setCodec("UTF-8");
  while (!in.atEnd()) {
    QString line = in.readLine();
    if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
    HelpLine l;
    while (l.depth < line.size() && line[l.depth] == '\t') ++l.depth;
    l.fields = line.mid(l.depth).split('\t');
    out.push_back(std::move(l));
  }
  return out;
}

class HelpWindow : public QMainWindow {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("veltoHelp"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* bar = addToolBar(QString());
    bar->setObjectName(QStringLiteral("helpBar"));
    bar->setMovable(false);
    back_ = bar->addAction(QString());
    back_->setObjectName(QStringLiteral("helpBack"));
    forward_ = bar->addAction(QString());
    forward_->setObjectName(QStringLiteral("helpForward"));
    home_ = bar->addAction(QString());
    home_->setObjectName(QStringLiteral("helpContents"));
    back_->setShortcut(QKeySequence::Back);
    forward_->setShortcut(QKeySequence::Forward);

    auto* split = new QSplitter(this);
    tabs_ = new QTabWidget(split);
    tabs_->setObjectName(QStringLiteral("helpTabs"));
    contents_ = new QTreeWidget;
    contents_->setObjectName(QStringLiteral("helpContentsTree"));
    contents_->setHeaderHidden(true);
    tabs_->addTab(contents_, QString());

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexFind_ = new QLineEdit;
    indexFind_->setObjectName(QStringLiteral("helpIndexFind"));
    index_ = new QListWidget;
    index_->setObjectName(QStringLiteral("helpIndex"));
    indexLayout->addWidget(indexFind_);
    indexLayout->addWidget(index_);
    tabs_->addTab(indexPage, QString());

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchRow = new QHBoxLayout;
    searchFind_ = new QLineEdit;
    searchFind_->setObjectName(QStringLiteral("helpSearchFind"));
    searchGo_ = new QPushButton;
    searchGo_->setObjectName(QStringLiteral("helpSearchGo"));
    searchRow->addWidget(searchFind_);
    searchRow->addWidget(searchGo_);
    found_ = new QListWidget;
    found_->setObjectName(QStringLiteral("helpFound"));
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(found_);
    tabs_->addTab(searchPage, QString());

    page_ = new QTextBrowser(split);
    page_->setObjectName(QStringLiteral("helpPage"));
    page_->setOpenExternalLinks(false);
    page_->setOpenLinks(true);
    split->addWidget(tabs_);
    split->addWidget(page_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 660});
    setCentralWidget(split);
    statusBar()->setObjectName(QStringLiteral("helpStatus"));
    resize(1000, 700);

    connect(back_, &QAction::triggered, page_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, page_, &QTextBrowser::forward);
    connect(home_, &QAction::triggered, this, [this] { Show(kHelpContentsPage); });
    connect(page_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(page_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    connect(page_, &QTextBrowser::sourceChanged, this, [this](const QUrl& source) { PageChanged(source); });
    connect(page_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      if (!url.isRelative() && url.scheme() != QLatin1String("file")) statusBar()->showMessage(url.toString());
      const QString file = url.path().isEmpty() ? target_.section('#', 0, 0) : QFileInfo(url.path()).fileName();
      target_ = url.hasFragment() ? file + '#' + url.fragment() : file;
    });
    connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ShowItem(item); });
    connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowItem(item); });
    connect(indexFind_, &QLineEdit::textChanged, this, [this](const QString& text) { FindInIndex(text); });
    connect(indexFind_, &QLineEdit::returnPressed, this, [this] {
      if (QListWidgetItem* item = index_->currentItem()) Show(item->data(kHelpPageRole).toString());
    });
    connect(index_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Show(item->data(kHelpPageRole).toString()); });
    connect(index_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Show(item->data(kHelpPageRole).toString()); });
    connect(searchFind_, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(searchGo_, &QPushButton::clicked, this, [this] { Search(); });
    connect(found_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Show(item->data(kHelpPageRole).toString()); });
    connect(found_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Show(item->data(kHelpPageRole).toString()); });
    back_->setEnabled(false);
    forward_->setEnabled(false);
  }

  // Reads the folder's tables when it is another one than shown (a change of language).
  void UseFolder(const QString& folder) {
    if (folder == folder_) return;
    folder_ = folder;
    topics_.clear();
    texts_.clear();
    plain_.clear();
    for (const HelpLine& l : ReadHelpTable(folder, QStringLiteral("ui.txt")))
      if (l.fields.size() >= 2) texts_.insert(l.fields[0], l.fields[1]);
    for (const HelpLine& l : ReadHelpTable(folder, QStringLiteral("topics.txt")))
      if (l.fields.size() >= 2) topics_.insert(l.fields[0].toLower(), l.fields[1]);
    back_->setText(Text("back", "Back"));
    forward_->setText(Text("forward", "Forward"));
    home_->setText(Text("contents", "Contents"));
    tabs_->setTabText(0, Text("contents", "Contents"));
    tabs_->setTabText(1, Text("index", "Index"));
    tabs_->setTabText(2, Text("search", "Search"));
    searchGo_->setText(Text("find", "Find"));

    contents_->clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const HelpLine& l : ReadHelpTable(folder, QStringLiteral("contents.txt"))) {
      if (l.fields.size() < 2) continue;
      parents.resize(static_cast<std::size_t>(std::min<int>(l.depth, static_cast<int>(parents.size()))));
      auto* item = parents.empty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
      item->setText(0, l.fields[1]);
      item->setData(0, kHelpPageRole, l.fields[0]);
      parents.push_back(item);
    }
    index_->clear();
    for (const HelpLine& l : ReadHelpTable(folder, QStringLiteral("index.txt"))) {
      if (l.fields.size() < 2) continue;
      auto* item = new QListWidgetItem(l.fields[0], index_);
      item->setData(kHelpPageRole, l.fields[1]);
    }
    index_->sortItems();
    found_->clear();
    page_->clear();
    page_->clearHistory();
    target_.clear();
    page_->setSearchPaths({folder});
  }

  // The page answering the topic ("massbody1_p0.htm"); empty when none.
  QString PageOfTopic(const QString& topic) const {
    const QString key = topic.toLower();
    if (auto it = topics_.find(key); it != topics_.end()) return *it;
    const QString name = key.section('#', 0, 0);
    if (!name.isEmpty() && QFileInfo(QDir(folder_).filePath(name)).isFile()) return key;
    return {};
  }

  void ShowTopic(const QString& topic, int tab) {
    tabs_->setCurrentIndex(tab);
    if (topic.isEmpty()) {
      Show(kHelpContentsPage);
      statusBar()->clearMessage();
      return;
    }
    const QString target = PageOfTopic(topic);
    if (target.isEmpty()) {
      Show(kHelpContentsPage);
      statusBar()->showMessage(Text("missing", "There is no page on \"%1\"; the contents are shown.").arg(topic));
      return;
    }
    Show(target);
    statusBar()->clearMessage();
  }

  void Show(const QString& target) {
    if (target.isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(QDir(folder_).filePath(target.section('#', 0, 0)));
    QUrl full = url;
    if (target.contains('#')) full.setFragment(target.section('#', 1));
    target_ = target;
    if (page_->source() == full) {
      PageChanged(full);
      return;
    }
    page_->setSource(full);
  }

  QString folder() const { return folder_; }
  int tab() const { return tabs_->currentIndex(); }
  // The page shown and the anchor it was opened at ("views.html#cameras").
  QString pageName() const { return target_; }
  QString pageTitle() const { return page_->documentTitle(); }
  QString statusText() const { return statusBar()->currentMessage(); }

 private:
  QString Text(const char* key, const char* fallback) const {
    const auto it = texts_.find(QString::fromLatin1(key));
    return it == texts_.end() ? QString::fromUtf8(fallback) : *it;
  }

  // (The browser's source() is not yet the new page while it tells of the change.)
  void PageChanged(const QUrl& source) {
    // Back and Forward come here without a link: the page alone.
    const QString shown = QFileInfo(source.toLocalFile()).fileName();
    if (target_.section('#', 0, 0) != shown) target_ = shown;
    const QString title = page_->documentTitle();
    const QString program = Text("title", "Help");
    setWindowTitle(title.isEmpty() ? program : title + QStringLiteral(" - ") + program);
    // The contents follow the page shown.
    const QString& name = shown;
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
      if ((*it)->data(0, kHelpPageRole).toString().section('#', 0, 0) == name) {
        QSignalBlocker block(contents_);
        contents_->setCurrentItem(*it);
        break;
      }
    }
  }

  void ShowItem(QTreeWidgetItem* item) {
    if (item) Show(item->data(0, kHelpPageRole).toString());
  }

  void FindInIndex(const QString& text) {
    const QString t = text.trimmed();
    for (int i = 0; i < index_->count(); ++i) {
      if (index_->item(i)->text().startsWith(t, Qt::CaseInsensitive)) {
        index_->setCurrentRow(i);
        index_->scrollToItem(index_->item(i), QAbstractItemView::PositionAtTop);
        return;
      }
    }
  }

  // Every page holding all the words asked for, the most mentions first.
  void Search() {
    found_->clear();
    const QStringList words = searchFind_->text().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    if (plain_.isEmpty()) LoadPlainTexts();
    std::vector<std::pair<int, QListWidgetItem*>> hits;
    for (auto it = plain_.cbegin(); it != plain_.cend(); ++it) {
      int count = 0;
      bool all = true;
      for (const QString& w : words) {
        const int n = it->second.count(w);
        if (n == 0) {
          all = false;
          break;
        }
        count += n;
      }
      if (!all) continue;
      auto* item = new QListWidgetItem(it->first);
      item->setData(kHelpPageRole, it.key());
      hits.emplace_back(count, item);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [count, item] : hits) found_->addItem(item);
    statusBar()->showMessage(Text("found", "Pages found: %1").arg(hits.size()));
  }

  void LoadPlainTexts() {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString html = QString::fromUtf8(file.readAll());
      const auto m = title.match(html);
      QString text = html;
      text.remove(tags);
      text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
          .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
          .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
          .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      plain_.insert(name, {m.hasMatch() ? m.captured(1) : name, text.toLower()});
    }
  }

  QString folder_;
  QString target_;  // the page shown, with the anchor it was asked for
  QHash<QString, QString> topics_;
  QHash<QString, QString> texts_;
  QMap<QString, std::pair<QString, QString>> plain_;  // page -> (title, lower-case text)
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QAction* home_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* indexFind_ = nullptr;
  QListWidget* index_ = nullptr;
  QLineEdit* searchFind_ = nullptr;
  QPushButton* searchGo_ = nullptr;
  QListWidget* found_ = nullptr;
  QTextBrowser* page_ = nullptr;
};

QPointer<HelpWindow>& TheHelpWindow() {
  static auto* window = new QPointer<HelpWindow>;
  return *window;
}

void DisplayHelp(HWND owner, const std::string& path, UINT command) {
  std::string file = path;
  std::string topic;
  if (const std::size_t at = path.find("::"); at != std::string::npos) {
    file = path.substr(0, at);
    topic = path.substr(at + 2);
    while (!topic.empty() && (topic.front() == '/' || topic.front() == '\\')) topic.erase(0, 1);
  }
  QPointer<HelpWindow>& window = TheHelpWindow();
  if (!window) {
    QWidget* parent = owner ? platform::internal::WidgetOf(owner) : nullptr;
    window = new HelpWindow;
    if (parent) {
      window->setParent(parent->window(), Qt::Window);
    }
  }
  window->UseFolder(QString::fromStdString(platform::HelpFolderOf(file)));
  const int tab = command == HH_DISPLAY_INDEX ? 1 : command == HH_DISPLAY_SEARCH ? 2 : 0;
  window->ShowTopic(command == HH_DISPLAY_TOPIC ? platform::internal::FromCp1251(topic.c_str()) : QString(), tab);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

HWND HtmlHelp(HWND owner, LPCSTR file, UINT command, DWORD_PTR) {
  if (command == HH_CLOSE_ALL) {
    const auto close = [] {
      if (QPointer<HelpWindow>& w = TheHelpWindow()) w->close();
    };
    if (platform::internal::IsUiThread()) close();
    else platform::internal::RunOnUiThread(close);
    return nullptr;
  }
  if (!file) return nullptr;
  if (command != HH_DISPLAY_TOPIC && command != HH_DISPLAY_TOC && command != HH_DISPLAY_INDEX && command != HH_DISPLAY_SEARCH)
    return nullptr;
  const std::string path = platform::NativePath(file);
  if (platform::internal::IsUiThread()) DisplayHelp(owner, path, command);
  else platform::internal::RunOnUiThread([&] { DisplayHelp(owner, path, command); });
  return nullptr;
}

namespace platform {

std::string HelpFolderOf(const std::string& helpFile) {
  namespace fs = std::filesystem;
  const fs::path file(helpFile);
  std::error_code error;
  if (fs::is_directory(file, error)) return file.string();
  const fs::path beside = file.parent_path() / "help";
  if (fs::is_directory(beside, error)) return beside.string();
  // A program started from elsewhere than the folder of the pages (a test program): the folder of the
  // same language under VELTO_HELP_DIR.
  if (const char* other = std::getenv("VELTO_HELP_DIR"); other && *other) {
    const fs::path there = fs::path(NativePath(other)) / file.parent_path().filename() / "help";
    if (fs::is_directory(there, error)) return there.string();
  }
  return beside.string();
}

HelpWindowState GetHelpWindowState() {
  HelpWindowState state;
  const auto read = [&state] {
    QPointer<HelpWindow>& w = TheHelpWindow();
    if (!w) return;
    state.open = w->isVisible();
    state.page = w->pageName().toStdString();
    state.pageTitle = w->pageTitle().toStdString();
    state.windowTitle = w->windowTitle().toStdString();
    state.status = w->statusText().toStdString();
    state.tab = w->tab();
    state.folder = w->folder().toStdString();
  };
  if (internal::IsUiThread()) read();
  else internal::RunOnUiThread(read);
  return state;
}

}  // namespace platform
