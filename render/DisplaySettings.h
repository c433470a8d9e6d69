// The display settings of one 3-D view and its finite-element options, made from the program-wide
// defaults; every view has a font of its own (a copy of the default font, released with the view).
#pragma once

#include "model/NameTable.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <vector>

namespace velto::render {

// Which stress colours show: kind 1 the absolute value of one component (component: its code), 2 the
// equivalent stress; mode 1 the stress point `point` (from 1) of each element, 2..4 the mean over its
// points.
struct StressSelection {
  int kind = 2;
  int mode = 2;
  std::int16_t point = -1;
  int component = -1;
  bool operator==(const StressSelection&) const = default;
};

struct FEMDisplaySettings {
  bool enabled = false;
  bool deformationMode = true;
  bool coloursShown = true;
  bool deformationFullPalette = true;
  bool stressFullPalette = true;
  bool deformationBoth = true;
  bool deformationTranslations = false;
  bool scaleOn = false;
  double deformationFactor = 1.0;
  double stressFactor = 1.0;
  double deformationScale = 1.0;
  double translationAmplitude = 0.0, rotationAmplitude = 0.0, combinedAmplitude = 0.0;
  double stressMaximum = 0.0;
  StressSelection selection;
  // Colouring by faces (else by nodes) in deformation and in stress colouring.
  bool deformationByFaces = false;
  bool stressByFaces = false;
  // The animation's frame now shown (a displacement field of the animated body), its body and tick.
  const std::vector<double>* currentFrame = nullptr;
  const void* animatedBody = nullptr;
  int tick = 0;
  // The animated body's stresses come from its tables of the swinging mode (at tick).
  bool stressTables = false;

  void SetAmplitudes(double t, double r, double c) { translationAmplitude = t, rotationAmplitude = r, combinedAmplitude = c; }
  // Each amplitude grows to the given value when that is larger.
  void RaiseAmplitudes(double t, double r, double c);
  void SetStressMaximum(double m) { stressMaximum = m; }
  void RaiseStressMaximum(double m) { if (m > stressMaximum) stressMaximum = m; }
  bool ColoursStress() const { return enabled && !deformationMode; }
  bool ShowsColours() const { return enabled && coloursShown; }
  bool GetColourMode() const { return deformationMode ? deformationFullPalette : stressFullPalette; }
  // The number the legend's top stands for.
  double GetLegendValue() const;
  // The factors by index: 0 the deformation factor, 1 the stress factor, 2 the magnification in effect
  // (the deformation scale while it is switched on, else 1); 0 for any other index.
  double GetFactor(int i) const;
};

struct DisplaySettings {
  HFONT font = nullptr;
  // Which kinds of objects and which names the view draws (all, with names hidden, until filtered).
  TypeFilter filter;
  float arrowSize = 0.2f;
  std::int16_t flags = 1;  // 1 shaded picture (else wire frame), 2 motion trail
  std::int16_t depthShading = 7;
  std::int16_t trailShading = 7;
  double material = 0.3;
  double projection = 0.0;  // 0 parallel, 0.1 and more perspective

  DisplaySettings() { filter.labelsOff = 1; }
  DisplaySettings(const DisplaySettings&) = delete;
  DisplaySettings& operator=(const DisplaySettings&) = delete;
  ~DisplaySettings() { ReleaseFont(); }

  // Copies every value; the font becomes a font of this record's own, equal to the source's.
  void Assign(const DisplaySettings& other);
  void InitFrom(const DisplaySettings& defaults) { Assign(defaults); }
  void ReleaseFont();
  bool IsShaded() const { return (flags & 1) != 0; }
  bool KeepsTrail() const { return (flags & 2) != 0; }
};

// The program-wide defaults from which new views take their settings (font: Arial, 10 points).
DisplaySettings& DefaultDisplaySettings();

}  // namespace velto::render
