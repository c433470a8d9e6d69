#include "shell/MassReportRun.h"

#include "desk/InfoDesk.h"
#include "expressions/Table.h"
#include "massview/MassSum.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "shell/CommandLine.h"
#include "shell/StartupProject.h"

#include <vector>

namespace velto::startup {

kvstring GetMassReportFile(const kvstring& option) {
  kvstring path;
  GetOptionSetting(option, "massReport", &path);
  return path;
}

MassReportResult RunMassReport(manager* m, const kvstring& option, const kvstring& objectPart, const kvstring& path,
                               kvstring* argument) {
  NumberFormat format = massview::DefaultMassFormat();
  if (kvstring text; GetOptionSetting(option, "massFormat", &text) && !ParseNumberFormat(text, &format)) {
    *argument = text;
    return MassReportResult::FormatUnread;
  }

  std::vector<mvkPassport*> objects;
  const kvstring names = SplitCommandObject(objectPart).name;
  if (names.IsEmpty()) {
    assembly* root = m ? m->GetRoot() : nullptr;
    if (root) {
      saList<mvkPassport> children = root->GetChildren();
      for (mvkPassport* x; (x = children.Next()) != nullptr;) {
        if (x->GetType(false) == massview::kBodyType) objects.push_back(x);
      }
    }
  } else {
    const std::string all = names.c_str();
    std::size_t from = 0;
    while (from <= all.size()) {
      std::size_t comma = all.find(',', from);
      if (comma == std::string::npos) comma = all.size();
      const kvstring name(all.substr(from, comma - from).c_str());
      mvkPassport* x = name.IsEmpty() ? nullptr : FindRootChild(m, name);
      if (!x) {
        *argument = name;
        return MassReportResult::ObjectMissing;
      }
      objects.push_back(x);
      from = comma + 1;
    }
  }

  massview::MassReport report;
  for (mvkPassport* x : objects) {
    kvstring name;
    report.names.push_back(x->GetFullName(name, '.'));
  }
  LoadResString(report.system, 450);
  report.fields = massview::MakeMassFieldTexts(massview::SumListMIC(objects, nullptr), format);
  if (!massview::WriteMassReport(path, report, false)) {
    *argument = path;
    return MassReportResult::NotWritten;
  }
  return MassReportResult::Written;
}

}  // namespace velto::startup
