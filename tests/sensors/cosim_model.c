/* A co-simulation model library for the tests: x' = -x + u, y = gain*x + bias, parameters "gain" (1)
   and "bias" (0), sample interval 1e-4. Built without "SML_GetY" (VELTO_NO_GETY) or with an
   initialisation that fails (VELTO_INIT_FAILS) for the loader's failure cases. */
#include <string.h>

static double gain = 1.0, bias = 0.0;

void SML_Initialize(int* status) {
#ifdef VELTO_INIT_FAILS
  *status = 1;
#else
  gain = 1.0, bias = 0.0;
  *status = 0;
#endif
}
void SML_GetNumU(int* n, int* status) { *n = 1, *status = 0; }
void SML_GetNumY(int* n, int* status) { *n = 1, *status = 0; }
void SML_GetNumX(int* n, int* status) { *n = 1, *status = 0; }
void SML_GetNumDiscX(int* n, int* status) { *n = 0, *status = 0; }
void SML_GetNumParameters(int* n, int* status) { *n = 2, *status = 0; }
void SML_GetModelName(char* name, int* status) { strcpy(name, "lag"), *status = 0; }
void SML_GetParameterName(int i, char* name, int* status) {
  *status = i == 0 || i == 1 ? 0 : 1;
  if (*status == 0) strcpy(name, i == 0 ? "gain" : "bias");
}
void SML_GetParameters(double* v, int* status) { v[0] = gain, v[1] = bias, *status = 0; }
void SML_SetParameters(int n, double* v, int* status) {
  *status = n == 2 ? 0 : 1;
  if (*status == 0) gain = v[0], bias = v[1];
}
void SML_DeltaT(double t, double* dt, int* status) { (void)t, *dt = 1e-4, *status = 0; }
void SML_GetX(double* x, int* status) { x[0] = 0.0, *status = 0; }
void SML_GetDX(double t, double* u, double* x, double* dx, int* status) { (void)t, dx[0] = -x[0] + u[0], *status = 0; }
#ifndef VELTO_NO_GETY
void SML_GetY(double t, double* u, double* x, double* y, int* status) { (void)t, (void)u, y[0] = gain * x[0] + bias, *status = 0; }
#endif
