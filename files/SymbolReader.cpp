// The symbolic reader of the object text form: statements, declarations, blocks, links, values, lists,
// arguments and references.
//
// Errors travel as mvkErrorTF (code, line and column of the scanner) from the place they are found; the
// entry points record them as the last text-form error and undo what the failed reading made.
#include "files/TextForm.h"

#include "expressions/ExpressionCompiler.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/ModelLinks.h"
#include "model/ObjectLists.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

using velto::model::detail::Items;

namespace {

mvkErrorTF g_lastError(kvstring(), 0, 0, 0);

bool IsSettingType(int t) { return t >= 401 && t <= 499; }

// Values being read inside one another on this thread, across nested readers.
thread_local int g_valueDepth = 0;

// The expression compiler with the reader's name lookup and object placement. Objects it places are
// kept aside and joined to the project only once the compilation succeeded: the compiler deletes what it
// made when it fails.
class Translator : public ExpressionCompiler {
 public:
  Translator(TextScanner& s, mvkSymbolTF& r) : ExpressionCompiler(s), reader(r) {}

  mvkPassport* FindObjectByName(const kvstring& name, int type) override {
    int error = 0;
    mvkPassport* obj = reader.FindNamed(name, type, &error);
    if (!obj) pendingError = error;
    return obj;
  }
  mvkPassport* FindObjectByPath(const kvstring& path, int type) override {
    int error = 0;
    mvkPassport* obj = reader.FindDotted(path, type, &error);
    if (!obj) pendingError = error;
    return obj;
  }
  void AttachObject(mvkPassport* obj) override { reader.Adopt(obj); }
  void InsertObject(mvkPassport* obj) override { toInsert.push_back(obj); }
  // An alias or a list element stands for the variable it names.
  bool IsAcceptable(mvkPassport* obj, int type) override {
    if (ExpressionCompiler::IsAcceptable(obj, type)) return true;
    mvkPassport* d = obj ? obj->Dereference() : nullptr;
    return d && d != obj && ExpressionCompiler::IsAcceptable(d, type);
  }
  mvkPassport* ReadListElement(const kvstring& listName) override {
    return reader.ReadListElementInFormula(listName);
  }
  mvkPassport* MakeObject(int type, int subtype) override {
    velto::expressions::InstallExpressionMakers();
    mvkPassport* obj = MakeModelObject(type, subtype);
    if (obj) made.push_back(obj);
    return obj;
  }

  mvkSymbolTF& reader;
  std::vector<mvkPassport*> toInsert;
  std::vector<mvkPassport*> made;
};

}  // namespace

mvkErrorTF& LastTextFormError() { return g_lastError; }

void ResetLastTextFormError(const kvstring& source) { g_lastError = mvkErrorTF(source, 0, 0, 0); }

// ===================== mvkTF =====================

mvkTF::~mvkTF() { delete current; }

int mvkTF::Read(saFile* file, mvkPassport* owner) {
  delete current;
  current = new mvkSymbolTF(file);
  struct Drop {
    mvkSymbolTF*& r;
    ~Drop() {
      delete r;
      r = nullptr;
    }
  } drop{current};
  return current->ReadAll(owner) ? 1 : 0;
}

// ===================== Construction and bookkeeping =====================

mvkSymbolTF::mvkSymbolTF(saFile* file) : catalogue_(GetObjectStruct()), scanner_(file, false), file_(file) {
  ownTable_ = new mvkTableName;
  table_ = ownTable_;
  ResetLastTextFormError(kvstring());
  scanner_.SetCommentSink([this](const kvstring& text) { MakeComment(text); });
}

mvkSymbolTF::~mvkSymbolTF() {
  if (file_) {
    file_->ClearError();
    file_->Close();
  }
  EmptyStacks();
  delete ownTable_;
}

void mvkSymbolTF::EmptyStacks() {
  blocks_.clear();
  blockTables_.clear();
  nesting_ = 0;
}

void mvkSymbolTF::Prepare(mvkPassport* owner, bool deleteOwnTable) {
  owner_ = owner;
  if (owner && owner->GetTableObject()) {
    table_ = owner->GetTableObject();
    if (deleteOwnTable) {
      delete ownTable_;
      ownTable_ = nullptr;
    }
  }
}

int mvkSymbolTF::Store(int code) {
  g_lastError = mvkErrorTF(file_ ? file_->GetName() : kvstring(), code, scanner_.GetLine(), scanner_.GetColumn());
  return code;
}

void mvkSymbolTF::Fail(int code) { scanner_.Raise(code); }

void mvkSymbolTF::Next() { scanner_.Next(); }

bool mvkSymbolTF::NextNoThrow() {
  try {
    scanner_.Next();
    return true;
  } catch (mvkErrorTF& e) {
    g_lastError = e;
    return false;
  }
}

mvkPassport* mvkSymbolTF::Make(int typeCode, int subtype) {
  mvkPassport* obj = project::MakeObject(typeCode, subtype);
  NoteCreated(obj);
  return obj;
}

mvkPassport* mvkSymbolTF::CurrentAdopter() {
  if (!blocks_.empty()) return blocks_.back();
  return owner_;
}

mvkTableName* mvkSymbolTF::CurrentTable() {
  if (!blockTables_.empty()) return blockTables_.back();
  return table_;
}

void mvkSymbolTF::Adopt(mvkPassport* obj) {
  mvkPassport* adopter = CurrentAdopter();
  if (!obj || !adopter || obj == adopter) return;
  adopter->SetChild(obj, false);
  if (!obj->GetContainer()) adopter->RegisterWorker(obj);
}

void mvkSymbolTF::InsertIntoProject(mvkPassport* obj) {
  if (!obj) return;
  NoteCreated(obj);
  if (project* prj = GetCurrentProject()) prj->Insert(obj);
}

bool mvkSymbolTF::PlaceOwned(mvkPassport* obj) {
  mvkPassport* owner = obj ? obj->GetOwner() : nullptr;
  if (!owner || obj->IsInProject() || createdSet_.Find(obj)) return false;
  project* prj = GetCurrentProject();
  if (!prj || !owner->IsInProject()) Fail(38);
  prj->InsertAfter(owner, obj);
  return true;
}

void mvkSymbolTF::MakeComment(const kvstring& text) {
  auto* c = new mvkComment(true);
  c->SetText(text);
  NoteCreated(c);
}

void mvkSymbolTF::NoteCreated(mvkPassport* obj) {
  if (!obj || createdSet_.Find(obj)) return;
  createdSet_.Insert(obj) = true;
  created_.push_back(obj);
}

// Takes obj out again: out of the project when it is listed there, deleted otherwise. The objects under it
// go with it and leave the bookkeeping.
void mvkSymbolTF::Discard(mvkPassport* obj) {
  if (!obj || !mvkPassport::IsLiveObject(obj)) return;
  saList<mvkPassport> under;
  obj->AllChildren(under, 0, nullptr, false);
  for (mvkPassport* u : Items(under)) createdSet_.Erase(u);
  createdSet_.Erase(obj);
  project* prj = GetCurrentProject();
  if (obj->IsInProject() && prj && prj->Contains(obj))
    prj->Remove(obj);
  else
    delete obj;
}

void mvkSymbolTF::UndoCreated() {
  std::vector<mvkPassport*> all;
  all.swap(created_);
  const PointerTable<bool> live = std::move(createdSet_);
  // Every object still made by this reader once, the last made first; what went with an object taken
  // out before is not taken out again.
  std::unordered_set<mvkPassport*> done;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    mvkPassport* obj = *it;
    if (!obj || !live.Find(obj) || !done.insert(obj).second || !mvkPassport::IsLiveObject(obj)) continue;
    saList<mvkPassport> under;
    obj->AllChildren(under, 0, nullptr, false);
    for (mvkPassport* u : Items(under)) done.insert(u);
    project* prj = GetCurrentProject();
    if (obj->IsInProject() && prj && prj->Contains(obj))
      prj->Remove(obj);
    else
      delete obj;
  }
}

int mvkSymbolTF::RegisterName(const kvstring& name, mvkPassport* obj) {
  mvkTableName* table = CurrentTable();
  if (!table) return 0;
  return table->Add(name, obj, false);
}

bool mvkSymbolTF::BuildChecked(mvkPassport* obj) {
  if (!obj->Build()) return false;
  return mvkPassport::CheckParameterOrder(obj, 0);
}

// ===================== Lookups =====================

mvkPassport* mvkSymbolTF::FindNamed(const kvstring& name, int kind, int* error) {
  mvkPassport* obj = nullptr;
  // The open blocks' tables, innermost first, then the reader's table.
  for (auto it = blockTables_.rbegin(); it != blockTables_.rend() && !obj; ++it) {
    const int i = (*it)->Find(name);
    if (i >= 0) obj = (*it)->GetObject(i);
  }
  if (!obj && table_) {
    const int i = table_->Find(name);
    if (i >= 0) obj = table_->GetObject(i);
  }
  if (!obj) {
    if (error) *error = 17;
    return nullptr;
  }
  if (kind != 0 && !catalogue_->IsCompatible(kind, obj->GetType(false), obj)) {
    if (error) *error = 21;
    return nullptr;
  }
  return obj;
}

mvkPassport* mvkSymbolTF::FindDotted(const kvstring& name, int kind, int* error) {
  mvkPassport* obj = nullptr;
  // A dotted name starts at an object of an open block or of the owner.
  const kvstring head = name.LeftPart('.');
  int dummy = 0;
  if (mvkPassport* first = FindNamed(head, 0, &dummy)) obj = first->FindChild(name.RightPart('.'));
  if (!obj && owner_) obj = owner_->FindChild(name);
  if (!obj) {
    if (error) *error = 17;
    return nullptr;
  }
  if (kind != 0 && !catalogue_->IsCompatible(kind, obj->GetType(false), obj)) {
    if (error) *error = 21;
    return nullptr;
  }
  return obj;
}

// ===================== Entry points =====================

void mvkSymbolTF::AppendSemicolon() {
  const kvstring& text = file_->GetName();
  if (!text.IsEmpty() && text[text.Length() - 1] == ';') return;
  file_->Open();
  file_->Seek(0, 2);
  file_->PutChar(';');
  file_->Close();
}

void mvkSymbolTF::ExpectTextEnd() {
  bool clean = false;
  if (scanner_.GetKind() == kTokSemicolon) {
    try {
      scanner_.Next();  // a token after the ";" leaves the text unclean
    } catch (mvkErrorTF& e) {
      clean = e.code == 15;
    }
  }
  if (!clean) {
    EmptyStacks();
    Fail(32);
  }
}

template <class Body>
mvkPassport* mvkSymbolTF::ReadOrUndo(Body read) {
  try {
    return read();
  } catch (mvkErrorTF& e) {
    g_lastError = e;
    EmptyStacks();
    UndoCreated();
    throw;
  } catch (...) {
    EmptyStacks();
    UndoCreated();
    throw;
  }
}

mvkPassport* mvkSymbolTF::Parse(int typeCode, mvkPassport* owner, int number) {
  ResetLastTextFormError(";");
  Prepare(owner, true);
  if (file_->GetName().IsEmpty()) return nullptr;
  AppendSemicolon();
  file_->Open();
  return ReadOrUndo([&] {
    ValueRequest request;
    request.type = typeCode;
    request.number = number;
    // A list is written as in a parameter: "list( a, b )".
    request.listAllowed = typeCode == 3;
    scanner_.MarkTextStart();
    mvkPassport* result = ReadValue(request);
    if (!result) {
      if (g_lastError.code == 0) Store(32);
      throw g_lastError;
    }
    ExpectTextEnd();
    return result;
  });
}

mvkPassport* mvkSymbolTF::ParseDefinition(int typeCode, mvkPassport* owner, mvkPassport* functionObject) {
  ResetLastTextFormError(kvstring());
  Prepare(owner, false);
  if (file_->GetName().IsEmpty()) return nullptr;
  AppendSemicolon();
  file_->Open();
  return ReadOrUndo([&] {
    scanner_.MarkTextStart();
    Next();
    if (scanner_.GetKind() != kTokName) Fail(24);
    const kvstring name = scanner_.GetText();
    mvkPassport* result = ReadDefinition(typeCode, name, functionObject);
    if (!result) throw g_lastError;
    // The defined name goes into the owner's table.
    if (result->GetNameIndex() == -1 && result != functionObject) {
      if (!result->GetOwner()) Adopt(result);
      const int code = RegisterName(name, result);
      if (code != 0) Fail(code);
    }
    ExpectTextEnd();
    return result;
  });
}

namespace {

std::function<void(const kvstring&, int)>& ProgressSink() {
  static std::function<void(const kvstring&, int)> sink;
  return sink;
}

// The progress of reading a whole project text: 0 % at the start, the share of the lines before each
// statement, and 100 % (which ends the display) whenever the read stops.
class ReadProgress {
 public:
  ReadProgress(bool shown, saFile* file) : shown_(shown && ProgressSink()) {
    if (!shown_) return;
    LoadResString(text_, 129);
    lines_ = file->CountLines();
    ProgressSink()(text_, 0);
  }
  ~ReadProgress() {
    if (shown_ && ProgressSink()) ProgressSink()(text_, 100);
  }
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;
  // Shown only when the percentage changes: a long text has many statements to each percent.
  void AtLine(int line) {
    if (!shown_ || lines_ <= 0 || !ProgressSink()) return;
    // 100 % is kept for the end of the read.
    const int percent = std::clamp(static_cast<int>(static_cast<long long>(line) * 100 / lines_), 0, 99);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    ProgressSink()(text_, percent);
  }

 private:
  bool shown_;
  int lines_ = 0;
  int shownPercent_ = 0;  // 0 % is shown at the start
  kvstring text_;
};

}  // namespace

void SetTextReadProgressSink(std::function<void(const kvstring& text, int percent)> sink) {
  ProgressSink() = std::move(sink);
}

mvkPassport* mvkSymbolTF::ReadAll(mvkPassport* owner) {
  owner_ = owner;
  ResetLastTextFormError(kvstring());
  Prepare(owner, false);
  file_->Open();  // a file error passes to the caller
  if (owner && owner->GetTableObject() != table_) {
    // The owner receives the reader's table.
    owner->SetTableObject(table_);
    if (table_ == ownTable_) ownTable_ = nullptr;
    table_ = owner->GetTableObject();
  }
  project* current = GetCurrentProject();
  ReadProgress progress(owner && current && owner == current->GetRoot(), file_);
  mvkTableName::DeferredNumbering numbering;
  try {
    for (;;) {
      try {
        scanner_.Next();
      } catch (mvkErrorTF& e) {
        if (e.code == 15) return owner;
        if (e.code == 4) throw;
        // Any other error leaves the statement reader with the token it has.
        if (scanner_.GetKind() == kTokEnd) throw;
      }
      progress.AtLine(scanner_.GetLine());
      const int code = ReadStatement();
      if (code != 0) throw g_lastError;
      EmptyStacks();
    }
  } catch (mvkErrorTF& e) {
    g_lastError = e;
    EmptyStacks();
    UndoCreated();
    throw;
  } catch (...) {
    EmptyStacks();
    UndoCreated();
    throw;
  }
}

// ===================== Statements =====================

int mvkSymbolTF::ReadStatement() {
  if (scanner_.GetKind() != kTokName) Fail(2);
  const int type = catalogue_->FindType(scanner_.GetText());
  if (type == 0) Fail(12);
  if (nesting_ == 0 && IsSettingType(type)) return ReadSetting(type);
  return ReadDeclarations(type);
}

int mvkSymbolTF::ReadSetting(int type) {
  Next();
  if (scanner_.GetKind() != kTokName) Fail(29);
  const int code = catalogue_->FindSetting(type, scanner_.GetText());
  if (code == 0) Fail(30);
  const int valueType = catalogue_->GetSettingType(type, code);
  Next();
  if (scanner_.GetKind() != kTokAssign) Fail(11);
  Next();
  project* prj = GetCurrentProject();
  auto* context = dynamic_cast<assembly*>(owner_);
  if (!prj) Fail(30);
  if (valueType == 3) {
    if (scanner_.GetKind() != kTokLParen) Fail(37);
    for (;;) {
      Next();
      if (scanner_.GetKind() != kTokName && scanner_.GetKind() != kTokDottedName) Fail(24);
      mvkPassport* obj = owner_ ? owner_->FindChild(scanner_.GetText()) : nullptr;
      if (!obj) Fail(17);
      bool ok = false;
      try {
        ok = prj->ApplySettingObject(type, code, obj, context);
      } catch (int thrown) {
        Fail(thrown);
      }
      if (!ok) Fail(21);
      Next();
      if (scanner_.GetKind() == kTokComma) continue;
      if (scanner_.GetKind() == kTokRParen) {
        if (!NextNoThrow() || scanner_.GetKind() != kTokSemicolon) Fail(18);
        return 0;
      }
      Fail(27);
    }
  }
  if (valueType == 1) {
    // A plain number: units or anything else stand where the setting cannot take them.
    if (scanner_.GetKind() != kTokNumber || !scanner_.GetTokenUnits().IsDimensionless() ||
        scanner_.GetTokenUnits().factor != 1.0)
      Fail(13);
    bool ok = false;
    try {
      ok = prj->ApplySettingNumber(type, code, scanner_.GetNumber(), context);
    } catch (int thrown) {
      Fail(thrown);
    }
    if (!ok) Fail(30);
    if (!NextNoThrow() || scanner_.GetKind() != kTokSemicolon) Fail(18);
    return 0;
  }
  const int k = scanner_.GetKind();
  if (k != kTokName && k != kTokLabel && k != kTokString && k != kTokDottedName) Fail(24);
  bool ok = false;
  try {
    ok = prj->ApplySettingText(type, code, scanner_.GetText(), context);
  } catch (int thrown) {
    Fail(thrown);
  }
  if (!ok) Fail(30);
  if (!NextNoThrow() || scanner_.GetKind() != kTokSemicolon) Fail(18);
  return 0;
}

int mvkSymbolTF::ReadDeclarations(int type) {
  for (;;) {
    ReadDeclaration(type);
    if (scanner_.GetKind() == kTokComma) continue;
    if (scanner_.GetKind() == kTokSemicolon) return 0;
    Fail(6);
  }
}

mvkPassport* mvkSymbolTF::ReadDeclaration(int type) {
  scanner_.MarkTextStart();
  Next();
  if (scanner_.GetKind() != kTokName) Fail(24);
  const kvstring name = scanner_.GetText();
  mvkPassport* obj = ReadDefinition(type, name, nullptr);
  if (!obj) {
    if (g_lastError.code == 0) Store(17);
    throw g_lastError;
  }

  // Plain results wrapped into an object of the declared kind.
  auto wrap = [&](mvkPassport* wrapper, mvkPassport* inner) {
    wrapper->SetComment(inner->GetComment());
    inner->SetComment(kvstring());
    wrapper->SetParameter(0, inner, false);
    return wrapper;
  };
  mvkPassport* semantic = obj->GetSemantic(true);
  mvkPassport* p0 = obj->GetParameterCount() > 0 ? obj->GetParameterRaw(0) : nullptr;
  const bool plain = obj->GetNameIndex() == -1;
  if (!plain) {
    // An object reopened by a block or a link statement stands as it is.
  } else if (type == 122 && obj->GetType(false) == 306 && semantic && semantic->GetType(false) == 122) {
    mvkPassport* w = Make(122, 4);
    if (!w) Fail(20);
    obj = wrap(w, obj);
  } else if (semantic && semantic->GetType(false) == 136 && !(p0 && !p0->IsIndirect() && semantic == obj)) {
    mvkPassport* w = Make(136, 4);
    if (!w) Fail(20);
    // The word's own flag joins the project unnamed, ahead of the flag that takes its value.
    if (!obj->IsInProject() && obj->GetNameIndex() == -1) {
      mvkPassport::MarkAnonymous(obj, false);
      Adopt(obj);
      InsertIntoProject(obj);
    }
    obj = wrap(w, obj);
  } else if (obj->GetType(false) == 7) {
    mvkPassport* w = type == 121 ? Make(121, 2) : Make(type, 9);
    // A kind that cannot hold a number is a fault of the text, not of the program.
    if (!w) Fail(13);
    obj = wrap(w, obj);
  } else if (obj->GetType(false) == 9) {
    mvkPassport* expression = obj;
    InsertIntoProject(expression);
    mvkPassport* w = Make(type, 9);
    if (!w) Fail(13);
    obj = wrap(w, expression);
    Adopt(expression);
  }

  // Adoption first, so that the name is found through the owner's table.
  if (!obj->GetOwner()) Adopt(obj);
  if (obj->GetNameIndex() == -1) {
    const int before = GetInfoDesk() ? GetInfoDesk()->GetCount() : 0;
    const int code = RegisterName(name, obj);
    if (code != 0) {
      if (requireRegistration_) {
        Discard(obj);
        Fail(code);
      }
      if (nesting_ == 0 && GetInfoDesk()) GetInfoDesk()->SetTop(before);
    }
    requireRegistration_ = true;
  }
  InsertIntoProject(obj);
  if (!BuildChecked(obj)) Fail(38);
  return obj;
}

mvkPassport* mvkSymbolTF::ReadDefinition(int type, const kvstring& name, mvkPassport* functionObject) {
  std::unique_ptr<std::vector<ExpressionArgument>> args;
  Next();
  if (scanner_.GetKind() == kTokLParen) {
    if (!catalogue_->GetDisplayFlag(type, 0)) Fail(11);
    args = std::make_unique<std::vector<ExpressionArgument>>();
    scanner_.SetUnitsMode(true);
    try {
      Next();
      if (scanner_.GetKind() != kTokRParen) {
        for (;;) {
          if (scanner_.GetKind() != kTokName) Fail(24);
          args->push_back({scanner_.GetText(), scanner_.GetTokenUnits()});
          Next();
          if (scanner_.GetKind() == kTokComma) {
            Next();
            continue;
          }
          if (scanner_.GetKind() == kTokRParen) break;
          Fail(27);
        }
      }
    } catch (...) {
      scanner_.SetUnitsMode(false);
      throw;
    }
    scanner_.SetUnitsMode(false);
    Next();
  }
  kvstring comment;
  bool hasComment = false;
  if (scanner_.GetKind() == kTokString) {
    comment = scanner_.GetText();
    hasComment = true;
    Next();
  }
  if (scanner_.GetKind() == kTokLess) {
    if (hasComment) Fail(32);
    return ReadLinks(type, name);
  }
  if (scanner_.GetKind() != kTokAssign) Fail(11);
  ValueRequest request;
  request.type = type;
  request.name = name;
  request.args = args.get();
  request.function = functionObject;
  mvkPassport* result = ReadValue(request);
  if (result && hasComment) result->SetComment(comment);
  return result;
}

mvkPassport* mvkSymbolTF::ReadLinks(int type, const kvstring& name) {
  int error = 0;
  mvkPassport* container = FindNamed(name, 0, &error);
  if (!container) Fail(17);
  (void)type;
  const int ct = container->GetType(false);
  if (!catalogue_->HasAcceptedTypes(ct)) Fail(40);
  Next();
  if (scanner_.GetKind() != kTokLParen) Fail(37);
  bool recheck = false;
  for (;;) {
    Next();
    mvkPassport* item = nullptr;
    if (scanner_.GetKind() == kTokName)
      item = FindNamed(scanner_.GetText(), 0, &error);
    else if (scanner_.GetKind() == kTokDottedName)
      item = owner_ ? owner_->FindChild(scanner_.GetText()) : nullptr;
    else if (scanner_.GetKind() == kTokLBracket)
      item = ReadElementRef(scanner_.GetText(), 0, false);
    else
      Fail(24);
    if (!item) Fail(17);
    if (!catalogue_->AcceptsType(ct, item->GetType(false), item)) Fail(41);
    saList<mvkPassport> under;
    item->AllChildren(under, 0, nullptr, false);
    for (mvkPassport* u : Items(under)) {
      if (u->IsFlag4() || u->IsIndirect() || catalogue_->IsReferable(u->GetType(false))) continue;
      if (!catalogue_->AcceptsType(ct, u->GetType(false), u)) Fail(41);
    }
    mvkPassport* semantic = item->Dereference();
    if (!semantic) Fail(17);
    if (semantic->HasReferent() || semantic->RefersToFormal()) Fail(42);
    const int st = semantic->GetType(false);
    if (st != 113 && st != 114 && st != 117) {
      bool marked = (semantic->GetFlags() & mvkPassport::kMassDerived) != 0;
      for (int i = 0; i < semantic->GetParameterCount() && !marked; ++i) {
        mvkPassport* p = semantic->GetParameterRaw(i);
        marked = p && (p->GetFlags() & mvkPassport::kMassDerived) != 0;
      }
      if (marked) Fail(45);
    }
    if (!semantic->IsStandalone()) Fail(43);
    if (semantic->HasHostLink()) recheck = true;
    container->RegisterWorker(item);
    const int it = item->GetType(false);
    if (it != 139 && it != 105 && !item->Propagate(false, false)) Fail(44);
    Next();
    if (scanner_.GetKind() == kTokComma) continue;
    if (scanner_.GetKind() == kTokRParen) {
      if (recheck && !container->UpdateHost()) Fail(44);
      Next();
      requireRegistration_ = false;
      return container;
    }
    Fail(27);
  }
}

int mvkSymbolTF::ReadBlock(mvkPassport* obj) {
  blocks_.push_back(obj);
  ++nesting_;
  // The block reads into the object's own table; an object reopened inside a block of itself finds the
  // table the open block already reads into, so no table on the stack is ever replaced and freed.
  mvkTableName* table = obj->GetTableObject();
  if (!table) {
    table = new mvkTableName;
    if (obj->GetType(false) == 102)
      obj->SetTableObject(table);
    else
      obj->SetTableEntries(table);
  }
  blockTables_.push_back(table);
  for (;;) {
    if (scanner_.GetKind() == kTokRBrace) break;
    const int code = ReadStatement();
    if (code != 0) return code;
    Next();
  }
  blocks_.pop_back();
  blockTables_.pop_back();
  --nesting_;
  if (nesting_ < 0) Fail(33);
  return 0;
}

// ===================== Values =====================

mvkPassport* mvkSymbolTF::MakeReference(int type, mvkPassport* target) {
  int refSubtype = catalogue_->GetReferenceSubtype(type);
  // An alias is itself the reference of its kind.
  if (type == 138 && refSubtype == 0) refSubtype = 3;
  mvkPassport* ref = nullptr;
  if (refSubtype != 0 && type != 0) ref = Make(type, refSubtype);
  if (!ref) {
    ref = new mvkPassport(type == 0 ? target->GetType(false) : type, 4, 1, -1, nullptr, false);
    NoteCreated(ref);
  }
  ref->SetParameterChecked(0, target, type == 0 ? target->GetType(false) : type, false);
  if (ref->GetParameterRaw(0) != target && !ref->Build()) {
    ref->SetParameter(0, nullptr, false);
    Fail(20);
  }
  return ref;
}

// A reference object is replaced by the object it names, and taken out again.
mvkPassport* mvkSymbolTF::TakeReferenced(mvkPassport* value) {
  if (!value || value->GetSubtype() != 4 || value->GetType(false) == 138 || value->GetParameterCount() < 1)
    return value;
  mvkPassport* target = value->GetParameterRaw(0);
  if (!target || value->GetNameIndex() != -1) return value;
  Discard(value);
  return target;
}

mvkPassport* mvkSymbolTF::Translate(const ValueRequest& request, bool* tryOthers) {
  *tryOthers = false;
  Translator translator(scanner_, *this);
  std::vector<ExpressionArgument> empty;
  mvkPassport* result = nullptr;
  try {
    result = translator.CompileExpression(request.type, request.args, request.function, request.number, false);
  } catch (mvkErrorTF& e) {
    for (mvkPassport* m : translator.made)
      if (mvkPassport::IsLiveObject(m)) NoteCreated(m);
    g_lastError = e;
    if (e.code != 0) throw;
    *tryOthers = true;
    return nullptr;
  }
  for (mvkPassport* m : translator.made)
    if (mvkPassport::IsLiveObject(m)) NoteCreated(m);
  for (mvkPassport* obj : translator.toInsert)
    if (mvkPassport::IsLiveObject(obj)) InsertIntoProject(obj);
  NoteCreated(result);
  return result;
}

mvkPassport* mvkSymbolTF::ReadValue(const ValueRequest& request) {
  // Values hold lists, method calls and blocks, which hold values again: the depth is bounded so that a
  // damaged or hostile text is refused instead of exhausting the stack.
  // The depth counts across the nested readers of element indices too.
  if (g_valueDepth >= kMaxTextNesting) Fail(kErrorTextTooDeep);
  struct DepthGuard {
    DepthGuard() { ++g_valueDepth; }
    ~DepthGuard() { --g_valueDepth; }
  } guard;
  int type = request.type;
  // A function of formal arguments: the translator reads the formula that follows.
  if (type == 120 && request.args) {
    scanner_.SetKeepComments(false);
    Next();
    scanner_.SetKeepComments(true);
    bool others = false;
    mvkPassport* f = Translate(request, &others);
    if (!f) Fail(g_lastError.code ? g_lastError.code : 28);
    return f;
  }
  const bool keepMark = scanner_.GetKind() == kTokAssign && type == 120 && !request.listAllowed;
  if (!keepMark) scanner_.MarkTextStart();
  Next();

  if (type == 121 || type == 120 || type == 115 || type == 125) {
    const int k = scanner_.GetKind();
    // Strings, words, lists, blocks and method calls are never formulas.
    const bool candidate = k != kTokString && k != kTokLabel && k != kTokLBrace && k != kTokRParen &&
                           !(k == kTokName && scanner_.GetText() == "list" && request.listAllowed);
    if (candidate) {
      bool others = false;
      mvkPassport* r = Translate(request, &others);
      if (r) return r;
      // Code 0: the other rules are tried on the current token.
    }
  }

  switch (scanner_.GetKind()) {
    case kTokString: {
      if (type != 122 && type != 0) Fail(13);
      auto* s = dynamic_cast<mvkString*>(Make(122, 2));
      if (!s) ReportError("Не хочу создавать объект STRING по методу DEFINE"_kv);
      s->SetString(scanner_.GetText());
      Next();
      return s;
    }
    case kTokNumber: case kTokPlus: case kTokMinus: case kTokBuiltin: {
      if (type != 121 && type != 0) Fail(13);
      ValueRequest r = request;
      r.type = 121;
      bool others = false;
      mvkPassport* v = Translate(r, &others);
      if (!v) Fail(g_lastError.code ? g_lastError.code : 32);
      return v;
    }
    case kTokName: {
      const kvstring name = scanner_.GetText();
      Next();
      if (scanner_.GetKind() != kTokLParen) {
        int error = 0;
        mvkPassport* target = FindNamed(name, type, &error);
        if (!target) Fail(error);
        return MakeReference(type, target);
      }
      if (request.listAllowed && name == "list") return ReadList(request.elemType, false);
      return ReadMethodCall(type, name);
    }
    case kTokDottedName: {
      int error = 0;
      mvkPassport* target = FindDotted(scanner_.GetText(), type, &error);
      if (!target) Fail(error);
      mvkPassport* ref = MakeReference(type, target);
      Next();
      return ref;
    }
    case kTokLabel: {
      if (type != 136 && type != 0) Fail(13);
      auto* f = dynamic_cast<mvkFLAG*>(Make(136, 8));
      if (!f) ReportError("Не хочу создавать объект FLAG по методу FLAG_DEF"_kv);
      const kvstring& word = scanner_.GetText();
      int code = catalogue_->FindWord(word);
      if (request.wordKey > 0)
        code = catalogue_->FindWordForKey(word, request.wordType, request.wordSubtype, request.wordKey);
      else if (request.wordPos >= 0)
        code = catalogue_->FindWordForPosition(word, request.wordType, request.wordSubtype, request.wordPos);
      f->Set(code);
      Next();
      return f;
    }
    case kTokLBrace: {
      int error = 0;
      mvkPassport* obj = FindNamed(request.name, 0, &error);
      if (!obj) Fail(17);
      Next();
      if (scanner_.GetKind() == kTokRBrace) Fail(2);
      const int code = ReadBlock(obj);
      if (code != 0) throw g_lastError;
      Next();
      requireRegistration_ = false;
      return obj;
    }
    case kTokLParen:
      return ReadMethodCall(type, kvstring());
    case kTokRParen:
      g_lastError.code = 0;
      return nullptr;
    case kTokLBracket: {
      mvkPassport* element = ReadElementRef(scanner_.GetText(), type, true);
      if (type == 0 || type == 306 || type == 136 || element->GetType(false) != 306) return element;
      const int refSubtype = catalogue_->GetReferenceSubtype(type);
      if (refSubtype == 0) {
        if (currentList_) return element;
        Fail(20);
      }
      mvkPassport* ref = Make(type, refSubtype);
      if (!ref) Fail(20);
      ref->SetParameterChecked(0, element, type, false);
      if (!ref->Build()) {
        ref->SetParameter(0, nullptr, false);
        Fail(20);
      }
      return ref;
    }
    default:
      Fail(32);
  }
}

mvkPassport* mvkSymbolTF::ReadMethodCall(int type, const kvstring& keyword) {
  int t = type;
  const int subtype = catalogue_->FindMethodCompatible(keyword, t);
  if (subtype == 0) Fail(20);
  mvkPassport* obj = Make(t, subtype);
  if (!obj) Fail(20);
  ReadPositionalArgs(obj);
  if (scanner_.GetKind() == kTokComma || scanner_.GetKind() == kTokLParen) ReadKeyArgs(obj);
  Next();
  return obj;
}

mvkPassport* mvkSymbolTF::ReadList(int elemType, bool keepToken) {
  mvkPassport* list = Make(3, 2);
  if (!list) ReportError("Не хочу создавать объект LIST по методу DEFINE"_kv);
  mvkPassport* savedList = currentList_;
  currentList_ = list;
  for (;;) {
    ValueRequest r;
    r.type = elemType;
    r.listAllowed = true;
    mvkPassport* value = ReadValue(r);
    if (value) {
      if (value->GetSubtype() == 4 && value->GetType(false) != 138) value = TakeReferenced(value);
      const int vt = value->GetType(false);
      if (vt != 7 && vt != 306 && vt != 138 && !value->IsInProject() && !PlaceOwned(value)) {
        if (vt != 3 && vt != 9 && !catalogue_->IsInlineDefinable(vt)) Fail(38);
        if (value->GetNameIndex() == -1) mvkPassport::MarkAnonymous(value, false);
        Adopt(value);
        InsertIntoProject(value);
        if (!BuildChecked(value)) Fail(38);
      }
      const int index = list->GetParameterCount();
      list->SetParameterChecked(static_cast<std::int16_t>(index), value, elemType, false);
    }
    if (scanner_.GetKind() == kTokComma) continue;
    break;
  }
  currentList_ = savedList;
  if (scanner_.GetKind() != kTokRParen) Fail(27);
  if (!keepToken) Next();
  return list;
}

int mvkSymbolTF::ReadPositionalArgs(mvkPassport* obj) {
  const int t = obj->GetType(false);
  const int s = obj->GetSubtype();
  const int n = catalogue_->GetParamCount(t, s);
  for (int i = 0; i < n; ++i) {
    const int k = catalogue_->GetPosObject(t, s, i);
    mvkPassport* value = nullptr;
    int required = k;
    if (k == 8) {
      required = catalogue_->GetListElemType(t, s, i);
      Next();
      int error = 0;
      bool advanced = false;
      if (scanner_.GetKind() == kTokName) {
        value = FindNamed(scanner_.GetText(), required, &error);
      } else if (scanner_.GetKind() == kTokDottedName) {
        value = FindDotted(scanner_.GetText(), required, &error);
      } else if (scanner_.GetKind() == kTokLBracket) {
        value = ReadElementRef(scanner_.GetText(), required, true);
        advanced = true;
      } else {
        Fail(24);
      }
      if (!value) Fail(error ? error : 24);
      if (!advanced) Next();
    } else if (k == 3 && t == 139) {
      // An object list reads its items straight from the method's parentheses, and stays on the ")".
      required = 3;
      if (scanner_.GetKind() != kTokLParen) Fail(37);
      value = ReadList(s == 2 ? 0 : 3, true);
      Adopt(value);
      mvkPassport::MarkAnonymous(value, false);
      InsertIntoProject(value);
    } else if (k == 3) {
      required = 3;
      Next();
      if (scanner_.GetKind() != kTokName) Fail(22);
      const kvstring name = scanner_.GetText();
      Next();
      if (name == "list" && scanner_.GetKind() == kTokLParen) {
        value = ReadList(catalogue_->GetListElemType(t, s, i), false);
        Adopt(value);
        mvkPassport::MarkAnonymous(value, false);
        InsertIntoProject(value);
      } else {
        int error = 0;
        value = FindNamed(name, 3, &error);
        if (!value) Fail(22);
      }
    } else {
      ValueRequest r;
      r.type = k;
      r.wordType = t;
      r.wordSubtype = s;
      r.wordPos = i;
      mvkPassport* savedList = currentList_;
      if (!currentList_) currentList_ = obj;
      value = ReadValue(r);
      currentList_ = savedList;
      if (!value) Fail(g_lastError.code ? g_lastError.code : 24);
      if (!catalogue_->IsCompatible(k, value->GetType(false), value)) Fail(21);
      if (value->GetSubtype() == 4 && value->GetType(false) != 138 && value->GetNameIndex() == -1 &&
          !value->IsInProject()) {
        value = TakeReferenced(value);
        if (value->GetType(false) == 136) {
          auto* f = dynamic_cast<mvkFLAG*>(value);
          if (f && !catalogue_->IsVisaFlagPos(t, s, i, f->GetValue())) Fail(19);
        }
      } else {
        const int vt = value->GetType(false);
        if (vt == 9) {
          InsertIntoProject(value);
          Adopt(value);
          if (!BuildChecked(value)) Fail(38);
        } else if (vt == 136) {
          auto* f = dynamic_cast<mvkFLAG*>(value);
          if (f && !catalogue_->IsVisaFlagPos(t, s, i, f->GetValue())) Fail(19);
          if (value->GetNameIndex() == -1) mvkPassport::MarkAnonymous(value, false);
          Adopt(value);
          InsertIntoProject(value);
        } else if (vt != 7 && !value->IsInProject() && !PlaceOwned(value)) {
          if (vt != 306 && vt != 3 && !catalogue_->IsInlineDefinable(vt)) Fail(38);
          if (value->GetNameIndex() == -1) mvkPassport::MarkAnonymous(value, false);
          Adopt(value);
          InsertIntoProject(value);
          if (!BuildChecked(value)) Fail(38);
        }
      }
    }
    obj->SetParameterChecked(static_cast<std::int16_t>(i), value, required, false);
    if (scanner_.GetKind() == kTokRParen) {
      if (i == n - 1) return 0;
      Fail(22);
    }
    if (t == 139 && s == 2) {
      if (scanner_.GetKind() != kTokSemicolon) Fail(18);
    } else if (scanner_.GetKind() != kTokComma) {
      Fail(7);
    }
  }
  return 0;
}

int mvkSymbolTF::ReadKeyArgs(mvkPassport* obj) {
  const int t = obj->GetType(false);
  const int s = obj->GetSubtype();
  linkSeen_ = false;
  Next();
  for (;;) {
    const int kind = scanner_.GetKind();
    if (kind == kTokRParen) break;
    if (kind == kTokArgument) {
      linkSeen_ = true;
      if (!catalogue_->AcceptsReferrerValues(t)) Fail(51);
      Adopt(obj);
      mvkPassport* link = obj->FindReferrer(scanner_.GetText());
      if (!link) Fail(49);
      Next();
      if (scanner_.GetKind() != kTokAssign) Fail(11);
      ValueRequest r;
      r.type = link->GetType(false);
      r.listAllowed = true;
      mvkPassport* value = ReadValue(r);
      if (!value) Fail(g_lastError.code ? g_lastError.code : 52);
      if (value->GetSubtype() != 4 || value->GetParameterCount() < 1 || !value->GetParameterRaw(0)) Fail(52);
      mvkPassport* target = TakeReferenced(value);
      if (target == value || !link->SetFactValue(target, 0)) Fail(50);
    } else if (kind == kTokName) {
      if (linkSeen_) Fail(51);
      const int key = catalogue_->FindKeyParam(scanner_.GetText());
      if (key == 0) Fail(25);
      Next();
      if (scanner_.GetKind() != kTokAssign) Fail(11);
      ValueRequest r;
      r.type = catalogue_->GetKeyParamType(key);
      r.listAllowed = true;
      r.elemType = catalogue_->GetKeyParamElemType(key);
      r.wordType = t;
      r.wordSubtype = s;
      r.wordKey = key;
      mvkPassport* value = ReadValue(r);
      if (!value) Fail(g_lastError.code ? g_lastError.code : 24);
      const int pos = catalogue_->FindKeyParamPos(t, s, key);
      if (pos < 0) Fail(25);
      if (value->GetSubtype() == 4 && value->GetType(false) != 138 && value->GetNameIndex() == -1 &&
          !value->IsInProject()) {
        value = TakeReferenced(value);
      } else {
        if (value->GetNameIndex() == -1) {
          mvkPassport::MarkAnonymous(value, false);
          Adopt(value);
        }
        if (value->GetType(false) != 7 && !value->IsInProject()) {
          InsertIntoProject(value);
          if (!BuildChecked(value)) Fail(38);
        }
      }
      if (value->GetType(false) == 136) {
        auto* f = dynamic_cast<mvkFLAG*>(value);
        if (f && !catalogue_->IsKeyFlagAllowedFor(t, s, key, f->GetValue())) Fail(19);
      }
      obj->SetParameter(static_cast<std::int16_t>(pos), value, false);
    } else {
      Fail(24);
    }
    if (scanner_.GetKind() == kTokComma) {
      Next();
      continue;
    }
    if (scanner_.GetKind() == kTokRParen) break;
    Fail(27);
  }
  if (linkSeen_ && obj->HasReferrers() && !obj->CheckReferrers()) Fail(50);
  return 0;
}

// ===================== List elements =====================

mvkPassport* mvkSymbolTF::ReadElement(const kvstring& listName, bool insert) {
  int error = 0;
  mvkPassport* list = listName.Find('.') != 0 ? FindDotted(listName, 0, &error) : FindNamed(listName, 139, &error);
  if (!list) Fail(error ? error : 17);
  kvstring indexText;
  if (scanner_.ReadBracketText(indexText) != 0) Fail(24);

  // The index is read by a reader of its own over the bracket text, in the owner's context.
  mvkPassport* index = nullptr;
  {
    saSFile file(indexText, "rt");
    mvkSymbolTF nested(&file);
    try {
      index = nested.Parse(121, owner_, -1);
    } catch (mvkErrorTF&) {
      index = nullptr;
    }
    for (mvkPassport* m : nested.GetCreated())
      if (mvkPassport::IsLiveObject(m)) NoteCreated(m);
  }
  if (!index) Fail(17);
  if (index->GetSubtype() == 4 && index->GetType(false) != 138 && index->GetParameterCount() > 0 &&
      index->GetParameterRaw(0) && index->GetNameIndex() == -1) {
    mvkPassport* target = index->GetParameterRaw(0);
    Discard(index);
    index = target;
  } else if (!index->GetOwner()) {
    if (index->GetNameIndex() == -1) mvkPassport::MarkAnonymous(index, false);
    Adopt(index);
    InsertIntoProject(index);
  }

  mvkPassport* element = Make(306, 316);
  if (!element) Fail(20);
  element->SetParameter(0, list, false);
  element->SetParameter(1, index, false);
  if (insert) InsertIntoProject(element);
  return element;
}

mvkPassport* mvkSymbolTF::ReadElementRef(const kvstring& listName, int kind, bool member) {
  mvkPassport* element = ReadElement(listName, true);
  mvkPassport* index = element->GetParameterRaw(1);
  Adopt(element);
  bool built = false;
  try {
    built = element->Build();
  } catch (VeltoException&) {
    built = false;
  }
  if (!built) {
    Discard(element);
    Fail(17);
  }
  // An element of the same name and owner read before stands in for the new one.
  auto* ref = dynamic_cast<mvkRefToListElem*>(element);
  const kvstring name = ref ? ref->MakeName() : kvstring();
  if (!name.IsEmpty()) {
    mvkPassport* existing = nullptr;
    if (mvkTableName* table = element->GetOwner() ? element->GetOwner()->GetTableObject() : nullptr) {
      const int i = table->Find(name);
      if (i >= 0) existing = table->GetObject(i);
    }
    if (!existing && element->GetOwner()) existing = element->GetOwner()->FindChild(name);
    if (existing && existing != element && existing->GetOwner() == element->GetOwner()) {
      Discard(element);
      if (mvkPassport::IsLiveObject(index) && index->IsIndirect() && index->HasUsers() == 0 &&
          createdSet_.Find(index) != nullptr)
        Discard(index);
      element = existing;
    }
  }
  mvkPassport* result = element;
  if (member) {
    Next();  // past the "]"
    if (scanner_.GetKind() == kTokMember) {
      Next();
      if (scanner_.GetKind() != kTokName) Fail(24);
      const kvstring memberName = scanner_.GetText();
      mvkPassport* found = element->FindChild(memberName);
      if (!found) Fail(17);
      Next();
      const kvstring text = name + "." + memberName;
      mvkPassport* existing = nullptr;
      if (mvkTableName* table = CurrentTable()) {
        const int i = table->Find(text);
        if (i >= 0) existing = table->GetObject(i);
      }
      if (existing) {
        result = existing;
      } else {
        mvkPassport* alias = Make(138, 4);
        if (!alias) Fail(20);
        mvkPassport::MarkInternal(alias, false);
        Adopt(alias);
        alias->SetParameter(0, found, false);
        if (!alias->Build()) {
          Discard(alias);
          Fail(20);
        }
        InsertIntoProject(alias);
        if (!name.IsEmpty() && text.Find('~') == 0)
          if (mvkTableName* table = CurrentTable()) table->Add(text, alias, false);
        result = alias;
      }
    }
  }
  if (kind != 0 && !catalogue_->IsCompatible(kind, result->GetType(false), result)) {
    if (result != element || createdSet_.Find(result) != nullptr)
      Discard(result);
    Fail(17);
  }
  return result;
}

mvkPassport* mvkSymbolTF::ReadListElementInFormula(const kvstring& listName) {
  return ReadElementRef(listName, 0, false);
}

// ===================== CreateObjectFromText =====================

mvkPassport* ReadObjectText(int typeCode, mvkPassport* owner, int option, const kvstring& text, int* line,
                            int* column) {
  saSFile file(text, "rt");
  try {
    mvkSymbolTF reader(&file);
    return reader.Parse(typeCode, owner, option);
  } catch (mvkErrorTF& e) {
    if (line) *line = e.line;
    if (column) *column = e.column;
    project::ReportReadError(e);
  } catch (...) {
  }
  return nullptr;
}

mvkPassport* CreateObjectFromText(int typeCode, int number, const kvstring& text) {
  project* prj = GetCurrentProject();
  if (!prj || !prj->GetRoot()) return nullptr;
  assembly* root = prj->GetRoot();
  mvkPassport* result = ReadObjectText(typeCode, root, number, text);
  if (!result) return nullptr;
  if (result->GetSubtype() == 4 && result->GetParameterCount() > 0 && result->GetParameterRaw(0)) {
    mvkPassport* target = result->GetParameterRaw(0);
    if (result->IsInProject())
      prj->Remove(result);
    else
      delete result;
    return target;
  }
  root->SetChild(result, false);
  mvkPassport::MarkAnonymous(result, false);
  prj->Insert(result);
  if (result->GetType(false) != 7 && !result->Build()) return nullptr;
  return result;
}

// ===================== Single object texts for the model =====================

namespace {

// One object of the type read from text in owner's context, placed in the project before the current
// insertion point; a number or a formula read for a scalar is held by a scalar, as a declaration would
// hold it. Null when the text does not read (reported on the desk).
mvkPassport* ParseObjectText(int type, mvkPassport* owner, const kvstring& text) {
  project* prj = GetCurrentProject();
  mvkPassport* result = ReadObjectText(type, owner, -1, text);
  if (!result) return nullptr;
  auto place = [&](mvkPassport* obj) {
    if (owner && !obj->GetOwner()) owner->SetChild(obj, false);
    if (owner && !obj->GetContainer()) owner->RegisterWorker(obj);
    if (obj->GetNameIndex() == -1) mvkPassport::MarkAnonymous(obj, false);
    if (prj && !obj->IsInProject()) prj->Insert(obj);
  };
  const int t = result->GetType(false);
  if (type == 121 && (t == 7 || t == 9)) {
    mvkPassport* w = MakeModelObject(121, t == 7 ? 2 : 9);
    if (!w) return nullptr;
    place(result);
    w->SetParameter(0, result, false);
    result = w;
  }
  place(result);
  return result;
}

// One formula read from text in owner's context and evaluated once; what the reading made is taken out
// again. False when it does not read or has no value; with report, a reading error goes to the desk.
bool EvaluateFormula(const kvstring& text, mvkPassport* owner, bool report, double* out) {
  saSFile file(text, "rt");
  mvkSymbolTF reader(&file);
  bool ok = false;
  try {
    mvkPassport* v = reader.Parse(121, owner, -1);
    if (v && (v->GetType(false) == 7 || v->Build())) {
      mvkBaseVariable* var = AsVariable(v);
      ok = var && var->CalcValueDirect(out);
    }
  } catch (mvkErrorTF& e) {
    if (report) project::ReportReadError(e);
    ok = false;
  } catch (...) {
    ok = false;
  }
  reader.UndoCreated();
  return ok;
}

// The condition held by a string object: a logical formula ("~ != 2 & ~ != 4"), or a number that is true
// when it is not zero.
bool EvaluateCondition(mvkPassport* condition, mvkPassport* owner, bool* out) {
  auto* s = dynamic_cast<mvkString*>(condition);
  if (!s) return false;
  const kvstring text = s->GetString();
  double x = 0.0;
  if (!EvaluateFormula(kvstring("(") + text + ") -> 1, 0", owner, false, &x) &&
      !EvaluateFormula(text, owner, true, &x))
    return false;
  *out = x != 0.0;
  return true;
}

}  // namespace

void InstallTextObjectReader() {
  auto& links = velto::model::GetModelLinks();
  links.parseObjectText = &ParseObjectText;
  links.evaluateCondition = &EvaluateCondition;
}
