// The Fourier dialogs on a monitor's curves. The spectral analysis: the dialog "FOURIER_S" (monitor command 2332) chooses the
// curves, the stretch of the argument, the number of points 2^k, the argument (frequency or angular
// frequency), the value kind, the frequency scale and the curve form; OK computes the spectrum of every
// chosen curve and shows them in a new monitor window titled with the value kind between two "#".
//
// Kept between openings while the program runs: the point exponent k (3 .. 17, first 10) and the curve
// form. The dialog always opens with "all frequencies" (every harmonic a band).
#pragma once

#include "platform/WinTypes.h"

#include <vector>

class Table;
class kvstring;

namespace velto::monitors {

constexpr int kSpectralAnalysisCommand = 2332;
constexpr int kFourierTransformCommand = 2331;
constexpr int kSpectrumScaleChangeCommand = 2330;

// Runs "FOURIER_S" on the diagram of a monitor window; the dialog's result (IDOK when a spectrum
// window was made).
int ShowSpectralAnalysisDialog(HWND monitorWindow);
// Runs "FOURIER_T": for each chosen curve, the curve and the curve rebuilt from its transform in a window
// "Fourier", and their amplitude spectra in a second window (the curve form of the last spectral
// analysis).
int ShowFourierTransformDialog(HWND monitorWindow);
// Runs "CHAHGE_SPECTR_SCALE" on a monitor window that shows spectra: re-expresses every spectrum in place
// on another argument, value kind, frequency scale and curve form, and the title's value-kind marker.
// Nothing (0) for a window without spectra.
int ShowSpectrumScaleChangeDialog(HWND monitorWindow);
INT_PTR SpectrumScaleChangeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR FourierDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A new monitor window showing tables (copies), titled as a new monitor followed by a blank and `text`.
// Tables whose argument columns agree row for row share one diagram (their value columns side by side);
// any other table opens a window of its own. The first window, or null.
HWND CreateMonitorWindow(const kvstring& text, const std::vector<const Table*>& tables);

// The point exponent and curve form the next dialog opens with.
int& LastPointExponent();
int& LastCurveForm();

}  // namespace velto::monitors
