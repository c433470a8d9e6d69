// The vibration-exposure sensors (type code 130, sub-kinds 267 "vibration" and 284 "vibration2"): the
// acceleration of a point of a body along the three axes of a node, recorded between a start and a
// finish that reforms trigger, and evaluated at the finish (third-octave band RMS, weighted RMS and
// limit ratios, spectra/Vibration.h).
//
// Parameters: 0 the body carrying the measuring point, 1 the node whose origin is the point and whose
// axes are the measuring axes. The results are measured variables owned by the sensor (ObjectInfo):
// "Ax", "Ay", "Az" (the last recorded accelerations), "Ax_rms" .. "Az_rms" and, for kind 1 only, "Ux" ..
// "Uz", "U" and the ratios to the safety, tiredness and comfort limits.
//
// Recording: while a record is open, a value request at a new model time records one sample (the
// acceleration of the point seen from the ground body, in world axes, projected on the node's axes) and
// then answers its quantity; a later request at the same model time renews that sample, so that it holds
// the accelerations of the state once the kernel has solved them. Nothing of the record is stored in
// project files.
#pragma once

#include "model/InfoSource.h"
#include "model/Passport.h"
#include "spectra/Vibration.h"

#include <cstdint>
#include <memory>

class Table;
class mvkNodeRef;

class mvkVibrationActionSen : public mvkPassport, public InfoSource {
 public:
  explicit mvkVibrationActionSen(int subtype);
  ~mvkVibrationActionSen() override;
  int GetDependLevel(bool) override { return 4; }
  bool IsDefined() override;
  bool Fixation() override;
  void Reset() override;
  // The measuring node set up on the body; the result variables joined to the project.
  bool Build() override;

  // Starts the record afresh.
  virtual void StartRecording();
  // Ends the record and evaluates it.
  virtual void FinishRecording();
  // Computes the results once per record; false when the record cannot be analysed.
  bool Evaluate();

  // The value of a result quantity; with `record` a request at a new model time first records a sample.
  double GetQuantity(int quantity, bool record);
  bool GetInfoValue(int code, double* out) override;

  const velto::spectra::VibrationExposure& GetExposure() const { return exposure; }
  const Table* GetSamples(int axis) const { return samples[axis].get(); }
  // Puts a record in the place of an axis's samples (null: none); the former record is deleted.
  void SetSamples(int axis, std::unique_ptr<Table> record);
  // The graph dialog of axis x, y or z (the object menu's axis commands); they keep the axis in
  // `dialogAxis` and open the dialog through the opener the windows install.
  void ShowDialogX();
  void ShowDialogY();
  void ShowDialogZ();
  using GraphDialogOpener = void (*)(mvkVibrationActionSen* sensor);
  static GraphDialogOpener& GraphOpener();
  // The axis of the last opened graph dialog: 0 x, 1 y, 2 z (−1 before any).
  std::int16_t dialogAxis = -1;
  bool IsRecording() const { return recording; }
  bool HasResults() const { return resultsValid; }
  // 90 Hz for kind 1, 20 Hz for kind 2.
  double UpperFrequency() const { return GetSubtype() == 284 ? 20.0 : 90.0; }

 private:
  // Appends a sample at `time`, or with `again` takes the present accelerations into the last one.
  void RecordSample(double time, bool again);
  void ClearSamples();
  bool Publishes(int quantity) const;

  velto::spectra::VibrationActionOnBody action;
  velto::spectra::VibrationExposure exposure;
  std::unique_ptr<Table> samples[3];
  mvkNodeRef* pointNode = nullptr;
  bool resultsValid = false;
  bool recording = false;
  double lastSampleTime = -1.0;
  // The state the last sample was measured at (the computing thread's state count and that thread's
  // counter), so that the sensor's other quantities asked at that state take it as it is.
  std::uint64_t sampleGeneration = 0;
  const std::uint64_t* sampleThread = nullptr;
};

namespace velto::sensors {

// Installs the makers of the two kinds ("mvkVibrationActionSen1", "mvkVibrationActionSen2").
void InstallVibrationMakers();

}  // namespace velto::sensors
