// The object text form: the symbolic reader (mvkTF, mvkSymbolTF), the text writer (WriteProjectText) and
// the plain entry points with which the project manager reads and writes whole project texts (*.vlr).
//
// A text is a sequence of statements ("keyword name = value, name2 = value2;", "set key = value;", blocks
// "keyword name ={ statements };" and link statements "keyword name < ( a, b );"). The reader builds
// model objects in the context of an owner (an assembly as a rule): names go into the owner's name table
// or into the table of the innermost open block; values are strings, formulas (through the expression
// compiler), names of existing objects, flag words, method calls "kw( positions, key = v, #link = v )"
// and lists "list( ... )". Every error is an mvkErrorTF with the source, the code and the line and column.
//
// A failed read of a whole text takes every object it made out of the project again (the project is left
// as it was before the read), so a damaged text never leaves half-read objects behind.
#pragma once

#include "expressions/ExpressionCompiler.h"
#include "expressions/TextScanner.h"
#include "kvcore/kvstring.h"
#include "model/PointerTable.h"

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class saFile;
class mvkPassport;
class mvkTableName;
class mvkObjectStruct;
class project;
class assembly;

// The last text-form error: what the reading functions record when they fail.
mvkErrorTF& LastTextFormError();
void ResetLastTextFormError(const kvstring& source);

class mvkSymbolTF;

// The base through which file readers are started.
class mvkTF {
 public:
  mvkTF() = default;
  virtual ~mvkTF();
  mvkTF(const mvkTF&) = delete;
  mvkTF& operator=(const mvkTF&) = delete;

  // Reads the whole text of the file into owner through a symbolic reader; 1 when read. Errors are thrown
  // as mvkErrorTF; a file that cannot be opened throws mvkFileError.
  virtual int Read(saFile* file, mvkPassport* owner);

 protected:
  mvkSymbolTF* current = nullptr;  // the reader of the current read (owned)
};

class mvkSymbolTF : public mvkTF {
 public:
  // Binds the file; the scanner keeps comments (they become comment objects).
  explicit mvkSymbolTF(saFile* file);
  ~mvkSymbolTF() override;

  // One value text of the required kind (0: any) in the owner's context; a list (kind 3) is written as
  // in a parameter, "list( a, b )", its elements of any kind. An empty text gives null; text after the
  // value is error 32 (and the value is taken out of the project again).
  mvkPassport* Parse(int typeCode, mvkPassport* owner, int number);
  // One definition: name, optional formal arguments, optional comment, "=" and the value.
  mvkPassport* ParseDefinition(int typeCode, mvkPassport* owner, mvkPassport* functionObject);
  // A whole text of statements read into owner; owner when read. Throws mvkErrorTF.
  mvkPassport* ReadAll(mvkPassport* owner);

  // What the reader made, in the order made (for the caller's bookkeeping and for undoing a failed
  // read); an object taken out again may still be listed.
  const std::vector<mvkPassport*>& GetCreated() const { return created_; }
  // Takes every object made by this reader out of the project again (or deletes it when it never joined
  // the project), the last made first.
  void UndoCreated();

  // ===== Used by the expression translator and the value level =====
  mvkPassport* FindNamed(const kvstring& name, int kind, int* error);
  mvkPassport* FindDotted(const kvstring& name, int kind, int* error);
  mvkPassport* Make(int typeCode, int subtype);
  void Adopt(mvkPassport* obj);
  void InsertIntoProject(mvkPassport* obj);
  // An object that another one made and keeps as its child (an element's output variable) is used where
  // it stands: it joins the project after its owner instead of being adopted by the statement read.
  // False for an object without such an owner; fails the read when the owner is not in the project.
  bool PlaceOwned(mvkPassport* obj);
  TextScanner& GetScanner() { return scanner_; }
  // A list element "L[index]" inside a formula: the scanner stands on the "L[" token; the element
  // reference (kind 306) is made, or an equal one of the same owner taken, and the scanner is left on
  // the closing "]".
  mvkPassport* ReadListElementInFormula(const kvstring& listName);

 private:
  struct ValueRequest {
    int type = 0;
    kvstring name;
    const std::vector<ExpressionArgument>* args = nullptr;
    mvkPassport* function = nullptr;
    int number = -1;
    bool listAllowed = false;
    int elemType = 0;
    // Where a flag word is read: a position (wordPos) or a key parameter (wordKey) of (wordType,
    // wordSubtype); words that two kinds spell alike are told apart there.
    int wordType = 0;
    int wordSubtype = 0;
    int wordPos = -1;
    int wordKey = 0;
  };

  void Next();                   // the next token; errors pass
  bool NextNoThrow();            // the next token; an error is stored and false returned
  [[noreturn]] void Fail(int code);
  int Store(int code);           // records code at the scanner's position; returns it
  void Prepare(mvkPassport* owner, bool deleteOwnTable);
  void AppendSemicolon();
  // A single value or definition must end with its ";" and nothing after it: error 32 otherwise.
  void ExpectTextEnd();
  // Runs one read; when it throws, the stacks are emptied and what it made is undone (a text-form error
  // is kept as the last one) before the error passes on.
  template <class Body>
  mvkPassport* ReadOrUndo(Body read);

  int ReadStatement();
  int ReadSetting(int type);
  int ReadDeclarations(int type);
  mvkPassport* ReadDeclaration(int type);
  mvkPassport* ReadDefinition(int type, const kvstring& name, mvkPassport* functionObject);
  mvkPassport* ReadLinks(int type, const kvstring& name);
  int ReadBlock(mvkPassport* obj);
  mvkPassport* ReadValue(const ValueRequest& request);
  mvkPassport* ReadMethodCall(int type, const kvstring& keyword);
  mvkPassport* ReadList(int elemType, bool keepToken);
  int ReadPositionalArgs(mvkPassport* obj);
  int ReadKeyArgs(mvkPassport* obj);
  mvkPassport* Translate(const ValueRequest& request, bool* tryOthers);
  mvkPassport* MakeReference(int type, mvkPassport* target);
  mvkPassport* TakeReferenced(mvkPassport* value);
  // "L[index]": the list by name (dotted through the owner), the index read from the bracket text by a
  // nested reader; a new element reference holding both, inserted when asked.
  mvkPassport* ReadElement(const kvstring& listName, bool insert);
  // The element reference adopted and built, or an equal one of the same owner in its place; with
  // member, the "]" is passed and a following ".name" selects a member of the element. Error 17 when
  // the element does not resolve or its kind does not fit.
  mvkPassport* ReadElementRef(const kvstring& listName, int kind, bool member);
  bool BuildChecked(mvkPassport* obj);
  mvkPassport* CurrentAdopter();
  mvkTableName* CurrentTable();
  int RegisterName(const kvstring& name, mvkPassport* obj);
  void MakeComment(const kvstring& text);
  void EmptyStacks();
  // Notes an object the reader made (once); Discard takes one out again with what hangs under it.
  void NoteCreated(mvkPassport* obj);
  void Discard(mvkPassport* obj);

  int nesting_ = 0;
  bool linkSeen_ = false;
  bool requireRegistration_ = true;
  mvkObjectStruct* catalogue_;
  TextScanner scanner_;
  mvkPassport* owner_ = nullptr;
  mvkTableName* ownTable_ = nullptr;   // the reader's own table until the owner's is taken
  mvkTableName* table_ = nullptr;      // the reader's name table (the owner's, or ownTable_)
  std::vector<mvkPassport*> blocks_;
  std::vector<mvkTableName*> blockTables_;
  saFile* file_;
  mvkPassport* currentList_ = nullptr;
  std::vector<mvkPassport*> created_;
  PointerTable<bool> createdSet_;  // the objects of created_ not taken out again
};

// One object of the kind read from a text held in memory, in the owner's scope (the reader's Parse with the
// option number); null when the text does not read, the error reported (project::ReportReadError) and its
// line and column given where asked. The object is not yet placed in the project.
mvkPassport* ReadObjectText(int typeCode, mvkPassport* owner, int option, const kvstring& text, int* line = nullptr,
                            int* column = nullptr);
// A value text held in memory read into an object of the current project (desk report on error; null).
mvkPassport* CreateObjectFromText(int typeCode, int number, const kvstring& text);

// ===== The writer =====

// Writes the current project in the text form. Returns false when the stream reports an error.
bool WriteProjectText(std::FILE* out);
// The same into a string; the project is made current while it is written (the current project when
// null).
std::string WriteProjectTextToString(project* prj = nullptr);
// Writes "set ground" and the link statements of one object.
void WriteLinks(std::string& out, mvkPassport* obj, mvkObjectStruct* catalogue);
// Appends an item to a list text, wrapping at the line width.
void AppendListItem(kvstring& line, const kvstring& item, int width);
// The number of the nearest owner whose number is not negative; -1 when none.
int NearestNumberedOwner(mvkPassport* obj);
// The text editor's line width used by the writer (120 unless set).
int GetLineWidth();
void SetLineWidth(int width);

// ===== Entry points of the project manager =====
//
// Saving:  std::string text = WriteProjectTextToString(p);   (then the manager's own safe write), or
//          WriteProjectTextFile(name, backup) for the current project in one call.
// Opening: ReadProjectTextFile(p, name) after p's root assembly exists (p becomes current for the read).
// Both report on the desk and answer false on failure.

// Writes the current project as text to fileName. The file is replaced only once the new text is
// complete (written beside it and renamed over it); with backup the previous file is first copied to the
// name with ".bak" in place of its extension. False (with desk message (5300, 7) naming the file) when it
// cannot be written; the old file is then untouched.
bool WriteProjectTextFile(const kvstring& fileName, bool backup);
// Reads the text file into the project's root assembly (the project must be current and have a root).
// False when the file cannot be opened ((5300, 0) with the path) or the text has an error (reported
// through project::ReportReadError: group 5100 with the file, line and column); every object the read
// made is then taken out of the project again.
bool ReadProjectTextFile(project* prj, const kvstring& fileName);

// Where the reading of a whole text into the current project's root shows its progress (the status
// line): the text to show and the percentage, 0 at the start and 100 when the read stops (which ends
// the display). Unset: no progress is shown.
void SetTextReadProgressSink(std::function<void(const kvstring& text, int percent)> sink);

// Makes assembly::Build read the files named by assemblies (text form) through BuildFromFile: called
// once at program start, and by tests that read assemblies from files.
void InstallAssemblyFileReader();

// Makes the model read single object texts and conditions through the text reader (the generated
// lists' elements and conditions): called once at program start, and by tests that build generated
// lists.
void InstallTextObjectReader();

// Where ReportReadError opens a file at the error place; answers true when the user saved a correction.
// Unset: nothing is opened and the answer is false.
void SetTextEditorOpener(std::function<bool(const kvstring& file, int line, int column)> opener);
bool OpenTextEditorAt(const kvstring& file, int line, int column);

// While one exists, read errors are reported on the desk only: no file is opened in the editor (a save
// that checks the file it has just written is no place to edit it).
class ReadErrorsWithoutEditor {
 public:
  ReadErrorsWithoutEditor();
  ~ReadErrorsWithoutEditor();
  ReadErrorsWithoutEditor(const ReadErrorsWithoutEditor&) = delete;
  ReadErrorsWithoutEditor& operator=(const ReadErrorsWithoutEditor&) = delete;
};
