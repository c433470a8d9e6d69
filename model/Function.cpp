#include "model/Function.h"

#include "model/Globals.h"
#include "model/Units.h"
#include "shell/core/VeltoError.h"

#include <cmath>

function::function(int subtype, int parameterCount) : mvkPassport(120, subtype, parameterCount, -1, nullptr, false) {
  SetUnits(saUnits());
}

function::function(int typeCode, int subtype, int parameterCount)
    : mvkPassport(typeCode, subtype, parameterCount, -1, nullptr, false) {}

double function::ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) {
  if (i != j) throw VeltoException();
  return ddFunction(i, x1, x2, x3, x4, x5);
}

bool function::Integrate1(double a, double b, double tolerance, double* out) {
  return Quanc8(
      [this](double x, double* y) {
        try {
          *y = Function(x, 0.0, 0.0, 0.0, 0.0);
          return true;
        } catch (const VeltoException&) {
          return false;
        }
      },
      a, b, tolerance, out);
}

double function::ValueAtZero() { return Function(0.0, 0.0, 0.0, 0.0, 0.0); }
short function::GetDerivOrderByArg() { return 0; }
short function::GetDerivOrderByTime() { return 0; }
double function::GetArgMin() { return 0.0; }
double function::GetArgMax() { return 1.0; }
double function::GetValueMax() { return 0.0; }
double function::GetValueMin() { return 0.0; }

bool Quanc8(const std::function<bool(double, double*)>& f, double a, double b, double relTol, double* out) {
  *out = 0.0;
  if (velto::model::IsZeroValue(std::fabs(a - b))) return true;
  constexpr int kLevMin = 1;
  int levMax = 30;
  constexpr int kLevOut = 6;
  constexpr int kNoMax = 5000;
  int noFin = kNoMax - 8 * (levMax - kLevOut + (1 << (kLevOut + 1)));
  const double w0 = 3956.0 / 14175.0, w1 = 23552.0 / 14175.0, w2 = -3712.0 / 14175.0, w3 = 41984.0 / 14175.0,
               w4 = -18160.0 / 14175.0;
  double x[17], fv[17];
  double fSave[9][31], xSave[9][31], qRight[32];
  auto F = [&](double at, double* y) { return f(at, y); };

  x[0] = a;
  if (!F(a, &fv[0])) return false;
  const double stone = (b - a) / 16.0;
  x[8] = (a + b) / 2.0;
  x[4] = (x[0] + x[8]) / 2.0;
  x[12] = (x[8] + b) / 2.0;
  x[2] = (x[0] + x[4]) / 2.0;
  x[6] = (x[4] + x[8]) / 2.0;
  x[10] = (x[8] + x[12]) / 2.0;
  x[14] = (x[12] + b) / 2.0;
  x[16] = b;
  for (int j = 2; j <= 16; j += 2)
    if (!F(x[j], &fv[j])) return false;
  int lev = 0, nim = 1, noFun = 9;
  double qPrev = 0.0, area = 0.0, cor = 0.0, result = 0.0;
  for (;;) {
    x[1] = (x[0] + x[2]) / 2.0;
    if (!F(x[1], &fv[1])) {
      *out = result;
      return false;
    }
    for (int j = 3; j <= 15; j += 2) {
      x[j] = (x[j - 1] + x[j + 1]) / 2.0;
      if (!F(x[j], &fv[j])) {
        *out = result;
        return false;
      }
    }
    noFun += 8;
    const double step = (x[16] - x[0]) / 16.0;
    const double qLeft =
        (w0 * (fv[0] + fv[8]) + w1 * (fv[1] + fv[7]) + w2 * (fv[2] + fv[6]) + w3 * (fv[3] + fv[5]) + w4 * fv[4]) *
        step;
    qRight[lev + 1] = (w0 * (fv[8] + fv[16]) + w1 * (fv[9] + fv[15]) + w2 * (fv[10] + fv[14]) +
                       w3 * (fv[11] + fv[13]) + w4 * fv[12]) *
                      step;
    const double qNow = qLeft + qRight[lev + 1];
    const double qDiff = qNow - qPrev;
    area += qDiff;
    const double estErr = std::fabs(qDiff) / 1023.0;
    const double tolErr = relTol * std::fabs(area) * (step / stone);
    bool accept;
    if (lev < kLevMin) {
      accept = false;
    } else if (lev >= levMax) {
      accept = true;
    } else if (noFun > noFin) {
      noFin *= 2;
      levMax = kLevOut;
      accept = true;
    } else {
      accept = estErr <= tolErr;
    }
    if (!accept) {
      nim *= 2;
      ++lev;
      for (int i = 1; i <= 8; ++i) {
        fSave[i][lev] = fv[i + 8];
        xSave[i][lev] = x[i + 8];
      }
      qPrev = qLeft;
      for (int m = 8; m >= 1; --m) {
        fv[2 * m] = fv[m];
        x[2 * m] = x[m];
      }
      continue;
    }
    result += qNow;
    cor += qDiff / 1023.0;
    while (nim % 2 != 0) {
      nim /= 2;
      --lev;
    }
    ++nim;
    if (lev <= 0) break;
    qPrev = qRight[lev];
    x[0] = x[16];
    fv[0] = fv[16];
    for (int m = 1; m <= 8; ++m) {
      fv[2 * m] = fSave[m][lev];
      x[2 * m] = xSave[m][lev];
    }
  }
  *out = result + cor;
  return true;
}
