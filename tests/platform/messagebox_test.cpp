// Message boxes: a hook decides and sees the program's texts; headless, the box goes to standard error
// and the default button answers.
#include "platform/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "Ошибка" and "Файл не найден" in code page 1251.
constexpr const char* kCaption = "\xCE\xF8\xE8\xE1\xEA\xE0";
constexpr const char* kText = "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";

struct Shown {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  DWORD thread;
};

TEST(MessageBoxTest, AHookSeesTheBoxAndChoosesTheAnswer) {
  std::vector<Shown> shown;
  auto previous = platform::SetMessageBoxHook([&shown](HWND owner, const char* text, const char* caption, UINT type) {
    shown.push_back({owner, text, caption, type, GetCurrentThreadId()});
    return (type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDNO : IDOK;
  });
  const auto owner = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x1234));
  EXPECT_EQ(MessageBox(owner, kText, kCaption, MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);

  // From another thread the hook answers there.
  int fromWorker = 0;
  HANDLE worker = platform::StartThread([&fromWorker]() -> DWORD {
    fromWorker = MessageBox(nullptr, "x", "y", MB_YESNOCANCEL);
    return 0;
  });
  ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(fromWorker, IDNO);

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, owner);
  EXPECT_EQ(shown[0].text, kText) << "the texts stay code page 1251";
  EXPECT_EQ(shown[0].caption, kCaption);
  EXPECT_EQ(shown[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(shown[1].text, "");
  EXPECT_EQ(shown[1].caption, "Error") << "a box without a caption";
  EXPECT_NE(shown[2].thread, GetCurrentThreadId());

  // Replacing the hook returns the one in place; removing it ends its answers.
  auto mine = platform::SetMessageBoxHook(previous);
  EXPECT_TRUE(static_cast<bool>(mine));
}

TEST(MessageBoxTest, HeadlessBoxesPrintAndAnswerTheDefaultButton) {
  if (!platform::IsHeadless()) GTEST_SKIP() << "a display is in use";
  auto previous = platform::SetMessageBoxHook(nullptr);
  struct Case {
    UINT type;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONWARNING, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONERROR, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int answer = MessageBox(nullptr, kText, kCaption, c.type);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << std::hex << c.type;
    EXPECT_EQ(printed, "Ошибка: Файл не найден\n") << std::hex << c.type;
  }
  platform::SetMessageBoxHook(previous);
}

TEST(MessageBoxTest, TheApplicationRunsOnThisThread) {
  EXPECT_EQ(platform::GetUiThreadId(), GetCurrentThreadId());
  int argc = 1;
  char name[] = "again";
  char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);  // a second call changes nothing
  EXPECT_EQ(platform::GetUiThreadId(), GetCurrentThreadId());
}

}  // namespace
