#include "expressions/Table.h"
#include "expressions/TableRecords.h"
#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "elements/lines/PolyLine.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>

using namespace velto::geometry;
using namespace velto::lines;

namespace {

constexpr int kMsgColumns = 5;
constexpr int kMsgLayout = 6;
constexpr int kMsgPointsUsed = 25;
constexpr int kImplicitPoints = 132;
constexpr int kImportedPoints = 133;
// Status bit of a line whose imported points or node lie in a body.
constexpr std::int16_t kVariableBit = 0x400;

kvstring StringAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

kvstring PointName(int k) { return kvstring("point") + kvstring(std::to_string(k + 1).c_str()); }

}  // namespace

mvkTablePolyLine::mvkTablePolyLine() : mvkBasePolyLine(kTablePolyLine, 7) {}

mvkTablePolyLine::~mvkTablePolyLine() = default;

int mvkTablePolyLine::LayoutOf(Table& t) {
  const int n = t.GetNColumns();
  int kind[3] = {-1, -1, -1};
  for (int i = 0; i < n && i < 3; ++i) {
    saUnits* u = t.GetColumnUnits(i);
    if (u && u->IsSameDimension(LengthUnits()))
      kind[i] = 0;
    else if (u && u->IsSameDimension(AngleUnits()))
      kind[i] = 1;
    else
      return 0;
  }
  if (n == 3) {
    if (kind[0] == 0 && kind[1] == 0 && kind[2] == 0) return 1;
    if (kind[0] == 1 && kind[1] == 0 && kind[2] == 0) return 2;
    if (kind[0] == 1 && kind[1] == 1 && kind[2] == 0) return 3;
  } else if (n == 2) {
    if (kind[0] == 0 && kind[1] == 0) return 4;
    if (kind[0] == 1 && kind[1] == 0) return 5;
  }
  return 0;
}

bool mvkTablePolyLine::Build() {
  const kvstring name = StringAt(this, 1);
  const int m = MethodOfWord(FlagAt(this, 2));
  std::int64_t time = fileTime;
  const bool changed = HasFileChanged(name, &time);
  if (table && name == fileName && m == storedMethod && !changed) return Verify();
  fileTime = time;
  storedMethod = m;
  fileName = name;
  // The table file is only read: a read-only file can be used.
  saMapFile file(name, "r");
  auto fresh = std::make_unique<Table>();
  ++reads;
  bool accepted = fresh->Read(&file);
  if (accepted && fresh->GetNColumns() != 2 && fresh->GetNColumns() != 3) {
    Desk(kMsgColumns);
    accepted = false;
  }
  if (accepted) {
    layout = LayoutOf(*fresh);
    if (layout == 0) {
      Desk(kMsgLayout);
      accepted = false;
    }
  }
  if (!accepted) {
    fileName = kvstring();
    return false;
  }
  table = std::move(fresh);
  rowCount = static_cast<std::int16_t>(table->GetRowCount());
  return mvkBasePolyLine::Build();
}

bool mvkTablePolyLine::Verify() {
  if (StringAt(this, 1) != fileName || MethodOfWord(FlagAt(this, 2)) != storedMethod || !table) return Build();
  if (!MakePointsArray()) return false;
  if (!Make()) return false;
  // The imported points are kept in the line's axes, which Make may have moved.
  if (Imported()) UpdatePointObjects();
  return true;
}

vector3 mvkTablePolyLine::RowPoint(int row) {
  const double c0 = table->GetCElement(0, row), c1 = table->GetCElement(1, row);
  const double c2 = table->GetNColumns() > 2 ? table->GetCElement(2, row) : 0.0;
  switch (layout) {
    case 1: return {c0, c1, c2};
    case 2: return {c1 * std::cos(c0), c1 * std::sin(c0), c2};
    case 3: return {c2 * std::sin(c1) * std::cos(c0), c2 * std::sin(c1) * std::sin(c0), c2 * std::cos(c1)};
    case 4: return {c0, c1, 0.0};
    case 5: return {c1 * std::cos(c0), c1 * std::sin(c0), 0.0};
    default: return {};
  }
}

void mvkTablePolyLine::GetMyPoint(std::int16_t i, vector3& out) {
  if (!table) ReportError("mvkTablePolyLine::GetMyPoint : Tab==NULL");
  mvkNode* node = AsNode(GetParam(0));
  out = TransPoint(node ? node->GetWorldTrans() : trans(), RowPoint(i));
}

void mvkTablePolyLine::lMyPoint(std::int16_t i, vector3& out) {
  if (!table) ReportError("mvkTablePolyLine::lMyPoint : Tab==NULL");
  mvkNode* node = AsNode(GetParam(0));
  out = TransPoint(node ? node->GetLocalTrans() : trans(), RowPoint(i));
}

void mvkTablePolyLine::GetPointsFrame(trans& out) {
  mvkNode* node = AsNode(GetParam(0));
  out = node ? node->GetWorldTrans() : trans();
}

bool mvkTablePolyLine::Imported() { return FlagAt(this, 5) == kImportedPoints; }

void mvkTablePolyLine::GetPoint(std::int16_t i, vector3& out) {
  if (!Imported()) {
    GetMyPoint(i, out);
    return;
  }
  mvkPoint* p = AsPoint(FindChild(PointName(i)));
  if (!p) ReportError("mvkTablePolyLine::GetPoint");
  out = p->gPoint3();
}

void mvkTablePolyLine::GetLocalPoint(std::int16_t i, vector3& out) {
  if (!Imported()) {
    lMyPoint(i, out);
    return;
  }
  mvkPoint* p = AsPoint(FindChild(PointName(i)));
  if (!p) ReportError("mvkTablePolyLine::GetPoint");
  out = p->lPoint3();
}

std::vector<mvkPassport*> mvkTablePolyLine::PointChildren() {
  std::vector<mvkPassport*> out;
  saList<mvkPassport> children = GetChildren();
  for (mvkPassport* c : velto::model::detail::Items(children))
    if (c->GetType(false) == kPointType) out.push_back(c);
  return out;
}

bool mvkTablePolyLine::MakePointsArray() {
  if (InResearch()) {
    UpdatePointObjects();
    return true;
  }
  mvkPassport* option = GetParameterRaw(5);
  if (!option || option->IsAnonymousSystem() || FlagAt(this, 5) != kImportedPoints) return RemovePointObjects();
  if (static_cast<int>(PointChildren().size()) == GetVertexCount()) {
    UpdatePointObjects();
    return true;
  }
  if (!RemovePointObjects()) return false;
  if (!GetTableObject()) SetTableEntries(new mvkTableName);
  project* prj = GetCurrentProject();
  for (int k = 0; k < GetVertexCount(); ++k) {
    auto* point = new mvkPointConst();
    point->SetOwnMarkerStyle(1);
    mvkPassport::MarkSystem(point);
    point->AddFlags(2);
    if (GetTableObject()->Add(PointName(k), point, false) != 0) ReportError("mvkTablePolyLine:MakePointsArray");
    SetChild(point, false);
    if (mvkPassport* owner = GetOwner()) owner->RegisterWorker(point);
    if (prj) prj->Add(point);
  }
  UpdatePointObjects();
  return true;
}

void mvkTablePolyLine::UpdatePointObjects() {
  mvkPassport* node = GetParam(0);
  if (InResearch() && !(node && node->HasContainerOfType(kBodyType)) && !DependsOnMotion()) return;
  if (!table) return;
  // The points' own system is the line: world coordinates carried into the line's axes.
  const trans T = GetRelativeTrans(this, nullptr);
  int k = 0;
  for (mvkPassport* c : PointChildren()) {
    if (k >= rowCount) break;
    vector3 world;
    GetMyPoint(static_cast<std::int16_t>(k++), world);
    if (auto* p = dynamic_cast<mvkPointConst*>(c)) p->SetCoordinates(TransPoint(T, world));
  }
}

bool mvkTablePolyLine::RemovePointObjects() {
  std::vector<mvkPassport*> points;
  for (mvkPassport* c : PointChildren())
    if (c->GetSubtype() == 1) points.push_back(c);
  for (mvkPassport* p : points)
    if (p->HasUsers()) {
      GetInfoDesk()->AddMessage(kGroupLine, kMsgPointsUsed);
      return false;
    }
  project* prj = GetCurrentProject();
  for (mvkPassport* p : points) {
    if (mvkTableName* names = GetTableObject()) names->RemoveName(p->GetName());
    if (prj && p->IsInProject())
      prj->Remove(p);
  }
  return true;
}

bool mvkTablePolyLine::IsVariable() {
  bool variable = false;
  if (!IsFlag4()) {
    mvkPassport* node = GetParam(0);
    variable = node && node->HasContainerOfType(kBodyType);
    if (!variable && Imported())
      for (mvkPassport* c : PointChildren())
        if (c->HasContainerOfType(kBodyType)) variable = true;
  }
  if (variable)
    AddFlags(kVariableBit);
  else
    SetFlags(static_cast<std::int16_t>(GetFlags() & ~kVariableBit));
  return variable;
}

bool mvkTablePolyLine::WritePassport(ProjectBinFile& file) {
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool mvkTablePolyLine::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  fileName = StringAt(this, 1);
  storedMethod = MethodOfWord(FlagAt(this, 2));
  fileTime = FileWriteTime(fileName);
  if (const int l = LayoutOf(*table)) layout = l;
  rowCount = static_cast<std::int16_t>(table->GetRowCount());
  mvkBasePolyLine::Build();
  return true;
}
