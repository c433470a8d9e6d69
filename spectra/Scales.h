// Frequency scales ("spectralScale", type code 133): model objects that define a set of frequency bands
// by their ascending edges. Four kinds, chosen by the subtype code:
//   264 "linear"       OmegaSpectrumT1   lower and upper bound, band count or frequency step; equal widths
//   265 "logarithmic"  OmegaSpectrumT2   lower and upper bound, band count or octave parameter; constant ratio
//   263 "array"        OmegaSpectrumList a list of scalars that are the edges
//    10 "table"        OmegaSpectrumT    a one-column table file (*.tbl) of edges
// Every scale answers GetBandEdges with N + 1 ascending edges for N bands, in the scale's own units (those
// of the lower bound, of the first list element or of the table's column).
//
// The linear and logarithmic scales keep nothing but their parameters: 0 the layout flag (112
// "simpleMean:": the bounds are the centres of the first and last band; anything else, "bounds:", their
// outer edges), 1 the lower bound, 2 "upperBound", 3 "upperBound_rel" (a multiple of the lower bound),
// 4 "bandsN", 5 "frequencyStep" (linear) or "octaveParameter" (logarithmic, bands per octave). A position
// holding nothing or an anonymous system object counts as not given. Verify checks them and queues the
// messages of group 3200 with the scale's full dotted name.
#pragma once

#include "model/Passport.h"
#include "model/Units.h"

#include <memory>
#include <string>
#include <vector>

class ProjectBinFile;
class Table;

class OmegaSpectrum : public mvkPassport {
 public:
  OmegaSpectrum(int subtype, int parameterCount);
  ~OmegaSpectrum() override;
  bool Build() override { return Verify(); }
  // The band edges; false when a parameter value cannot be read (or, for the table and list kinds, when
  // the scale holds no edges yet).
  virtual bool GetBandEdges(std::vector<double>& out) = 0;

  // The units in which dialogs want the scale's frequencies shown; they play no part in the bands.
  void SetDisplayUnits(const saUnits& u) {
    displayUnits = u;
    displayUnitsGiven = true;
  }
  bool HasDisplayUnits() const { return displayUnitsGiven; }
  saUnits GetDisplayUnits() const { return displayUnits; }

  // Queues (3200, number) with the full dotted name; false.
  bool Refuse(int number);
  kvstring FullDottedName();
  // A parameter object made for a scale outside any project (a dialog's own): the scale deletes it with
  // its other own parameters.
  void AdoptParameter(mvkPassport* obj) { ownParameters.push_back(obj); }

 protected:
  // Replaces parameters 0..5 of a linear or logarithmic scale: flag 114 ("bounds:") at 0, then the given
  // objects (null clears a position). Values are built; in a project they are inserted just before the
  // scale and adopted by the root assembly, a scale outside any project (a dialog's own) keeps them.
  void ReplaceParameters(mvkPassport* const (&values)[5]);

 private:
  void ReleaseOwnParameters();
  std::vector<mvkPassport*> ownParameters;
  bool displayUnitsGiven = false;
  saUnits displayUnits;
};

// Linear layout: bounds or centres L and U, step D, band count N (all completed in place). With the
// count given, D = (U − L)/N (bounds) or (U − L)/(N − 1) (centres). With the step given, N counts the
// whole bands (bounds) or the centres from L up to U; a remainder of at least 0.05·D adds one band, and U
// is moved onto the layout.
class OmegaSpectrumT1 : public OmegaSpectrum {
 public:
  OmegaSpectrumT1() : OmegaSpectrum(264, 6) {}
  bool Verify() override;
  // New parameters: lower and upper bound in Hz (texts "%11.4e[ Hz ]"), the band count; bounds layout.
  bool SetRange(double lower, double upper, int bandCount);
  bool GetBandEdges(std::vector<double>& out) override;
  // The scale's own editor when the program installed one (SetScaleEditor), else the object editor.
  bool Edit() override;
  static void LayoutBands(bool bounds, bool stepGiven, double& lower, double& upper, double& step, int& bandCount);
};

// Logarithmic layout: centres differ by r = 2^(1/b); the first centre C, the octave parameter b, the
// count N and the upper bound U are completed in place. False only for one band laid out by centres.
bool LayoutOctaveBands(bool bounds, bool octaveGiven, double& lower, double& upper, double& firstCentre,
                       double& octaveParameter, int& bandCount);
// count values C·r^(i − 0.5), r = 2^(1/b).
void FillOctaveEdges(double firstCentre, double octaveParameter, int count, std::vector<double>& out);

class OmegaSpectrumT2 : public OmegaSpectrum {
 public:
  OmegaSpectrumT2() : OmegaSpectrum(265, 6) {}
  bool Verify() override;
  // New parameters: the lower bound in Hz, the upper bound as a multiple of it and the octave parameter;
  // bounds layout.
  bool SetRange(double lower, double upperRatio, double octaveParameter);
  bool GetBandEdges(std::vector<double>& out) override;
  bool Edit() override;
  // LayoutOctaveBands; on false (3200, 8) is queued.
  bool LayoutBands(bool bounds, bool octaveGiven, double& lower, double& upper, double& firstCentre,
                   double& octaveParameter, int& bandCount);
};

// The scales whose edges are given as values: kept sorted in a one-column table of their own.
class OmegaSpectrumValues : public OmegaSpectrum {
 public:
  OmegaSpectrumValues(int subtype, int parameterCount);
  ~OmegaSpectrumValues() override;
  bool GetBandEdges(std::vector<double>& out) override;
  const Table* GetTable() const { return table.get(); }

 protected:
  // Sorts the table, refuses fewer than 2 edges (15) and repeated ones (16), takes the column's units.
  bool CheckTable(Table& t);
  std::unique_ptr<Table> table;
};

// Position 0: a string object naming the table file. The file is read at the first verification and
// again only when the name changes; in a packed project file the table travels with the scale.
class OmegaSpectrumT : public OmegaSpectrumValues {
 public:
  OmegaSpectrumT() : OmegaSpectrumValues(10, 1) {}
  bool Verify() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  // How many times a table file was read (for tests).
  int FileReads() const { return reads; }

 private:
  kvstring tableFileName;
  int reads = 0;
};

// Position 0: a list of scalars, converted into the units of the first one.
class OmegaSpectrumList : public OmegaSpectrumValues {
 public:
  OmegaSpectrumList() : OmegaSpectrumValues(263, 1) {}
  bool Verify() override;
};

namespace velto::spectra {

// The editor of the linear and logarithmic scales (installed by the program's interface): true when the
// scale was changed. Null leaves them to the object editor.
using ScaleEditor = bool (*)(OmegaSpectrum* scale);
void SetScaleEditor(ScaleEditor editor);

// Installs the makers of the four scale classes. Idempotent.
void InstallSpectrumMakers();
const std::vector<std::string>& SpectrumMakerClasses();

}  // namespace velto::spectra
