// "mirror" (6): the mirror image of another line in a plane. Its curve is a copy of the source line's
// curve in the source's own axes; the fixed defining node carries the mirror placement (a reflection
// composed with the source's placement), so the drawing and the library curve follow the source and the
// plane at every Verify.
#pragma once

#include "elements/lines/Line.h"

class MirrorLine : public mvkLine {
 public:
  MirrorLine() : mvkLine(velto::lines::kMirrorLine, 4) {}
  bool Build() override;
  bool Verify() override;
  bool MakeGeometry() override;
  int GetPointCount(int n) override;
  void GetSegmentPointCounts(std::vector<int>& counts, int n) override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;
  int LineStylePosition() const override { return 2; }

 private:
  mvkLine* Source();
};
