#include "render/FEDisplay.h"

#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexBodyData.h"
#include "model/KernelLink.h"
#include "model/geometry/PickMath.h"
#include "render/CanvasMath.h"
#include "render/Display3D.h"
#include "render/DisplaySettings.h"
#include "render/Easel3D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace velto::render {

// ---- the mesh primitive

FEMeshPrimitive::FEMeshPrimitive(std::vector<FlexDrawFace> faces, std::vector<vector3> nodes, std::uint32_t colour)
    : mvkGeomPrimitive(colour, 0, 0), faces_(std::move(faces)), nodes_(std::move(nodes)) {
  viewNodes_.resize(nodes_.size());
}

void FEMeshPrimitive::Transform(const matrix& view) {
  boxMin = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  boxMax = vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  viewNodes_.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const vector3 v = view * nodes_[i];
    viewNodes_[i] = v;
    boxMin = vector3(std::min(boxMin.x, v.x), std::min(boxMin.y, v.y), std::min(boxMin.z, v.z));
    boxMax = vector3(std::max(boxMax.x, v.x), std::max(boxMax.y, v.y), std::max(boxMax.z, v.z));
  }
  for (const std::vector<vector3>& points : edgePoints_)
    for (const vector3& p : points) {
      const vector3 v = view * p;
      boxMin = vector3(std::min(boxMin.x, v.x), std::min(boxMin.y, v.y), std::min(boxMin.z, v.z));
      boxMax = vector3(std::max(boxMax.x, v.x), std::max(boxMax.y, v.y), std::max(boxMax.z, v.z));
    }
  if (nodes_.empty()) boxMin = boxMax = vector3();
  depth = boxMin.z;
}

double FEMeshPrimitive::PickDistance(double x, double y, vector3& out) const {
  out = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  double best = DBL_MAX;
  for (const FlexDrawFace& f : faces_)
    for (int i = 1; i < f.GetNodeCount(); ++i) {
      const std::size_t a = static_cast<std::size_t>(f.GetNode(i - 1)), b = static_cast<std::size_t>(f.GetNode(i));
      if (a >= viewNodes_.size() || b >= viewNodes_.size()) continue;
      if (velto::pick::PickSegment(x, y, viewNodes_[a], viewNodes_[b], out, best)) return 0.0;
    }
  return best;
}

bool FEMeshPrimitive::UpdatePoints(const std::vector<vector3>& nodes) {
  if (nodes.size() != nodes_.size()) return false;
  nodes_ = nodes;
  return true;
}

void FEMeshPrimitive::SetEdgeVectors(std::vector<std::int32_t> lineFaces, std::vector<std::vector<vector3>> edgeVectors) {
  lineFaces_ = std::move(lineFaces);
  edgeVectors_ = std::move(edgeVectors);
  edgePoints_.clear();
}

void FEMeshPrimitive::PlaceEdges(const std::vector<vector3>& turns, const matrix& frameRotation) {
  if (turns.empty() || edgeVectors_.empty()) {
    edgePoints_.clear();
    return;
  }
  PlaceEdgePoints(faces_, lineFaces_, edgeVectors_, nodes_, turns, frameRotation, edgePoints_);
}

void FEMeshPrimitive::ClearColours() {
  faceColours_.clear();
  nodeColours_.clear();
}

void FEMeshPrimitive::SetFaceColours(std::vector<COLORREF> colours) {
  faceColours_ = std::move(colours);
  nodeColours_.clear();
}

void FEMeshPrimitive::SetNodeColours(std::vector<COLORREF> colours) {
  nodeColours_ = std::move(colours);
  faceColours_.clear();
}

void FEMeshPrimitive::Draw(Easel3D& canvas, const matrix& placing) {
  std::vector<vector3> view(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) view[i] = placing * nodes_[i];
  FEMeshData mesh;
  mesh.faces = &faces_;
  mesh.nodes = &view;
  std::vector<std::vector<vector3>> curves(edgePoints_.size());
  for (std::size_t e = 0; e < edgePoints_.size(); ++e)
    for (const vector3& p : edgePoints_[e]) curves[e].push_back(placing * p);
  if (!curves.empty()) {
    mesh.curves = &curves;
    mesh.curveFaces = &lineFaces_;
  }
  mesh.faceColours = &faceColours_;
  mesh.nodeColours = &nodeColours_;
  mesh.colour = colour;
  mesh.fullPalette = fullPalette_;
  // Whole bodies show the edges between their elements; a boundary drawing has none.
  mesh.interiorEdges = !BoundaryOnlyFlag();
  canvas.DrawFEMesh(mesh);
}

// ---- the drawing of flexible bodies

bool& BoundaryOnlyFlag() {
  static bool flag = false;
  return flag;
}

namespace {
const FEMDisplaySettings* g_flexSettings = nullptr;

void InstalledFlexDrawing(mvkFlexBody& body, PrimitiveList& primitives) {
  DrawFlexBody(body, primitives, g_flexSettings);
}

// The magnitude kind the settings colour by: 0 combined, 1 translations, 2 rotations.
int MagnitudeKind(const FEMDisplaySettings& s) {
  if (s.deformationBoth) return 0;
  return s.deformationTranslations ? 1 : 2;
}
}  // namespace

void SetFlexDrawSettings(const FEMDisplaySettings* settings) { g_flexSettings = settings; }
const FEMDisplaySettings* GetFlexDrawSettings() { return g_flexSettings; }

void InstallFlexBodyDrawing() { velto::flex::GetFlexDrawingHook() = &InstalledFlexDrawing; }

// The view's hooks for flexible bodies: they are drawn anew at every scene build, with its settings.
void Display3D::ApplyFlexChanges() { SetFlexDrawSettings(&fem_); }

namespace {
// Calls f for every flexible body the view shows (its own set and its records).
template <class F>
void ForEachFlexBody(const std::vector<mvkImage*>& own, const std::vector<Display3D::ViewRecordInfo>& records, F f) {
  for (mvkImage* o : own)
    if (auto* body = dynamic_cast<mvkFlexBody*>(o)) f(*body);
  for (const Display3D::ViewRecordInfo& r : records)
    for (mvkImage* o : *r.objects)
      if (auto* body = dynamic_cast<mvkFlexBody*>(o)) f(*body);
}

std::vector<Display3D::ViewRecordInfo> RecordsOf(const Display3D& d) {
  std::vector<Display3D::ViewRecordInfo> out;
  for (int i = 0; i < d.GetViewRecordCount(); ++i) out.push_back(d.GetViewRecord(i));
  return out;
}
}  // namespace

bool Display3D::HasFlexBody(bool stressOnly) const {
  if (projectionKind_ != 0 && projectionKind_ != 1) return false;
  bool found = false;
  ForEachFlexBody(objects_, RecordsOf(*this), [&](mvkFlexBody& body) {
    const velto::flex::FlexBodyData* data = stressOnly ? body.GetData() : nullptr;
    if (!stressOnly || (data && data->stressRequested && data->stressRowCount > 0)) found = true;
  });
  return found;
}

namespace {
velto::flex::StressKey StressKeyOf(const FEMDisplaySettings& s) {
  return {s.selection.kind, s.selection.mode, s.selection.point, s.selection.component};
}

// The element stresses of a body for a key: of its present modal state, or (animated) of the tables of
// its swinging shape at a frame.
bool BodyElementStresses(mvkFlexBody& body, const velto::flex::StressKey& key, std::vector<double>& values,
                         std::vector<bool>& has, bool animated = false, int frame = 0) {
  values.clear();
  has.clear();
  velto::flex::FlexBodyData* data = body.GetData();
  if (animated) {
    if (!data || !data->stressRequested) return false;
    data->ElementStressValues(key, true, frame, values, has);
    return true;
  }
  std::vector<double> field;
  if (!data || !data->stressRequested || !body.GetDisplacementField(field)) return false;
  const velto::flex::ModalBasis* basis = body.GetModalBasis();
  if (!basis) return false;
  // The rows are taken afresh: the body's basis may be another variant's than at the last call.
  data->LoadVariantStresses(*basis);
  data->EvaluateStresses(body.GetModalCoords(), false, key);
  data->ElementStressValues(key, false, 0, values, has);
  return true;
}
}  // namespace

bool Display3D::ShowsLegend() const {
  const bool swinging = fem_.animatedBody != nullptr;
  if (!swinging && !velto::kernel_link::IsResearch()) return false;
  return fem_.ShowsColours() && HasFlexBody(fem_.ColoursStress());
}

void Display3D::UpdateDeformationScale() {
  const bool researching = velto::kernel_link::IsResearch();
  const bool begins = researching && !researching_;
  researching_ = researching;
  if (!researching || fem_.animatedBody || !fem_.ShowsColours()) return;
  if (fem_.ColoursStress()) {
    if (begins) fem_.SetStressMaximum(0.0);
    const velto::flex::StressKey key = StressKeyOf(fem_);
    ForEachFlexBody(objects_, RecordsOf(*this), [&](mvkFlexBody& body) {
      std::vector<double> values;
      std::vector<bool> has;
      if (!BodyElementStresses(body, key, values, has)) return;
      for (std::size_t e = 0; e < values.size(); ++e)
        if (has[e]) fem_.RaiseStressMaximum(values[e]);
    });
    return;
  }
  if (begins) fem_.SetAmplitudes(0.0, 0.0, 0.0);
  // The translations and rotations first: the combined measure weighs the rotations by their ratio.
  std::vector<std::vector<double>> fields;
  const double scale = fem_.GetFactor(2);
  ForEachFlexBody(objects_, RecordsOf(*this), [&](mvkFlexBody& body) {
    std::vector<double> field;
    if (!body.GetDisplacementField(field)) return;
    double t = 0.0, r = 0.0;
    for (double v : FieldMagnitudes(field, 1, 1.0)) t = std::max(t, v);
    for (double v : FieldMagnitudes(field, 2, 1.0)) r = std::max(r, v);
    fem_.RaiseAmplitudes(scale * t, scale * r, 0.0);
    fields.push_back(std::move(field));
  });
  const double length = fem_.rotationAmplitude > 0.0 ? fem_.translationAmplitude / fem_.rotationAmplitude : 1.0;
  for (const std::vector<double>& field : fields)
    for (double v : FieldMagnitudes(field, 0, length)) fem_.RaiseAmplitudes(0.0, 0.0, scale * v);
}

std::vector<double> FieldMagnitudes(const std::vector<double>& field, int kind, double lengthFactor) {
  std::vector<double> out(field.size() / 6, 0.0);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const double* v = field.data() + 6 * k;
    const double t = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double r = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
    out[k] = kind == 1 ? t : kind == 2 ? r : std::sqrt(lengthFactor * lengthFactor * r * r + t * t);
  }
  return out;
}

namespace {
// Stress colouring: per element its value for the view's selection on the legend's scale, shown by faces
// or by grid points.
void ColourByStress(mvkFlexBody& body, FEMeshPrimitive& mesh, const FEMDisplaySettings& settings, COLORREF own,
                    bool animated) {
  std::vector<double> values;
  std::vector<bool> has;
  const velto::flex::FlexBodyData* data = body.GetData();
  if (!data || !BodyElementStresses(body, StressKeyOf(settings), values, has, animated, settings.tick)) {
    mesh.ClearColours();
    return;
  }
  double maximum = settings.GetLegendValue();
  if (!(maximum > 0.0))
    for (std::size_t e = 0; e < values.size(); ++e)
      if (has[e]) maximum = std::max(maximum, values[e]);
  if (!(maximum > 0.0)) maximum = 1.0;
  // The mean over the stressed elements of a face or of a grid point; the body's colour where none is.
  const auto colourOf = [&](const auto& elements, COLORREF& out) {
    double sum = 0.0;
    int n = 0;
    for (const int e : elements)
      if (e >= 0 && static_cast<std::size_t>(e) < has.size() && has[static_cast<std::size_t>(e)]) {
        sum += values[static_cast<std::size_t>(e)];
        ++n;
      }
    if (n == 0) {
      out = own;
      return;
    }
    ValueToColor(sum / n, maximum, &out, settings.stressFullPalette);
  };
  if (settings.stressByFaces) {
    std::vector<COLORREF> colours(mesh.GetFaces().size());
    for (std::size_t f = 0; f < colours.size(); ++f) colourOf(mesh.GetFaces()[f].elements, colours[f]);
    mesh.SetFaceColours(std::move(colours));
    return;
  }
  std::vector<COLORREF> colours(static_cast<std::size_t>(data->nodes.Count()));
  for (int i = 0; i < data->nodes.Count(); ++i) colourOf(data->nodes.NodeAt(i).elements, colours[static_cast<std::size_t>(i)]);
  mesh.SetNodeColours(std::move(colours));
}
}  // namespace

void DrawFlexBody(mvkFlexBody& body, PrimitiveList& primitives, const FEMDisplaySettings* settings) {
  velto::flex::FlexBodyData* data = body.GetData();
  if (!data || !data->loaded) {
    primitives.Clear();
    return;
  }
  // The deformation: the view's animation frame of this body, else the body's own modal state.
  std::vector<double> field;
  double scale = 1.0;
  const bool animated = settings && settings->currentFrame && settings->animatedBody == &body;
  if (animated) {
    field = *settings->currentFrame;
  } else {
    body.GetDisplacementField(field);
    if (settings) scale = settings->GetFactor(2);
  }
  const std::vector<vector3> nodes = body.NodesFromField(&field, scale);
  const std::uint32_t colour = body.GetColor();

  auto* label = primitives.GetCount() == 2 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
  auto* mesh = primitives.GetCount() == 2 ? dynamic_cast<FEMeshPrimitive*>(primitives.At(1)) : nullptr;
  if (!label || !mesh || !mesh->UpdatePoints(nodes)) {
    primitives.Clear();
    primitives.Add(std::make_unique<mvkGeomText>(5, -5, colour, 0));
    std::vector<FlexDrawFace> faces;
    std::vector<vector3> rest;
    MakeFlexDrawFaces(*data, faces, rest);
    if (BoundaryOnlyFlag())
      faces.erase(std::remove_if(faces.begin(), faces.end(), [](const FlexDrawFace& f) { return f.interior; }),
                  faces.end());
    std::vector<std::int32_t> lineFaces;
    std::vector<std::vector<vector3>> edgeVectors;
    MakeEdgeVectors(faces, rest, data->elements.size(), lineFaces, edgeVectors);
    auto made = std::make_unique<FEMeshPrimitive>(std::move(faces), nodes, colour);
    made->SetEdgeVectors(std::move(lineFaces), std::move(edgeVectors));
    mesh = made.get();
    primitives.Add(std::move(made));
    label = static_cast<mvkGeomText*>(primitives.At(0));
  }
  // A deformed body's line elements are drawn as curves whose ends turn with their grid points.
  mesh->PlaceEdges(field.empty() ? std::vector<vector3>() : data->nodes.Turns(&field), body.GetTrans().rotation);
  label->SetPosition(body.GetPosition());
  label->SetText(body.GetName());
  label->SetColor(colour);
  mesh->SetColor(colour);
  mesh->SetFullPalette(!settings || settings->GetColourMode());

  if (settings && settings->ShowsColours() && settings->ColoursStress() && (!animated || settings->stressTables)) {
    ColourByStress(body, *mesh, *settings, colour, animated);
    return;
  }
  // Deformation colouring: per grid point the magnitude of its deformation on the legend's scale.
  if (!settings || !settings->ShowsColours() || !settings->deformationMode || field.empty()) {
    mesh->ClearColours();
    return;
  }
  const double length = settings->rotationAmplitude > 0.0 ? settings->translationAmplitude / settings->rotationAmplitude : 1.0;
  const std::vector<double> magnitudes = FieldMagnitudes(field, MagnitudeKind(*settings), length);
  std::vector<double> perNode(nodes.size(), 0.0);
  for (int k = 0; k < data->nodes.IndependentCount() && static_cast<std::size_t>(k) < magnitudes.size(); ++k)
    perNode[static_cast<std::size_t>(data->nodes.Independent(k).index)] = scale * magnitudes[static_cast<std::size_t>(k)];
  for (int i = 0; i < data->nodes.Count(); ++i)
    if (data->nodes.NodeAt(i).IsDependent())
      perNode[static_cast<std::size_t>(i)] = perNode[static_cast<std::size_t>(data->nodes.NodeAt(i).master)];
  double maximum = settings->GetLegendValue();
  if (!(maximum > 0.0))
    for (double v : perNode) maximum = std::max(maximum, v);
  std::vector<COLORREF> colours(perNode.size());
  for (std::size_t i = 0; i < perNode.size(); ++i)
    ValueToColor(perNode[i], maximum > 0.0 ? maximum : 1.0, &colours[i], settings->deformationFullPalette);
  if (!settings->deformationByFaces) {
    mesh->SetNodeColours(std::move(colours));
    return;
  }
  std::vector<COLORREF> faceColours;
  faceColours.reserve(mesh->GetFaces().size());
  for (const FlexDrawFace& f : mesh->GetFaces()) {
    double sum = 0.0;
    for (int i = 0; i < f.GetNodeCount(); ++i) sum += perNode[static_cast<std::size_t>(f.GetNode(i))];
    COLORREF c;
    ValueToColor(f.GetNodeCount() > 0 ? sum / f.GetNodeCount() : 0.0, maximum > 0.0 ? maximum : 1.0, &c,
                 settings->deformationFullPalette);
    faceColours.push_back(c);
  }
  mesh->SetFaceColours(std::move(faceColours));
}

// ---- the animation

int FEMFrameIndex(int t, int n) { return velto::flex::StressFrameIndex(t, n); }

FEMAnimation::FEMAnimation(mvkFlexBody* body, FEMDisplaySettings* settings) : body_(body), settings_(settings) {
  velto::flex::FlexBodyData* data = body ? body->GetData() : nullptr;
  if (data && data->bboxDiagonal <= 0.0) data->ComputeScales();
  const double diagonal = data ? std::max(data->bboxDiagonal, 1e-8) : 1e-8;
  translationTarget_ = 0.1 * diagonal;
  if (settings_) settings_->SetAmplitudes(translationTarget_, rotationTarget_, 0.0);
}

FEMAnimation::~FEMAnimation() { Stop(); }

bool FEMAnimation::Start(std::vector<FlexModeRow>& rows) {
  rows.clear();
  rowCount_ = 0;
  if (!body_) return false;
  if (!modeShapes) {
    if (!body_->GetDisplacementField(present_)) return false;
    rows.push_back({0.0, 0});
    rowCount_ = 1;
    return true;
  }
  velto::flex::FlexBodyData* data = body_->GetData();
  const velto::flex::ModalBasis* basis = body_->GetModalBasis();
  if (!data || !basis) {
    // Outside a run: the shapes of the body's lone boundary points, made once and kept by the data.
    if (!data || !data->loaded || body_->IsRigid()) return false;
    velto::flex::LinkStructure links;
    std::vector<std::vector<int>> pointGroups(static_cast<std::size_t>(data->nodes.AsetCount()));
    velto::flex::FlexBodyData::BuildLinkStructure(pointGroups, {}, links);
    int index = -1;
    bool changed = false;
    if (!data->PrepareAtom(links, nullptr, nullptr, index, changed, false)) return false;
    basis = data->GetVariant(index);
    if (!basis) return false;
  }
  shapes_ = basis;
  for (std::size_t j = 0; j < basis->size(); ++j) {
    double omega = 0.0;
    data->GetModeFrequency(static_cast<int>(j), false, omega);
    rows.push_back({omega / (2.0 * M_PI), 0});
  }
  rowCount_ = static_cast<int>(rows.size());
  return rowCount_ > 0;
}

bool FEMAnimation::BuildFrames(int s, double e, double d, bool reset) {
  if (s < 0 || s >= rowCount_ || !(e > 0.0) || !(d > 0.0) || !body_) return false;
  velto::flex::FlexBodyData* data = body_->GetData();
  if (!data) return false;
  const std::size_t count = static_cast<std::size_t>(data->nodes.DofCount());
  std::vector<double> D(count, 0.0);
  if (modeShapes) {
    if (!shapes_ || static_cast<std::size_t>(s) >= shapes_->size()) return false;
    const DVector& shape = (*shapes_)[static_cast<std::size_t>(s)];
    for (std::size_t i = 0; i < count && i < shape.Size(); ++i) D[i] = shape[static_cast<unsigned>(i)];
  } else {
    for (std::size_t i = 0; i < count && i < present_.size(); ++i) D[i] = present_[i];
  }
  steps_ = 8;
  ticksPerCycle_ = 32;
  const double T = translationTarget_ * e, R = rotationTarget_ * e;
  timerPeriod_ = static_cast<int>(std::floor(250.0 / (frequency_ * d * steps_)));
  const double L = translationTarget_ / rotationTarget_;
  double tMax = 0.0, rMax = 0.0, cMax = 0.0;
  for (std::size_t k = 0; k + 5 < count; k += 6) {
    const double t = std::sqrt(D[k] * D[k] + D[k + 1] * D[k + 1] + D[k + 2] * D[k + 2]);
    const double r = std::sqrt(D[k + 3] * D[k + 3] + D[k + 4] * D[k + 4] + D[k + 5] * D[k + 5]);
    tMax = std::max(tMax, t);
    rMax = std::max(rMax, r);
    cMax = std::max(cMax, std::sqrt(L * L * r * r + t * t));
  }
  const double sT = tMax > 1e-8 ? T / tMax : std::numeric_limits<double>::max();
  const double sR = rMax > 1e-8 ? R / rMax : std::numeric_limits<double>::max();
  double translationAmplitude, rotationAmplitude;
  if (sT <= sR) {
    scale_ = sT;
    translationAmplitude = T;
    rotationAmplitude = scale_ * rMax;
  } else {
    scale_ = sR;
    rotationAmplitude = R;
    translationAmplitude = scale_ * tMax;
  }
  if (scale_ == std::numeric_limits<double>::max()) scale_ = 0.0;
  if (settings_) settings_->SetAmplitudes(translationAmplitude, rotationAmplitude, scale_ * cMax);
  frames_.assign(static_cast<std::size_t>(2 * steps_ + 1), std::vector<double>(count, 0.0));
  for (std::size_t i = 0; i < count; ++i) frames_[1][i] = D[i] * scale_ / steps_;
  for (int k = 2; k <= steps_; ++k)
    for (std::size_t i = 0; i < count; ++i) frames_[k][i] = frames_[k - 1][i] + frames_[1][i];
  for (int k = 1; k <= steps_; ++k)
    for (std::size_t i = 0; i < count; ++i) frames_[steps_ + k][i] = -frames_[k][i];
  // A mode's stresses swing with it: per tensor a table of the mode at the frames' amplitudes, the
  // scale's top the largest stress of the mode at full amplitude.
  if (settings_) settings_->stressTables = false;
  if (modeShapes && data->stressRequested && settings_) {
    data->LoadVariantStresses(*shapes_);
    data->PrepareStressAnimation(false, s, steps_);
    settings_->stressTables = true;
    settings_->SetStressMaximum(data->StressTableExtreme(StressKeyOf(*settings_), steps_));
  }
  if (reset) ResetTick();
  PublishFrame();
  return true;
}

const std::vector<double>* FEMAnimation::CurrentFrame() const {
  if (steps_ < 0 || frames_.size() != static_cast<std::size_t>(2 * steps_ + 1)) return nullptr;
  return &frames_[static_cast<std::size_t>(FEMFrameIndex(tick_, steps_))];
}

void FEMAnimation::PublishFrame() {
  if (!settings_) return;
  settings_->currentFrame = CurrentFrame();
  settings_->animatedBody = settings_->currentFrame ? body_ : nullptr;
  settings_->tick = tick_;
  if (body_) body_->PlaceNodeChildren(settings_->currentFrame, 1.0);
}

void FEMAnimation::Tick(bool advance) {
  PublishFrame();
  if (advance && ticksPerCycle_ > 0) tick_ = (tick_ + 1) % ticksPerCycle_;
}

void FEMAnimation::Stop() {
  if (settings_ && settings_->animatedBody == body_) {
    settings_->currentFrame = nullptr;
    settings_->animatedBody = nullptr;
    settings_->SetAmplitudes(translationTarget_, rotationTarget_, settings_->combinedAmplitude);
    settings_->stressTables = false;
  }
  if (body_) body_->PlaceNodeChildren(nullptr, 1.0);
}

// ---- the settings page

double StepFactor(double v, bool up) {
  if (!(v > 0.0)) return v;
  const double d = std::pow(10.0, std::floor(std::log10(v) + 1e-12));
  if (up) return v + d;
  double w = v - d;
  if (0.9 * d > w + 1e-12 * d) w = v - d / 10.0;
  // Decimal steps without binary residue.
  const double unit = d * 1e-9;
  return std::round(w / unit) * unit;
}

}  // namespace velto::render
