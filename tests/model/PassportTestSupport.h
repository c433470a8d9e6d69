// Fixture of the passport tests: a current project with a root assembly that has a name table, a filled
// type catalogue, silenced error boxes, and the message desk as a list of (group, number, arguments).
#pragma once

#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ImageLeast.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::test {

struct DeskEntry {
  int group;
  int number;
  std::vector<std::string> args;  // non-empty arguments, UTF-8
  bool operator==(const DeskEntry& o) const { return group == o.group && number == o.number && args == o.args; }
};

inline std::ostream& operator<<(std::ostream& os, const DeskEntry& e) {
  os << "(" << e.group << ", " << e.number;
  for (const auto& a : e.args) os << ", \"" << a << "\"";
  return os << ")";
}

// The pending messages of the desk, oldest first.
inline std::vector<DeskEntry> DeskMessages() {
  std::vector<DeskEntry> out;
  InfoDesk* desk = GetInfoDesk();
  for (int i = 0; i < desk->GetCount(); ++i) {
    InfoDesk::Pending p = desk->GetPending(i);
    DeskEntry e{p.group, p.number, {}};
    for (const kvstring& a : p.args)
      if (!a.IsEmpty()) e.args.push_back(a.ToUtf8());
    out.push_back(e);
  }
  return out;
}

inline std::string Utf8(const kvstring& s) { return s.ToUtf8(); }

inline std::string FullName(mvkPassport* obj) {
  kvstring out;
  return obj->GetFullName(out).ToUtf8();
}

// Runs f and answers the text of the programming error it raised ("" when none).
template <class F>
std::string ProgError(F&& f) {
  try {
    f();
  } catch (const VeltoProgException& e) {
    return e.Text().ToUtf8();
  }
  return {};
}

// A passport whose operations can be made to fail and that counts its calls, in a shared journal.
class ProbeObject : public mvkPassport {
 public:
  ProbeObject(int typeCode, int subtype, int params, std::vector<std::string>* journal = nullptr,
              std::string tag = {})
      : mvkPassport(typeCode, subtype, params, -1, nullptr, false), journal_(journal), tag_(std::move(tag)) {}

  bool Verify() override {
    ++verifies;
    if (journal_) journal_->push_back("verify " + tag_);
    if (onVerify) onVerify();
    return verifyResult;
  }
  bool UpdateMassProperties() override {
    ++massUpdates;
    if (journal_) journal_->push_back("mass " + tag_);
    return massResult;
  }
  mvkPassport* Dereference() override { return standsFor ? standsFor : this; }
  mvkPassport* CastTo(int code) override {
    if (castTarget && code == castCode) return castTarget;
    return mvkPassport::CastTo(code);
  }
  int GetDependLevel(bool resolve) override { return dependLevel >= 0 ? dependLevel : mvkPassport::GetDependLevel(resolve); }

  bool verifyResult = true;
  bool massResult = true;
  int verifies = 0;
  int massUpdates = 0;
  mvkPassport* standsFor = nullptr;
  int castCode = 0;
  mvkPassport* castTarget = nullptr;
  int dependLevel = -1;
  std::function<void()> onVerify;

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

class PassportTest : public ::testing::Test {
 public:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    velto::DeskServices services;
    services.resourceText = [](int id, kvstring& text) {
      text = id == 201 ? kvstring("other") : kvstring("text ") + kvstring(id);
      return true;
    };
    services.messageBox = [this](HWND, const kvstring& text, const kvstring&, UINT type) {
      boxes.push_back(type);
      return 1;
    };
    velto::SetDeskServices(services);
    velto::SetObjectEditorWindowProbe({});
    velto::model::GetModelLinks() = {};
    GetInfoDesk()->SetTop(0);

    FillCatalogue();

    mgr = std::make_unique<manager>();
    prj = std::make_unique<project>(mgr.get(), true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    prj->SetRoot(root);
    prj->Add(root);
  }

  void TearDown() override {
    prj.reset();  // deletes every object of the project, the root last
    velto::model::GetModelLinks() = {};
    velto::SetObjectEditorWindowProbe({});
    velto::model::SetUnitTextService({});
    GetInfoDesk()->SetTop(0);
    GetObjectStruct()->Clear();  // the next user of the catalogue builds the program's own again
  }

  // The kinds these tests use: keywords, a few methods (with their positions) and one compatibility.
  static void FillCatalogue() {
    mvkObjectStruct* cat = GetObjectStruct();
    cat->Clear();
    const std::pair<int, const char*> typeRows[] = {
        {3, "list"},    {102, "assembly"}, {105, "point"},  {109, "node"},     {112, "body"},
        {113, "joint"}, {114, "force"},    {115, "sensor"}, {120, "function"}, {121, "scalar"},
    };
    auto* types = new mvkObjectType[std::size(typeRows)];
    for (std::size_t i = 0; i < std::size(typeRows); ++i) {
      types[i].typeCode = typeRows[i].first;
      types[i].keyword = typeRows[i].second;
      if (typeRows[i].first == 109) SignatureMark(types[i].compatibleTypes, 105);  // a point for a node
    }
    cat->SetTypeTable(static_cast<int>(std::size(typeRows)), types);

    struct MethodRow {
      int type, subtype, params, keyParams;
      const char* keyword;
    };
    const MethodRow methodRows[] = {
        {113, 1, 2, 1, "hinge"}, {113, 2, 2, 0, "slider"}, {121, 7, 1, 0, "abs"}, {115, 12, 1, 0, "x"},
    };
    auto* methods = new mvkMethodType[std::size(methodRows)];
    for (std::size_t i = 0; i < std::size(methodRows); ++i) {
      const MethodRow& r = methodRows[i];
      methods[i].typeCode = r.type;
      methods[i].subtype = r.subtype;
      methods[i].paramCount = static_cast<std::int16_t>(r.params);
      methods[i].keyword = r.keyword;
      for (int k = 0; k < r.keyParams; ++k) SignatureSet(methods[i].keyParams, r.params + k, 50 + k);
    }
    cat->SetMethodTable(static_cast<int>(std::size(methodRows)), methods);
  }

  // A new object in the project, owned (and hosted) by owner, named in owner's nearest table when a name
  // is given.
  template <class T = mvkPassport, class... Args>
  T* Make(mvkPassport* owner, const char* name, Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    Place(obj, owner, name);
    return obj;
  }
  mvkPassport* Obj(int typeCode, mvkPassport* owner = nullptr, const char* name = nullptr, int params = 0) {
    auto* obj = new mvkPassport(typeCode, 1, params, -1, nullptr, false);
    Place(obj, owner, name);
    return obj;
  }
  void Place(mvkPassport* obj, mvkPassport* owner, const char* name) {
    prj->Add(obj);
    if (owner) {
      owner->SetChild(obj, false);
      owner->RegisterWorker(obj);
    }
    if (name) Table(obj)->Add(name, obj, true);
  }
  // The name table that names obj: the nearest one up its owner chain (made for a plain owner).
  mvkTableName* Table(mvkPassport* obj) {
    for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
      if (mvkTableName* t = o->GetTableObject()) return t;
    mvkPassport* o = obj->GetOwner();
    o->SetTableEntries(new mvkTableName);
    return o->GetTableObject();
  }

  std::unique_ptr<manager> mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
  std::vector<UINT> boxes;
};

}  // namespace velto::test
