// The vibration load on a point of a body, from acceleration records along three local axes (x and y
// horizontal, z vertical; each a two-column table of time in s and acceleration in m/s²). Every record is
// resampled onto a power-of-two grid and its third-octave band spectrum of RMS acceleration over 21
// bands from 0.8 Hz to 80 Hz is taken; per axis it gives the RMS acceleration, the frequency-weighted RMS
// acceleration (band weights: one set for the horizontal axes, another for the vertical one) and the
// largest ratio of a band value to the tiredness limit, the safety limit (twice it) and the comfort
// limit (it divided by 3.15); the three weighted values combine into one total value.
#pragma once

#include <cstdint>

class Table;

namespace velto::spectra {

struct VibrationExposure {
  double U = 0;
  double Ux = 0, Uy = 0, Uz = 0;
  double Ax_rms = 0, Ay_rms = 0, Az_rms = 0;
  double rUx_tiredness = 0, rUy_tiredness = 0, rUz_tiredness = 0;
  double rUx_safety = 0, rUy_safety = 0, rUz_safety = 0;
  double rUx_comfort = 0, rUy_comfort = 0, rUz_comfort = 0;
};

class VibrationActionOnBody {
 public:
  static constexpr int kBands = 21;
  // Band tables: nominal frequencies (Hz), tiredness limits (m/s²) and weights.
  static const double kNominal[kBands];
  static const double kVerticalLimits[kBands];
  static const double kHorizontalLimits[kBands];
  static const double kVerticalWeights[kBands];
  static const double kHorizontalWeights[kBands];
  // Exposure-duration factors by duration index 0..8; index 6 (0.112) gives the tabulated limits.
  static const double kDurationFactors[9];

  VibrationActionOnBody();

  // Keeps the records (each may be null; they must outlive the next call) and answers the FFT size: the
  // smallest power of two above ⌈samplesPerPeriod·T·upperFrequency⌉ (T the records' time span), at least
  // 4; 0 when the records cannot be analysed (desk (1300, 31)). A span below 4 s queues (1300, 30), fewer
  // than one sample per millisecond (1300, 29); the analysis goes on. Records of different spans are a
  // program error.
  int SetData(int samplesPerPeriod, double upperFrequency, const Table* x, const Table* y, const Table* z);
  // The exposure of the present records on N points; out is left as it is without records.
  void ComputeExposure(int n, VibrationExposure& out);
  // The limit curve (0 safety, 1 tiredness, 2 comfort) for a duration index, of the last present record
  // in the order x, y, z (horizontal or vertical limits); empty without records.
  Table GetLimitCurve(int kind, std::int16_t duration);
  static Table MakeLimitTable(int kind, const double* limits, std::int16_t duration);
  // The third-octave spectrum of RMS acceleration of the last present record over K bands centred at
  // 2^((b − 1)/3) Hz, in curve form 0 bands, 1 envelope, 2 lines; empty without records.
  Table GetSpectrum(int n, int bandCount, std::int16_t form);

 private:
  const Table* tables[3] = {nullptr, nullptr, nullptr};
  double verticalLimits[kBands];
  double horizontalLimits[kBands];
};

}  // namespace velto::spectra
