// The help window on a small help folder of its own: topics found by name in any letter case (with the
// anchor they name), a topic without a page answered by the contents and a status-line message, the
// contents tree, the index, the full-text search, Back and Forward, and the pages of another language's
// folder, each reached by the window's own controls.
#include "platform/WinHelp.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteHelpFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string HelpPageText(const std::string& title, const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title + "</h1>" + body +
         "</body></html>\n";
}

QWidget* HelpWindowWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("veltoHelp")) return w;
  return nullptr;
}

template <class T>
T* HelpPart(const char* name) {
  QWidget* w = HelpWindowWidget();
  return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void ClickHelpAction(const char* name) {
  auto* bar = HelpPart<QToolBar>("helpBar");
  ASSERT_NE(bar, nullptr);
  for (QAction* a : bar->actions()) {
    if (a->objectName() != QLatin1String(name)) continue;
    ASSERT_TRUE(a->isEnabled()) << name;
    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    QApplication::processEvents();
    return;
  }
  FAIL() << "no action " << name;
}

class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velto-help-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* language : {"eng", "rus"}) {
      const fs::path help = root_ / language / "help";
      const bool english = std::string(language) == "eng";
      WriteHelpFile(help / "contents.html", HelpPageText(english ? "Contents" : "Содержание", "<p><a href=\"a.html\">Alpha</a></p>"));
      WriteHelpFile(help / "a.html", HelpPageText("Alpha", "<p>First page, see <a href=\"b.html#sec\">the section</a>.</p>"));
      WriteHelpFile(help / "b.html", HelpPageText("Beta", "<p>top</p><h2><a name=\"sec\"></a>Section</h2><p>a zebra lives here</p>"));
      WriteHelpFile(help / "topics.txt", "alpha1_p0.htm\ta.html\nbeta1_p2.htm\tb.html#sec\n");
      WriteHelpFile(help / "contents.txt", std::string(english ? "contents.html\tContents\n" : "contents.html\tСодержание\n") +
                                               "\ta.html\tAlpha\n\tb.html\tBeta\n");
      WriteHelpFile(help / "index.txt", "alpha term\ta.html\nbeta term\tb.html#sec\n");
      WriteHelpFile(help / "ui.txt", english ? "title\tHelp\nmissing\tNo page on %1\n" : "title\tСправка\nmissing\tНет страницы %1\n");
    }
  }
  void TearDown() override {
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    QApplication::processEvents();
    fs::remove_all(root_);
  }
  // The help file path of a language, as the program builds it, with a topic.
  std::string Path(const char* language, const std::string& topic = {}) const {
    return (root_ / language / "Help for VELTO.chm").string() + (topic.empty() ? "" : "::/" + topic);
  }
  platform::HelpWindowState Open(const std::string& path, UINT command = HH_DISPLAY_TOPIC) {
    HtmlHelp(nullptr, path.c_str(), command, 0);
    QApplication::processEvents();
    return platform::GetHelpWindowState();
  }
  fs::path root_;
};

TEST_F(HelpWindow, TopicsOpenTheirPagesAndAMissingOneTheContentsWithAMessage) {
  struct Case {
    std::string topic, page, title, status;
  };
  for (const Case& c : {Case{"alpha1_p0.htm", "a.html", "Alpha", ""},
                        Case{"Beta1_P2.htm", "b.html#sec", "Beta", ""},  // letter case does not count
                        Case{"b.html", "b.html", "Beta", ""},           // a page by its own name
                        Case{"", "contents.html", "Contents", ""},      // no topic: the contents
                        Case{"gone1_p0.htm", "contents.html", "Contents", "No page on gone1_p0.htm"}}) {
    const platform::HelpWindowState s = Open(Path("eng", c.topic));
    EXPECT_TRUE(s.open) << c.topic;
    EXPECT_EQ(s.page, c.page) << c.topic;
    EXPECT_EQ(s.pageTitle, c.title) << c.topic;
    EXPECT_EQ(s.windowTitle, c.title + " - Help") << c.topic;
    EXPECT_EQ(s.status, c.status) << c.topic;
  }
  EXPECT_EQ(platform::HelpFolderOf(Path("eng")), (root_ / "eng" / "help").string());
  // Another language's folder: its own texts.
  const platform::HelpWindowState ru = Open(Path("rus", "nothing.htm"));
  EXPECT_EQ(ru.pageTitle, "Содержание");
  EXPECT_EQ(ru.windowTitle, "Содержание - Справка");
  EXPECT_EQ(ru.status, "Нет страницы nothing.htm");
  EXPECT_NE(ru.folder.find("rus"), std::string::npos);
}

TEST_F(HelpWindow, ContentsIndexSearchAndHistoryLeadToThePages) {
  Open(Path("eng"), HH_DISPLAY_TOC);
  auto* tree = HelpPart<QTreeWidget>("helpContentsTree");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* contents = tree->topLevelItem(0);
  ASSERT_EQ(contents->childCount(), 2);
  tree->expandAll();
  QApplication::processEvents();
  // A click on "Beta" in the contents.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(contents->child(1)).center());
  EXPECT_EQ(platform::GetHelpWindowState().page, "b.html");

  // The index: the beginning of a term chooses it, Enter opens its page at its anchor.
  EXPECT_EQ(Open(Path("eng"), HH_DISPLAY_INDEX).tab, 1);
  auto* find = HelpPart<QLineEdit>("helpIndexFind");
  ASSERT_NE(find, nullptr);
  QTest::keyClicks(find, "alp");
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(platform::GetHelpWindowState().page, "a.html");

  // The search: every page holding the word.
  EXPECT_EQ(Open(Path("eng"), HH_DISPLAY_SEARCH).tab, 2);
  auto* words = HelpPart<QLineEdit>("helpSearchFind");
  auto* found = HelpPart<QListWidget>("helpFound");
  ASSERT_TRUE(words && found);
  QTest::keyClicks(words, "Zebra");
  QTest::keyClick(words, Qt::Key_Return);
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(found->item(0)->text().toStdString(), "Beta");
  EXPECT_EQ(platform::GetHelpWindowState().status, "Pages found: 1");
  words->clear();
  QTest::keyClicks(words, "zebra nowhere");
  QTest::keyClick(words, Qt::Key_Return);
  EXPECT_EQ(found->count(), 0) << "every word must occur";
  words->clear();
  QTest::keyClicks(words, "zebra");
  QTest::keyClick(words, Qt::Key_Return);
  ASSERT_EQ(found->count(), 1);
  QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(found->item(0)).center());
  EXPECT_EQ(platform::GetHelpWindowState().page, "b.html");

  // Back and Forward through the pages seen; the contents button.
  ClickHelpAction("helpBack");
  EXPECT_EQ(platform::GetHelpWindowState().page, "contents.html");
  ClickHelpAction("helpForward");
  EXPECT_EQ(platform::GetHelpWindowState().page, "b.html");
  ClickHelpAction("helpContents");
  EXPECT_EQ(platform::GetHelpWindowState().page, "contents.html");
  EXPECT_EQ(platform::GetHelpWindowState().pageTitle, "Contents");
}

TEST_F(HelpWindow, ALinkOpensThePageItNamesAtItsAnchor) {
  Open(Path("eng", "alpha1_p0.htm"));
  auto* page = HelpPart<QTextBrowser>("helpPage");
  ASSERT_NE(page, nullptr);
  // Tab moves to the page's link and Enter follows it, as a keyboard user does.
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Tab);
  QTest::keyClick(page, Qt::Key_Return);
  QApplication::processEvents();
  const platform::HelpWindowState s = platform::GetHelpWindowState();
  EXPECT_EQ(s.page, "b.html#sec");
  EXPECT_EQ(s.pageTitle, "Beta");
  HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  QApplication::processEvents();
  EXPECT_FALSE(platform::GetHelpWindowState().open);
}

}  // namespace
