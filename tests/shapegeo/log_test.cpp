// The library's log object, timer reports and compare reports.
#include "shapegeo/LogStream.h"

#include <gtest/gtest.h>

#include <sstream>

using shapegeo::CompareTimer;
using shapegeo::GlobalTimer;
using shapegeo::LogObject;

TEST(ShapeGeoLog, DescriptorIsTheLibrarysOneLogAndWritesNothingByDefault) {
  BaseGeometry::defineMyMainLogOstream();
  const auto& a = BaseGeometry::getMyLogOstream();
  const auto& b = BaseGeometry::getMyLogOstream();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.object, &shapegeo::TheLog());
  ASSERT_TRUE(a.flush && a.finish);
  a.flush(a.object);  // no main stream: nothing to write, nothing fails

  LogObject log;
  std::ostringstream out;
  log.AddStream(out);
  log.Write("not shown");
  log.Flush();
  EXPECT_EQ(out.str(), "");
}

TEST(ShapeGeoLog, MarkersCollapseAndATrailingOneIsDropped) {
  LogObject log;
  std::ostringstream out;
  log.SetMain(log.AddStream(out));
  log.WritePiece(LogObject::kNewCalculation);
  log.WritePiece(LogObject::kNewCalculation);
  log.Write("one");
  log.WritePiece(LogObject::kNewCalculation);
  log.Write("two");
  log.WritePiece(LogObject::kNewCalculation);
  EXPECT_EQ(out.str(), "");  // held until flushed
  log.Flush();
  EXPECT_EQ(out.str(), std::string("*** New Calculation ***\n\none\n*** New Calculation ***\n\ntwo\n"));
}

TEST(ShapeGeoLog, TimerAndCompareReports) {
  LogObject log;
  std::ostringstream out;
  log.SetMain(log.AddStream(out));
  GlobalTimer many{"mesh", 4, 10.0, false, false};
  GlobalTimer once{"read", 1, 2.5, true, false};
  GlobalTimer quiet{"quiet", 1, 7.0, false, false};
  GlobalTimer idle{"idle", 0, 0.0, true, false};
  for (GlobalTimer* t : {&many, &once, &quiet, &idle}) log.RegisterTimer(t);
  log.Flush();
  EXPECT_EQ(out.str(), "mesh:\nCalls: 4; FullTime: 10 ms; AverTime: 2.5 ms\n\nread: 2.5 ms\n\n");
  EXPECT_EQ(many.calls, 0u);
  EXPECT_EQ(many.fullTime, 0.0);
  EXPECT_EQ(quiet.calls, 0u);

  out.str("");
  GlobalTimer ref{"ref", 2, 4.0, false, false}, fast{"fast", 4, 4.0, false, false}, slow{"slow", 1, 8.0, false, false};
  auto* group = new CompareTimer{{&ref, &fast, &slow}, true};
  log.Groups()["speed"] = group;
  auto* alone = new CompareTimer{{&ref}, false};  // too small to report: left to its owner
  log.Groups()["alone"] = alone;
  bool flag = false;
  log.RegisterFlag(&flag);
  int finished = 0;
  log.AddListener({&finished, nullptr, [](void* p) { ++*static_cast<int*>(p); }});
  log.Finish();
  EXPECT_EQ(out.str(), "speed:\n\n\"fast\" / \"ref\" = 0.5;\n\"slow\" / \"ref\" = 4\n\n");
  EXPECT_TRUE(flag);
  EXPECT_TRUE(many.detached);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(log.Groups().empty());
  delete alone;
}
