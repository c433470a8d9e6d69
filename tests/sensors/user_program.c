/* A user program library for the program object's tests: y0 = 2·u0 + u1; a variant that fails with 3;
   and the number of calls made so far. */
static int calls = 0;

int twice(int nIn, const double* in, int nOut, double* out) {
  ++calls;
  if (nIn < 2 || nOut < 1) return 1;
  out[0] = 2.0 * in[0] + in[1];
  if (nOut > 1) out[1] = in[0] - in[1];
  return 0;
}

int fails(int nIn, const double* in, int nOut, double* out) {
  (void)nIn;
  (void)in;
  (void)nOut;
  (void)out;
  ++calls;
  return 3;
}

int call_count(void) { return calls; }
