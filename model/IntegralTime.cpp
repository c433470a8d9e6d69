#include "model/IntegralTime.h"

IntegralTime::IntegralTime(int count, mvkPassport* owner, bool coupled)
    : owner(owner),
      count(static_cast<std::int16_t>(count > 0 ? count : 0)),
      coupled(coupled),
      values(new double[count > 0 ? count : 0]()) {}

IntegralTime::~IntegralTime() { delete[] values; }
