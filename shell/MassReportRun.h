// The mass report from the command line: `massReport=FILE` in the option writes the report of the mass
// view for the objects the object part names (separated by commas; without names, the bodies of the
// root assembly) in world axes, then the program ends. A relative report name is taken in the folder the
// program is started in.
//
//   VeltoW "[hide massReport=mass.txt massFormat=%.15e]" "slider-crank.vlr@crankBody,rodBody,slider"
#pragma once

#include "kvcore/kvstring.h"

class manager;

namespace velto::startup {

// The report file the option names (empty when it asks for no mass report).
kvstring GetMassReportFile(const kvstring& option);
// Writes the report of the opened project. `argument` receives what a failure is about: the number format,
// the missing object's name or the report file.
enum class MassReportResult { Written, FormatUnread, ObjectMissing, NotWritten };
MassReportResult RunMassReport(manager* m, const kvstring& option, const kvstring& objectPart, const kvstring& reportPath,
                               kvstring* argument);

}  // namespace velto::startup
