// Mass-inertia sums: what the mass views show and what their report writes.
//
// The record (mass, centre, tensor about the centre) of an object that carries mass, carried into world
// axes or into the frame of a reference node, is added to a running total:
//   solid (105)          its own record, placed by the solid's placement in its positioning system;
//   body (112)           the body's total record in its own frame; a body without mass of its own adds
//                        nothing;
//   mass object (125)    its record in its positioning system; a record that cannot be formed adds nothing
//                        and the messages it queued are flushed to the output window;
//   flexible body (137)  its mass properties in its own frame; none: nothing;
//   any other object     nothing.
// The texts are those of the view's fields: every number converted into the current unit system and
// written in the view's number format.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/mechanics.h"

#include <vector>

class mvkPassport;
struct NumberFormat;

namespace velto::massview {

// The type codes that have a record.
constexpr int kSolidType = 105;
constexpr int kBodyType = 112;
constexpr int kMassType = 125;
constexpr int kFlexBodyType = 137;
constexpr int kNodeType = 109;

// Adds o's record, carried into the frame of `system` (null: world axes), to total.
void AddObjectMIC(mvkPassport* o, MIC& total, mvkPassport* system);
// The sum over objects (`excluded` skipped), from the empty record.
MIC SumListMIC(const std::vector<mvkPassport*>& objects, mvkPassport* system, mvkPassport* excluded = nullptr);

// The texts of the view's fields: mass with its units text (103), centre (104..106), tensor xx, xy, xz,
// yy, yz, zz (107..112).
struct MassFieldTexts {
  kvstring mass;
  kvstring centre[3];
  kvstring tensor[6];
};
// A number in the view's format (leading blanks dropped).
kvstring FormatMassNumber(double x, const NumberFormat& format);
MassFieldTexts MakeMassFieldTexts(const MIC& r, const NumberFormat& format);
// The view's number format when nothing else was chosen: exponent form, width 13, 5 digits.
NumberFormat DefaultMassFormat();

// The units texts of the views (current unit system): mass, length, inertia.
kvstring MassUnitsText();
kvstring LengthUnitsText();
kvstring InertiaUnitsText();

// The names of the summed objects as the report lists them: joined with ", " while the running line is
// at most 100 characters long, otherwise continued on a new line with ",\n\t ".
kvstring JoinReportNames(const std::vector<kvstring>& names);

// Everything a report holds.
struct MassReport {
  std::vector<kvstring> comments;  // lines written ahead of the report
  std::vector<kvstring> names;     // full dotted names of the summed objects, in list order
  kvstring system;                 // the reference system as the view shows it
  MassFieldTexts fields;
};
// The text of a report (comment lines, then the body), with "\n" line breaks.
kvstring MassReportText(const MassReport& report);
// Writes the report to path with CR LF line breaks, appending (after one line break when the file
// already exists and is not empty) or from the start. False when the file cannot be written.
bool WriteMassReport(const kvstring& path, const MassReport& report, bool append);

}  // namespace velto::massview
