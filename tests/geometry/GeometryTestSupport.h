// Fixture of the geometric element tests: the program's catalogue, units and object classes (the rigid
// body among them, whose current absolute transform a test sets through GetTrans), and a project read
// from the text form.
#pragma once

#include "files/TextForm.h"
#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/LocalSystem.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "model/geometry/GeometryMakers.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "model/saFile.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velto::test {

inline void ExpectVec(const vector3& got, const vector3& want, double tol, const std::string& what = {}) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline void ExpectMat(const matrix& got, const matrix& want, double tol, const std::string& what = {}) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << what << " (" << i << "," << j << ")";
}

// Columns orthonormal and right-handed (det +1).
inline void ExpectRotation(const matrix& m, double tol, const std::string& what = {}) {
  ExpectMat(transpose(m) * m, matrix::Identity(), tol, what + " orthonormal");
  const double det = VxV(m.GetCol(0), VvV(m.GetCol(1), m.GetCol(2)));
  EXPECT_NEAR(det, 1.0, tol) << what << " right-handed";
}

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
    platform::SetResourceFolder((SourceDir() / "resources").string().c_str());
    platform::SetResourceLanguage("en");
    if (!GetInfoDesk()) CreateInfoDesk();
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    makers.UseProgramMakers();
    savedFrames = velto::model::GetFrameAccess();
    velto::model::InstallGeometryMakers();
    for (const std::string& c : velto::model::GeometryMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::model::InstallBodyMakers();
    for (const std::string& c : velto::model::BodyMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    NewProject();
  }
  void TearDown() override {
    prj.reset();
    makers.Restore();
    velto::model::GetFrameAccess() = savedFrames;
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
    GetInfoDesk()->SetTop(0);
    ClearUnitSystems();
  }

  void NewProject() {
    prj.reset();
    prj = std::make_unique<project>(&mgr, true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    prj->SetRoot(root);
    prj->Add(root);
  }

  // Reads a text into the root; the reader's error code (0 when read).
  int Read(const std::string& text) {
    saSFile file(kvstring(text), "rt");
    try {
      mvkTF reader;
      reader.Read(&file, root);
    } catch (mvkErrorTF& e) {
      return e.code;
    }
    return 0;
  }
  std::string Write() { return WriteProjectTextToString(); }

  mvkPassport* Find(const char* name) { return root->FindChild(name); }
  mvkPoint* P(const char* name) { return AsPoint(Find(name)); }
  mvkNode* N(const char* name) { return AsNode(Find(name)); }
  mvkVector* V(const char* name) { return AsVector(Find(name)); }

  // Project fixation and reset as the research protocol runs them: every object's Fixation in project
  // order while editing, then the research state; Reset of every object back in the editing state.
  void Fixate() {
    for (mvkPassport* x : velto::model::detail::Items(*prj)) ASSERT_TRUE(x->Fixation());
    prj->SetFixed(true);
  }
  void GearUndo() {
    prj->SetFixed(false);
    for (mvkPassport* x : velto::model::detail::Items(*prj)) x->Reset();
  }

  MakerScope makers;
  velto::model::FrameAccess savedFrames;
  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
};

}  // namespace velto::test
