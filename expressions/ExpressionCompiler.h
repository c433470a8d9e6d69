// The expression compiler: the defining text of a scalar, function or condition → an evaluation tree
// and the list of the model objects it names, in the model object that holds them.
//
// It reads tokens from a TextScanner by recursive descent. What it makes depends on the text: a plain
// number becomes a value object, a plain name a reference object of the parameter's type, a formula an
// mvkExpression, a formula with named arguments an mvkFunctionExpression. The text-form reader derives
// from it and supplies name lookup and the placing of new objects in the project (the virtual hooks).
// Errors are mvkErrorTF records with the scanner's line and column; after an error no partial tree or
// temporary object remains.
#pragma once

#include "expressions/TextScanner.h"
#include "model/Units.h"

#include <vector>

class mvkPassport;
class mvkTreeExpr;

// One named argument of a function expression.
struct ExpressionArgument {
  kvstring name;
  saUnits units;
};

class ExpressionCompiler {
 public:
  explicit ExpressionCompiler(TextScanner& scanner);
  virtual ~ExpressionCompiler();

  // typeCode: the type code of the parameter being defined (115, 120, 121, 125, ...); args: the named
  // arguments of a function expression (null for none); existing: the function expression being
  // redefined; numberLimit: objects numbered at or above it may not be named (-1 none); functionFlag: a
  // function expression even without arguments. The scanner's current token is the first of the text.
  mvkPassport* CompileExpression(int typeCode, const std::vector<ExpressionArgument>* args, mvkPassport* existing,
                                 int numberLimit, bool functionFlag);

  // ===== What the reader supplies =====
  // Finds a simple name / a dotted path; null (with pendingError set to 17 not found or 21 found but not
  // acceptable) when there is no object acceptable for typeCode.
  virtual mvkPassport* FindObjectByName(const kvstring& name, int typeCode);
  virtual mvkPassport* FindObjectByPath(const kvstring& path, int typeCode);
  // Places a new object in the reader's current container, and in the project.
  virtual void AttachObject(mvkPassport* obj);
  virtual void InsertObject(mvkPassport* obj);
  // A new object of (type, subtype); null when none can be made.
  virtual mvkPassport* MakeObject(int typeCode, int subtype);
  // Whether the catalogue accepts obj for a parameter of typeCode.
  virtual bool IsAcceptable(mvkPassport* obj, int typeCode);
  // A list element "L[...]": the default knows no lists (error 17).
  virtual mvkPassport* ReadListElement(const kvstring& listName);

  int pendingError = 0;
  bool firstToken = false;

 protected:
  void Advance();
  [[noreturn]] void Raise(int code) const { scanner.Raise(code); }

  mvkTreeExpr* ParseConditional();
  mvkTreeExpr* ParseOr(bool* logical);
  mvkTreeExpr* ParseAnd(bool* logical);
  mvkTreeExpr* ParseNot(bool* logical);
  mvkTreeExpr* ParseComparison(bool* logical);
  mvkTreeExpr* ParseSum(mvkTreeExpr* firstFactor = nullptr);
  mvkTreeExpr* ParseProduct(mvkTreeExpr* firstFactor);
  mvkTreeExpr* ParseSigned();
  mvkTreeExpr* ParsePrimary();
  mvkTreeExpr* ParsePrimaryBody();
  mvkTreeExpr* ReferenceTo(mvkPassport* obj, bool allowFirstCall);
  mvkTreeExpr* ParseCall(mvkPassport* fnObj, int position);
  int AddToList(mvkPassport* obj);
  mvkPassport* LookUp(const kvstring& name, bool dotted);
  void DiscardCreated();
  // Counts one level of nesting for the life of the guard; beyond kMaxTextNesting levels the text is
  // refused (kErrorTextTooDeep).
  class NestingGuard {
   public:
    explicit NestingGuard(ExpressionCompiler& c);
    ~NestingGuard() { --compiler_.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    ExpressionCompiler& compiler_;
  };

  TextScanner& scanner;
  int typeCode = 0;
  const std::vector<ExpressionArgument>* arguments = nullptr;
  int numberLimit = -1;
  std::vector<mvkPassport*> objects;  // the object list being built
  std::vector<mvkPassport*> created;   // objects made while reading (deleted after an error)
  int nesting_ = 0;                    // open parentheses, calls and conditions
};

namespace velto::expressions {
// Installs the makers of the classes of this library in the object factory (idempotent).
void InstallExpressionMakers();
}  // namespace velto::expressions
