// Every line kind through the program's own saves: a project text that defines each kind is opened,
// saved as text, as a binary project and as a packed project, and opened again each time; every line
// draws the same points and keeps its kind and options.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/ParameterObjects.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/lines/Circles.h"
#include "elements/lines/FunctionLines.h"
#include "elements/lines/LineMakers.h"
#include "elements/lines/PolyLine.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using velto::test::TempDir;
using velto::test::WriteFile;
namespace fs = std::filesystem;

namespace {

class LineFilesTest : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    for (const std::string& c : velto::lines::LineMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::lines::InstallLineMakers();
  }

  // Per line: sub-kind, style, point count and the drawn points.
  std::map<std::string, std::vector<double>> Records(manager* m, const std::vector<std::string>& names) {
    std::map<std::string, std::vector<double>> out;
    for (const std::string& name : names) {
      mvkLine* line = AsLine(m->GetRoot()->FindChild(kvstring(name)));
      EXPECT_NE(line, nullptr) << name;
      if (!line) continue;
      std::vector<double>& v = out[name];
      v.push_back(line->GetSubtype());
      v.push_back(line->GetLineStyle());
      v.push_back(line->GetPointCount(0));
      if (auto* poly = dynamic_cast<mvkBasePolyLine*>(line)) {
        v.push_back(poly->GetMethod());
        v.push_back(poly->GetTolerance());
        std::vector<vector3> drawn;
        poly->DrawingPoints(0, drawn);
        for (const vector3& p : drawn) v.insert(v.end(), {p.x, p.y, p.z});
      }
      std::vector<vector3> pts;
      line->GetCoordsWorld(0, pts);
      for (const vector3& p : pts) v.insert(v.end(), {p.x, p.y, p.z});
    }
    return out;
  }

};

TEST_F(LineFilesTest, EveryLineKindDrawsTheSamePointsAfterTextBinaryAndPackedSaves) {
  WriteFile(dir.path() / "rows.tbl", "3\nphi [rad]\nr [m]\nz [m]\n0 1 0\n1 1 0.5\n2 1.5 1\n3 1 1.5\n");
  WriteFile(dir.path() / "lines.vlr",
            "point a=point( 0 [m], 0 [m], 0 [m] );\n"
            "point b=point( 1 [m], 0 [m], 0.2 [m] );\n"
            "point c=point( 1 [m], 1 [m], 0 [m] );\n"
            "point d=point( 0 [m], 1.5 [m], 0.1 [m] );\n"
            "point e=point( -1 [m], 0 [m], 0 [m] );\n"
            "point f=point( 0 [m], 0 [m], 2 [m] );\n"
            "vector z=vector( 0.2 [m], 0 [m], 1 [m] );\n"
            "line straight=polyLine( list( a, b, c, d ), lineStyle = dash: );\n"
            "line smooth=polyLine( list( a, b, c, d ), lineApproximation = interpolateC2:, lineStyle = dashdot: );\n"
            "line fitted=polyLine( list( a, b, c, d, e ), lineApproximation = polygonC2:, Tolerance = 0.05 [m] );\n"
            "line ring=circle( c, z, 0.4 [m], lineStyle = dotdot: );\n"
            "line arc=circlePPP( b, e, c );\n"
            "line whole=circlePPP( b, e, c, arc = circle: );\n"
            "line coil=spiral( a, 0.3 [m], f, 0.1 [m], coils = 2 );\n"
            "line chain=compoundLine( list( straight, ring ) );\n"
            "line resampled=apprLine( smooth, 0.25 [m], lineApproximation = interpolateC2: );\n"
            "node n=node( b, 0 [rad], 0.3 [rad], 0.5 [rad] );\n"
            "function sq(x [m]) = #x*#x/(1 [m]);\n"
            "function rho(p [rad]) = 1 [m] + 0.1 [m]*sin(3*#p);\n"
            "line table=tablePolyLine( n, \"rows.tbl\", lineApproximation = interpolateC2:, "
            "linePoints = importedPoints: );\n"
            "line graph=functionX( n, sq, lengthLine = 2 [m], lineN = 5 );\n"
            "vector nx=vector( 1 [m], 0.2 [m], 0 [m] );\n"
            "plane mp=planePV( c, nx );\n"
            "line image=mirror( smooth, mp, lineStyle = dash: );\n"
            "template tire=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.1 [m], tireCyl = 7 );\n"
            "template fr=friction( 0.2 [m], 0.4 [m], 0.6 [m], 5 [N], 0.3, k_r = 0.8 );\n"
            "template lim=limit( limitX1 = -0.1 [m], limitX2 = 0.2 [m], limitFiZ1 = -1 [rad], limitFiZ2 = 2 [rad], "
            "e_V = 0.5 );\n"
            "line polar=functionPolar( n, rho, lengthArc = 3 [rad], lineN = 40, lineStyle = dashdotdot: );\n");
  const std::vector<std::string> names = {"straight", "smooth", "fitted", "ring", "arc", "whole", "coil", "chain",
                                          "resampled", "graph", "polar", "table", "image"};
  manager* m = Open("lines.vlr");
  const auto reference = Records(m, names);
  ASSERT_EQ(reference.size(), names.size());
  EXPECT_EQ(reference.at("straight")[1], 1);
  EXPECT_EQ(reference.at("smooth")[1], 3);
  EXPECT_EQ(reference.at("ring")[1], 2);
  EXPECT_EQ(reference.at("polar")[1], 4);
  EXPECT_EQ(reference.at("polar")[2], 40);

  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(kvstring((dir.path() / file).string()));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    // The packed project carries the table itself.
    if (std::string(file) == "copy.vpp") fs::remove(dir.path() / "rows.tbl");
    m = Open(file);
    const auto again = Records(m, names);
    ASSERT_EQ(again.size(), reference.size());
    // The templates keep their values.
    auto* tire = dynamic_cast<MvkTireGeomT*>(m->GetRoot()->FindChild("tire"));
    ASSERT_NE(tire, nullptr);
    EXPECT_EQ(tire->sliceCount, 7);
    EXPECT_DOUBLE_EQ(tire->profileRadius, 0.1);
    auto* fr = dynamic_cast<mvkUserJointFriction*>(m->GetRoot()->FindChild("fr"));
    ASSERT_NE(fr, nullptr);
    EXPECT_DOUBLE_EQ(fr->FrictionFactor(), 0.8);
    EXPECT_DOUBLE_EQ(fr->FrictionForce(), 5.0);
    auto* lim = dynamic_cast<mvkUserJointLimit*>(m->GetRoot()->FindChild("lim"));
    ASSERT_NE(lim, nullptr);
    double v = 0;
    EXPECT_TRUE(lim->GetStop(2, false, false, v));
    EXPECT_DOUBLE_EQ(v, 2.0);
    EXPECT_DOUBLE_EQ(lim->limitCoefficient, 0.5);
    for (const auto& [name, values] : reference) {
      SCOPED_TRACE(name);
      ASSERT_EQ(again.at(name).size(), values.size());
      for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(again.at(name)[i], values[i], 1e-9 * (1 + std::fabs(values[i]))) << i;
    }
  }
}

}  // namespace
