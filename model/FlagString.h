// Small value objects held in the positional parameters of other objects: option flags, texts, lists of
// objects and comments. Each is a passport so that it can be named, referenced, written into project
// images and edited like any other object.
//
//  - mvkFLAG (136): a chosen option number, compared by its users with the catalogue's option numbers
//    (22 shown, 23 hidden, ...). mvkRefFLAG takes its option from the flag in its parameter 0.
//  - mvkString (122) and its kinds: mvkStringDef holds its own text and keeps every text assigned to it;
//    mvkStringRef reads the text of the string in its parameter 0; mvkStringCat joins the texts of the
//    strings of the list in its parameter 0.
//  - mvkList (3): its elements are its positional parameters (filled in order; a null stored at a
//    position removes it).
//  - mvkComment (20): a text attached to an assembly.
//
// The factory learns these classes from InstallFlagStringMakers: program start-up must call it once
// (after the catalogue's factories exist, before any project is read).
#pragma once

#include "kvcore/kvstring.h"
#include "model/Passport.h"

#include <cstdint>
#include <vector>

class ProjectBinFile;

class mvkFLAG : public mvkPassport {
 public:
  // No name, no owner; option 0.
  mvkFLAG(int subtype, int parameterCount);

  // The flag answers Verify for Build.
  bool Build() override;
  // A flag used through a reference flag checks that its option is admitted where the reference flag is
  // used; (5100, 20) on the desk and false when it is not.
  bool Verify() override;
  // int32 option, then the passport record.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  mvkFLAG* Set(int option) {
    flagValue = option;
    return this;
  }
  // The referent's option for a formal flag; the flag's own option otherwise.
  int GetValue();

 protected:
  std::int32_t flagValue = 0;
};

// A flag that takes its option from the flag its parameter 0 stands for.
class mvkRefFLAG : public mvkFLAG {
 public:
  explicit mvkRefFLAG(int subtype);
  // Copies the option of the referred flag; true.
  bool Verify() override;
};

class mvkString : public mvkPassport {
 public:
  mvkString(int subtype, int parameterCount, int nameIndex, mvkPassport* owner);
  // Deletes every text kept in the history.
  ~mvkString() override;

  // More than one text was assigned (the position is not used).
  bool HasHistory(int position) override;
  // A handle sharing the history list: an mvkStringDef per text assigned, oldest first.
  saList<mvkPassport> GetHistory(int position) override;

  virtual kvstring GetString() = 0;
  virtual void SetString(const kvstring& text) = 0;

  // The text in double quotes, as texts are written into model texts and lists.
  kvstring GetQuotedText();

 protected:
  saList<mvkPassport> history;
};

class mvkStringDef : public mvkString {
 public:
  mvkStringDef(int nameIndex, mvkPassport* owner);

  // The text and its NUL, then the passport record.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  kvstring GetString() override { return text; }
  // Stores the text and appends a copy of it to the history.
  void SetString(const kvstring& newText) override;

 private:
  kvstring text;
};

class mvkStringRef : public mvkString {
 public:
  mvkStringRef(int nameIndex, mvkPassport* owner);

  // True when parameter 0 stands for a string.
  bool Build() override;
  kvstring GetString() override;
  // A programming error: the text belongs to the referred string.
  void SetString(const kvstring& text) override;
};

class mvkStringCat : public mvkString {
 public:
  mvkStringCat();

  bool Build() override;
  // Joins the texts of the strings of the list in parameter 0, in order, without separators; true.
  bool Verify() override;
  kvstring GetString() override { return text; }
  // A programming error: the text is made from the list.
  void SetString(const kvstring& text) override;

 private:
  kvstring text;
};

class mvkList : public mvkPassport {
 public:
  explicit mvkList(int subtype = 2);

  // 6 with the flag; otherwise the largest level of the elements, 0 for none.
  int GetDependLevel(bool resolve) override;
  // int32 object number, int32 element count, the element references, then the identity part of the
  // passport record (status bits, name, comment).
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  // The type code of the elements, from the catalogue entry of the position that holds the list; 0 while
  // it cannot be told. A list that nothing uses (and that is not being edited) is a programming error.
  int GetElemType();
  // The number of elements, nested lists counted by their own elements.
  int CountLeaves();

 private:
  int CountLeavesGuarded(std::vector<const mvkPassport*>& open);

  std::int32_t elemType = 0;
};

class mvkComment : public mvkPassport {
 public:
  // With join, the comment becomes a child and worker of the assembly being built (of the current
  // project's root when none is) and is inserted into the project.
  explicit mvkComment(bool join = false);

  // The text and its NUL, nothing else.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  const kvstring& GetText() const { return text; }
  void SetText(const kvstring& t) { text = t; }

 private:
  kvstring text;
};

namespace velto::model {

// Wires the classes above into the object factory (SetClassMaker) and the string-text accessor of the
// assemblies. Start-up calls it once; calling it again changes nothing.
void InstallFlagStringMakers();

// Operations on an object's whole parameter list.
// SetParameter with the keep flag.
void SetParameterKeep(mvkPassport* obj, int i, mvkPassport* value);
// Empties every position (a list shrinks to no elements).
void ClearParameters(mvkPassport* obj);
// Clears the target's parameters, then stores each raw parameter of `from` at the same position of the
// target with the keep flag.
void CopyParametersTo(mvkPassport* from, mvkPassport* target);

// Whether two lists of objects hold the same objects (in any order) and, when both value lists are
// given, whether the objects' values agree: each value of d must match a not yet matched value of c that
// is the same object, or has an equal cached value and dimension while the objects at those positions of
// a and b are the same.
bool SameObjectsAndValues(const saList<mvkPassport>& a, const saList<mvkPassport>& b, const saList<mvkPassport>* c,
                          const saList<mvkPassport>* d);

}  // namespace velto::model
