// Bodies, solids and mass objects through the program's own saves: a project text that defines every
// kind is opened, saved as text, as a binary project and as a packed project, and opened again each time;
// every solid, mass object and body gives the same mass record.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/Solids.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/lines/LineMakers.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using velto::test::TempDir;
using velto::test::WriteFile;
namespace fs = std::filesystem;

namespace {

class BodyFilesTest : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    for (const std::string& c : velto::lines::LineMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::lines::InstallLineMakers();
  }

  // Mass, centre and tensor of every named solid, mass object and body.
  std::map<std::string, std::vector<double>> Records(manager* m) {
    std::map<std::string, std::vector<double>> out;
    auto add = [&](const char* name, const MIC& r) {
      std::vector<double>& v = out[name];
      v.push_back(r.mass);
      for (int i = 0; i < 3; ++i) v.push_back(r.centre[i]);
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) v.push_back(r.tensor(i, j));
    };
    for (const char* name : {"bx", "cy", "sp", "cut", "common", "mbx", "mcut", "ex", "rot", "pyr", "frus"}) {
      mvkSolid* s = AsSolid(m->GetRoot()->FindChild(name));
      EXPECT_NE(s, nullptr) << name;
      if (s) add(name, s->GetMIC());
    }
    for (const char* name : {"mp", "mn", "tank", "mmn"}) {
      auto* x = dynamic_cast<MICmvk*>(m->GetRoot()->FindChild(name));
      EXPECT_NE(x, nullptr) << name;
      MIC r;
      if (x) {
        EXPECT_TRUE(x->GetMIC(r, false)) << name;
        add(name, r);
      }
    }
    auto* b = dynamic_cast<bodyClassic*>(m->GetRoot()->FindChild("b"));
    EXPECT_NE(b, nullptr);
    if (b) {
      EXPECT_TRUE(b->UpdateMass(false));
      add("b", b->GetMIC(false));
    }
    return out;
  }

};

TEST_F(BodyFilesTest, EveryKindKeepsItsMassRecordThroughTextBinaryAndPackedSaves) {
  WriteFile(dir.path() / "model.vlr",
            "body b=body(  );\n"
            "point o=point( 0.1 [m], 0.2 [m], 0.3 [m] );\n"
            "node n=node( o, 0.1 [rad], 0.2 [rad], 0.3 [rad] );\n"
            "point e=point( 0.1 [m], 0.2 [m], 1.3 [m] );\n"
            "point q=point( 0.3 [m], 0.2 [m], 0.3 [m] );\n"
            "solid bx=box( n, 0.4 [m], 0.2 [m], 0.1 [m], mass = 6 [kg] );\n"
            "solid cy=cylinder( o, e, 0.05 [m], density = 7800 [kg/m3] );\n"
            "solid sp=sphere( q, 0.25 [m], mass = 3 [kg] );\n"
            "solid common=intersection( bx, sp, mass = 1 [kg] );\n"
            "solid cut=subtraction( bx, cy, density = 1000 [kg/m3] );\n"
            "MIC mp=massPoint( q, 2.5 [kg] );\n"
            "tensor j=tensor( 1 [kg m2], 0.1 [kg m2], 0 [kg m2], 2 [kg m2], 0 [kg m2], 3 [kg m2] );\n"
            "MIC mn=massNode( n, 4 [kg], j );\n"
            "MIC tank=varMIP_1( n, 5 [kg], 0.2 [m], 1 [kg m2], 3 [kg m2] );\n"
            "vector tilt=vector( 1 [m], 0.5 [m], 0.25 [m] );\n"
            "plane mx=planePV( q, tilt, l1 = 2 [m] );\n"
            "solid mbx=mirror( bx, mx );\n"
            "solid mcut=mirror( cut, mx );\n"
            "MIC mmn=mirror( mn, mx );\n"
            "point s0=point( 0 [m], 0.1 [m], 0 [m] );\npoint s1=point( 0.2 [m], 0.1 [m], 0 [m] );\n"
            "point s2=point( 0.2 [m], 0.3 [m], 0 [m] );\npoint s3=point( 0 [m], 0.25 [m], 0 [m] );\n"
            "line prof=polyLine( list( s0, s1, s2, s3, s0 ) );\n"
            "point lift=point( 0 [m], 0.1 [m], 0.4 [m] );\npoint apex=point( 0.1 [m], 0.2 [m], 0.5 [m] );\n"
            "point pc=point( 0.1 [m], 0.2 [m], 0.2 [m] );\npoint foot=point( 0.1 [m], 0.2 [m], 0 [m] );\n"
            "point axisAt=point( 0 [m], 0 [m], 0 [m] );\n"
            "vector ax=vector( 1 [m], 0 [m], 0 [m], point = axisAt );\n"
            "solid ex=extrude( prof, s0, lift, density = 2700 [kg/m3] );\n"
            "solid rot=spin( prof, ax, spinFi = 2 [rad], mass = 3 [kg] );\n"
            "solid pyr=pyramid( prof, apex, foot, density = 1000 [kg/m3] );\n"
            "solid frus=pyramid( prof, apex, foot, pyramidP2 = pc, mass = 2 [kg] );\n"
            "body b < ( o, n, e, q, bx, cy, sp, mp, mn, tank );\n");
  manager* m = Open("model.vlr");
  const auto reference = Records(m);
  ASSERT_EQ(reference.size(), 16u);
  // The images keep the source's mass and inertia invariants, their centres mirrored in the plane.
  EXPECT_DOUBLE_EQ(reference.at("mbx")[0], reference.at("bx")[0]);
  EXPECT_DOUBLE_EQ(reference.at("mmn")[0], reference.at("mn")[0]);
  // The tank: 5 kg at x = 0.2 in the node's frame.
  auto* tank = dynamic_cast<MICmvk*>(m->GetRoot()->FindChild("tank"));
  ASSERT_NE(tank, nullptr);
  EXPECT_DOUBLE_EQ(tank->GetCurrentMass(), 5.0);

  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(kvstring((dir.path() / file).string()));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    m = Open(file);
    const auto again = Records(m);
    ASSERT_EQ(again.size(), reference.size());
    for (const auto& [name, values] : reference) {
      SCOPED_TRACE(name);
      ASSERT_EQ(again.at(name).size(), values.size());
      for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(again.at(name)[i], values[i], 1e-12 * (1 + std::fabs(values[i]))) << i;
    }
  }
}

}  // namespace
