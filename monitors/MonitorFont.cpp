#include "monitors/MonitorFont.h"

#include "desk/WindowShell.h"
#include "monitors/Monitor.h"
#include "platform/WinFontDialog.h"
#include "plots/TableDiagram.h"
#include "texted/FontChooser.h"

#include <cstring>
#include <string>

namespace velto::monitors {

void ToFontSettings(const MonitorFontRecord& record, FontSettings* s) {
  s->faceName = record.faceName;
  s->autoScale = record.autoScale;
  s->applyToScale = record.applyToScale;
  std::strncpy(s->font.lfFaceName, record.fontFace.c_str(), LF_FACESIZE - 1);
  s->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  s->pointSize = record.pointTenths;
}

void FromFontSettings(const FontSettings& s, MonitorFontRecord* record) {
  record->faceName = s.faceName;
  record->autoScale = s.autoScale;
  record->applyToScale = s.applyToScale;
  if (!s.autoScale) {
    record->fontFace = s.font.lfFaceName[0] ? std::string(s.font.lfFaceName) : std::string(s.faceName.c_str());
    record->pointTenths = s.pointSize;
  }
}

bool SameFont(const MonitorFontRecord& a, const MonitorFontRecord& b) {
  return a.faceName == b.faceName && a.autoScale == b.autoScale && a.applyToScale == b.applyToScale && a.fontFace == b.fontFace &&
         a.pointTenths == b.pointTenths;
}

bool ReadMonitorFont(monitor& m, MonitorFontRecord* record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d || !record) return false;
  const plots::DiagramSettings& s = d->settings();
  record->autoScale = s.useFaceName;
  record->applyToScale = s.fontForScales;
  const std::string face = s.faceName.empty() ? plots::GetFontFaceName() : s.faceName;
  record->faceName = face.c_str();
  record->fontFace = s.useFaceName ? std::string("None") : face;
  record->pointTenths = static_cast<int>(s.textHeight * 10.0f + 0.5f);
  return true;
}

void ApplyMonitorFont(monitor& m, const MonitorFontRecord& record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d) return;
  plots::DiagramSettings& s = d->settings();
  s.useFaceName = record.autoScale;
  s.fontForScales = record.applyToScale;
  if (record.autoScale) {
    s.faceName = record.faceName.c_str();
  } else {
    s.faceName = record.fontFace == "None" ? std::string(record.faceName.c_str()) : record.fontFace;
    s.textHeight = static_cast<float>(record.pointTenths) / 10.0f;
  }
  m.Redraw();
}

}  // namespace velto::monitors
