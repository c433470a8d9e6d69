#include "model/catalogue/ParameterObjects.h"

#include "model/Variables.h"
#include "shell/core/VeltoError.h"

Template::Template(int subtype, int parameterCount) : mvkPassport(134, subtype, parameterCount, -1, nullptr, false) {}

Template::~Template() = default;

ReferenceTemplate::ReferenceTemplate() : Template(4, 1) {}

mvkUserJointFriction::mvkUserJointFriction() : Template(298, 6) {}

mvkUserJointLimit::mvkUserJointLimit() : Template(297, 13) {}

mvkContactTemplate::mvkContactTemplate() : Template(305, 7) {}

mvkTensor::mvkTensor(int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool flag)
    : mvkPassport(124, subtype, parameterCount, nameIndex, owner, flag) {}

smatrix mvkTensor::GetTensor() { ReportError("mvkTensor::GetTensor"); }

mvkTensorDef::mvkTensorDef(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(2, 6, nameIndex, owner, flag) {}

mvkTensorVoid::mvkTensorVoid(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(3, 6, nameIndex, owner, flag) {}

mvkTensorRef::mvkTensorRef(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(4, 1, nameIndex, owner, flag) {}

smatrix mvkTensorRef::GetTensor() {
  // The tensor the reference designates: the object at parameter 0, through whatever it stands for.
  mvkPassport* p = GetParameterUnchecked(0);
  mvkPassport* target = p ? p->Dereference() : nullptr;
  auto* tensor = dynamic_cast<mvkTensor*>(target);
  if (!tensor || tensor == this) ReportError("mvkTensor::GetTensor");
  return tensor->GetTensor();
}

mvkTensorMain::mvkTensorMain(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(198, 3, nameIndex, owner, flag) {}

namespace {
double TensorNumber(mvkPassport* t, int i) {
  double v = 0.0;
  mvkBaseVariable* x = AsVariable(t->GetParam(i));
  return x && x->GetCachedValue(&v) ? v : 0.0;
}
smatrix SixNumberTensor(mvkPassport* t) {
  auto p = [t](int i) { return TensorNumber(t, i); };
  return smatrix(p(0), -p(1), -p(2), p(3), -p(4), p(5));
}
}  // namespace

smatrix mvkTensorDef::GetTensor() { return SixNumberTensor(this); }
smatrix mvkTensorVoid::GetTensor() { return SixNumberTensor(this); }
smatrix mvkTensorMain::GetTensor() { return smatrix(TensorNumber(this, 0), TensorNumber(this, 1), TensorNumber(this, 2)); }

mvkUnitsScale::mvkUnitsScale() : mvkPassport(304, 2, 5, -1, nullptr, false) {}

mvkDampMatrixType::mvkDampMatrixType(int subtype, int parameterCount)
    : mvkPassport(305, subtype, parameterCount, -1, nullptr, false) {}

mvkDampMatrixType1::mvkDampMatrixType1() : mvkDampMatrixType(264, 1) {}

mvkDampMatrixType2::mvkDampMatrixType2() : mvkDampMatrixType(263, 1) {}

mvkDampMatrixType3::mvkDampMatrixType3() : mvkDampMatrixType(265, 2) {}
