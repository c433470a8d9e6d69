#include "render/DisplaySettings.h"

#include "platform/WinControls.h"
#include "platform/internal/Gdi.h"

#include <algorithm>

namespace velto::render {

void FEMDisplaySettings::RaiseAmplitudes(double t, double r, double c) {
  translationAmplitude = std::max(translationAmplitude, t);
  rotationAmplitude = std::max(rotationAmplitude, r);
  combinedAmplitude = std::max(combinedAmplitude, c);
}

double FEMDisplaySettings::GetFactor(int i) const {
  switch (i) {
    case 0: return deformationFactor;
    case 1: return stressFactor;
    case 2: return scaleOn ? deformationScale : 1.0;
    default: return 0.0;
  }
}

double FEMDisplaySettings::GetLegendValue() const {
  if (!deformationMode) return stressFactor * stressMaximum;
  const double a = deformationBoth ? combinedAmplitude : deformationTranslations ? translationAmplitude : rotationAmplitude;
  return deformationFactor * a;
}

namespace {
HFONT CopyFont(HFONT font) {
  QFont f;
  if (font && platform::internal::FontOf(font, &f)) {
    const int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(f.pointSizeF() * 96.0 / 72.0 + 0.5);
    const QByteArray face = f.family().toUtf8();
    return CreateFont(-px, 0, 0, 0, f.bold() ? FW_BOLD : FW_NORMAL, f.italic() ? 1 : 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0,
                      0, face.constData());
  }
  return CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
}
}  // namespace

void DisplaySettings::Assign(const DisplaySettings& o) {
  if (this == &o) return;
  ReleaseFont();
  font = CopyFont(o.font);
  filter.Assign(o.filter);
  arrowSize = o.arrowSize;
  flags = o.flags;
  depthShading = o.depthShading;
  trailShading = o.trailShading;
  material = o.material;
  projection = o.projection;
}

void DisplaySettings::ReleaseFont() {
  if (font) DeleteObject(font);
  font = nullptr;
}

DisplaySettings& DefaultDisplaySettings() {
  static DisplaySettings defaults;
  if (!defaults.font) defaults.font = CopyFont(nullptr);
  return defaults;
}

}  // namespace velto::render
