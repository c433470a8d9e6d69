// The running program with a copy of an example project open, for the text editor's tests.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <filesystem>
#include <memory>
#include <string>

class manager;

namespace velto::test {

class RunningProgram;

class TextedProject {
 public:
  // Copies examples/<example> into a fresh folder and opens it in the hidden program (with `open` false
  // the program starts without a project).
  explicit TextedProject(const std::string& example = "slider-crank.vlr", bool open = true);
  ~TextedProject();
  manager* Manager() const { return manager_; }
  const std::filesystem::path& File() const { return file_; }
  const std::filesystem::path& Folder() const { return folder_; }
  // The value of a scalar of the root assembly (NaN when there is none).
  double Scalar(const char* name) const;
  // The file's bytes.
  static std::string Read(const std::filesystem::path& file);

 private:
  std::unique_ptr<RunningProgram> program_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  manager* manager_ = nullptr;
};

// Types text into the control as the keyboard does (key presses and releases through the toolkit).
void TypeKeys(HWND control, const std::string& text);
// One key without text (Qt key code), e.g. Qt::Key_Right or Qt::Key_Backspace.
void PressKey(HWND control, int qtKey);
// The control's whole text replaced as a person replaces it: all of it selected (Ctrl+A), the new text
// pasted over it from the clipboard (Ctrl+V), or deleted (Delete) when the new one is empty; then the caret
// put at the text's end (Ctrl+End).
void ReplaceWholeText(HWND control, const std::string& text);
// `text` looked for in the open editor as a person looks for it: the Find dialog opened with the editor's
// tool-bar button, the text typed, Match case ticked, Find Next clicked, the dialog closed; the occurrence
// found is then selected. Whether one was found (the editor's selection holds the text).
bool FindInEditor(const std::string& text);
// The selection given up for a caret at its end, with the Right key.
void CaretToSelectionEnd(HWND control);
// The control's whole text.
std::string ControlText(HWND control);
// Line and column (from 0) of the caret.
void CaretPlace(HWND control, int* line, int* column);

}  // namespace velto::test
