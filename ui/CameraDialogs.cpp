#include "ui/CameraDialogs.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvtolerance.h"
#include "kit/Toolbar.h"
#include "kvcore/vector3.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/OwnEditors.h"
#include "render/DisplaySettings.h"
#include "model/geometry/Node.h"
#include "model/PassportInternal.h"
#include "model/ImageLeast.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "texted/ObjectChoiceDialogs.h"
#include "texted/RemarkEditor.h"
#include "ui/AssemblyPreview.h"
#include "ui/BenchWindow.h"

#include <QtGui/QImage>
#include "render/GLPictureWidget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velto::ui {
namespace {

// Controls of "CAMERABASE". The field buttons 100 to 105 make the node field, the view angle, the turns
// about X, Y, Z and the aspect the active field, the one a pick in a view fills.
constexpr int kCamFieldNode = 100;
constexpr int kCamFieldAspect = 105;
// The field buttons are check-style picture buttons of 80 x 80 pixels: the node, the cone's angle, the
// turns about X, Y and Z and the frame's aspect, each with its picture from the bitmaps.
constexpr int kCamFieldPicture = 80;
constexpr int kCamFieldBitmaps[] = {9599, 9600, 8079, 8080, 8081, 8082};
constexpr int kCamName = 200;
constexpr int kCamNode = 201;
constexpr int kCamAngle = 202;   // the view angle; 203, 204, 205 the turns about X, Y, Z
constexpr int kCamAspect = 206;
constexpr int kCamAspect43 = 207;
constexpr int kCamAspectOther = 208;
// The remark, OK, Cancel and Help buttons: 24 x 24 picture push buttons, each with its tool tip.
constexpr int kCamRemark = 96;
constexpr int kCamOk = 97;
constexpr int kCamHelp = 99;
constexpr int kCamPushPicture = 24;
// The spins of the view angle and the turns: 212 (0..180 degrees) beside 202; 213, 214, 215 (0..360,
// the position being degrees + 180) beside 203, 204, 205.
constexpr int kCamSpinOffset = 10;
// The preview area, its standard-filter and shaded-picture boxes, and the timer that waits for the
// area's OpenGL context.
constexpr int kCamPreview = 500;
constexpr int kCamPreviewFilter = 501;
constexpr int kCamPreviewShaded = 502;
constexpr UINT_PTR kCamPreviewTimer = 1;
constexpr int kCamSpinWidth = 18;
constexpr int kCamCancel = 98;
// Controls of "CAMERAALL".
constexpr int kListCameras = 100;
constexpr int kListEdit = 101;
constexpr int kListOpen = 102;
constexpr int kListDelete = 103;
constexpr int kListClose = 104;
constexpr int kListRemark = 200;

constexpr int kNodeType = 109;
constexpr int kValueType = 121;
constexpr int kCameraType = 302;
constexpr UINT kCamObjectChanged = 6036;
constexpr UINT kCamPicked = 6038;
constexpr UINT kCamKindOffered = 6039;
constexpr UINT kCamHighlight = 6048;

const saUnits& AngleUnits() {
  static const saUnits angle(1.0, 0, 0, 0, 1, 0, 0, 4);
  return angle;
}

const saUnits& NoUnits() {
  static const saUnits none(1.0, 0, 0, 0, 0, 0, 0, 0);
  return none;
}

HWND CamFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

std::string CamField(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  std::string s = buffer;
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

kvstring CamFullName(mvkPassport* o) {
  kvstring name;
  if (o) o->GetFullName(name);
  return name;
}

// The value of a value object; false when it has none now.
bool CamValue(mvkPassport* p, double& out) {
  mvkBaseVariable* v = p ? AsVariable(p) : nullptr;
  if (!v) return false;
  try {
    return v->GetCachedValue(&out);
  } catch (...) {
    return false;
  }
}

// What a field shows for a parameter: a named object's full name, an unnamed value's text.
std::string ParameterText(mvkPassport* p) {
  if (!p) return {};
  if (p->IsIndirect()) {
    mvkBaseVariable* v = AsVariable(p);
    return v ? v->GetText().str() : std::string();
  }
  return CamFullName(p).str();
}

// An angle (radians) in the current angle unit, with the unit's text.
std::string AngleText(double radians) {
  std::string s = (FormatFixedSpec(12, 5, ToCurrentUnits(AngleUnits(), radians)) + AngleUnits().GetUnitsText()).str();
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

struct CameraEdit {
  BaseCamera* cam = nullptr;
  HWND dialog = nullptr;
  // The field button that is checked (100..105): a pick in a view fills its field.
  int active = kCamFieldNode;
  // Set by OK just before the window goes; finished by OK or Cancel.
  bool confirmed = false;
  bool finished = false;
  kvstring remark;
  // The field texts shown at opening: a field left as it was keeps its parameter.
  std::string shown[6];
  // The value objects read from the fields.
  std::vector<mvkPassport*> made;
  bool changed = false;
  // The preview: the picture area's place as the dialog opened, the display drawing into it and the
  // camera it looks through; drawn once the area has its OpenGL context.
  RECT previewArea{};
  // The tool bars of the field buttons.
  std::unique_ptr<Toolbar> fieldButtons;
  std::unique_ptr<velto::render::Display3D> preview;
  std::unique_ptr<PreviewCamera> previewCamera;
  bool previewDrawn = false;
};
CameraEdit* g_camEdit = nullptr;

bool ParentIsRoot(mvkPassport* c) {
  project* p = GetCurrentProject();
  return !c->GetOwner() || (p && c->GetOwner() == static_cast<mvkPassport*>(p->GetRoot()));
}

// The whole degrees nearest to d (an exact half going down).
int CamNearestDegrees(double d) { return static_cast<int>(std::ceil(d - 0.5)); }

// A spin's lowest and highest position and the degrees its position stands for.
int CamSpinUpper(int spin) { return spin == kCamAngle + kCamSpinOffset ? 180 : 360; }
int CamSpinBase(int spin) { return spin == kCamAngle + kCamSpinOffset ? 0 : 180; }

// Beside each angle field its spin, at the degrees of the camera's value (30 for a view angle and 0 for
// a turn the camera has not).
void MakeCameraSpins(HWND dialog) {
  BaseCamera* c = g_camEdit->cam;
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  for (int field = kCamAngle; field <= kCamAngle + 3; ++field) {
    HWND edit = GetDlgItem(dialog, field);
    if (!edit) continue;
    RECT r{};
    GetWindowRect(edit, &r);
    POINT at{r.right, r.top};
    ScreenToClient(dialog, &at);
    const int spin = field + kCamSpinOffset;
    HWND updown = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, at.x + 2, at.y, kCamSpinWidth,
                                 r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(spin)), instance, nullptr);
    if (!updown) continue;
    SendMessage(updown, UDM_SETRANGE32, 0, CamSpinUpper(spin));
    UDACCEL step{1, 1};
    SendMessage(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
    const int position = field - kCamNode;
    double degrees = field == kCamAngle ? 30.0 : 0.0, value = 0.0;
    if (c->GetParameterRaw(position) && CamValue(c->GetParam(position), value)) degrees = value * 180.0 / kvPI;
    SendMessage(updown, UDM_SETPOS32, 0, CamNearestDegrees(degrees) + CamSpinBase(spin));
  }
}

bool UpdateCameraPreview(HWND dialog);

void EnableCamItem(HWND dialog, int id, bool on) {
  if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, on ? TRUE : FALSE);
}

void FocusCamItem(HWND dialog, int id) {
  if (HWND item = GetDlgItem(dialog, id)) SetFocus(item);
}

// Makes field a (100..105) the active one: its button checked and its edit (the aspect's radios) open,
// every other field closed. A field that names an object keeps its spin closed. The views are told which
// kind a pick in them should bring (a node for the node field, a value otherwise, made before the
// camera), and the object the field names is highlighted in them.
void SelectCameraField(HWND dialog, int a) {
  CameraEdit& d = *g_camEdit;
  BaseCamera* c = d.cam;
  project* p = GetCurrentProject();
  const bool editable = ParentIsRoot(c);
  d.active = a;
  mvkPassport* named = nullptr;
  for (int i = kCamFieldNode; i <= kCamFieldAspect; ++i) {
    const int edit = i + (kCamNode - kCamFieldNode);
    const int spin = edit + kCamSpinOffset;
    const bool hasSpin = i != kCamFieldNode && i != kCamFieldAspect;
    if (d.fieldButtons) d.fieldButtons->CheckButton(i, i == a ? TRUE : FALSE);
    if (i != a) {
      EnableCamItem(dialog, edit, false);
      if (hasSpin) EnableCamItem(dialog, spin, false);
      if (i == kCamFieldAspect) {
        EnableCamItem(dialog, kCamAspect43, false);
        EnableCamItem(dialog, kCamAspectOther, false);
      }
      continue;
    }
    const std::string text = CamField(dialog, edit);
    if (editable && !text.empty() && p && p->GetRoot()) named = p->GetRoot()->FindChild(kvstring(text));
    if (i == kCamFieldAspect) {
      EnableCamItem(dialog, kCamAspect43, true);
      EnableCamItem(dialog, kCamAspectOther, true);
      const bool other = IsDlgButtonChecked(dialog, kCamAspectOther) == BST_CHECKED;
      EnableCamItem(dialog, kCamAspect, other && editable);
      FocusCamItem(dialog, other ? kCamAspect : kCamAspect43);
      continue;
    }
    EnableCamItem(dialog, edit, editable);
    if (hasSpin) EnableCamItem(dialog, spin, editable && !named);
    FocusCamItem(dialog, edit);
  }
  if (!kvShell) return;
  kvShell->SendAll(kCamKindOffered, a == kCamFieldNode ? kNodeType : kValueType, c->GetNumber());
  if (named && (a == kCamFieldNode || !named->IsIndirect()))
    kvShell->SendAll(kCamHighlight, reinterpret_cast<WPARAM>(dialog), reinterpret_cast<LPARAM>(named));
}

// An object picked in a view (or a tree) goes into the active field: a node into the node field (the view
// angle is next), a value with angle units into the view angle or a turn (the next field after it); an
// object without angle units is refused at once. Then the preview follows.
void TakeCameraPick(HWND dialog, mvkPassport* object) {
  CameraEdit& d = *g_camEdit;
  if (!object || !mvkPassport::IsLiveObject(object) || !ParentIsRoot(d.cam)) return;
  const int a = d.active;
  if (a == kCamFieldNode) {
    if (velto::model::IsCompatibleType(kNodeType, object)) {
      SetDlgItemText(dialog, kCamNode, CamFullName(object).c_str());
      SelectCameraField(dialog, kCamFieldNode + 1);
    }
  } else {
    const saUnits* units = object->GetUnits();
    if (!units || !units->IsSameDimension(AngleUnits())) {
      GetInfoDesk()->Add(5500, 1, CamFullName(d.cam));
      GetInfoDesk()->Flush();
      return;
    }
    if (velto::model::IsCompatibleType(kValueType, object) && a < kCamFieldAspect) {
      SetDlgItemText(dialog, a + (kCamNode - kCamFieldNode), CamFullName(object).c_str());
      SelectCameraField(dialog, a == kCamFieldAspect - 1 ? kCamFieldNode : a + 1);
    }
  }
  UpdateCameraPreview(dialog);
}

// A spin's arrow: the position steps, past an end to the other end, and its field shows the degrees in
// the angle unit. The spin is set here (its own clamped step is refused).
bool StepCameraSpin(HWND dialog, const NMUPDOWN& step) {
  const int spin = static_cast<int>(step.hdr.idFrom);
  if (spin < kCamAngle + kCamSpinOffset || spin > kCamAngle + 3 + kCamSpinOffset) return false;
  int position = step.iPos + step.iDelta;
  if (position < 0) position = CamSpinUpper(spin);
  else if (position > CamSpinUpper(spin)) position = 0;
  SendMessage(step.hdr.hwndFrom, UDM_SETPOS32, 0, position);
  const double degrees = position - CamSpinBase(spin);
  SetDlgItemText(dialog, spin - kCamSpinOffset, AngleText(degrees * kvPI / 180.0).c_str());
  UpdateCameraPreview(dialog);
  return true;
}

// The value of a preview field: the value of the object it names, or its text read as a value of the
// units given (the object read for it removed again at once). False when there is none (the desk may
// hold why).
bool PreviewFieldValue(const std::string& text, const saUnits& units, double& out) {
  project* p = GetCurrentProject();
  if (text.empty() || !p || !p->GetRoot()) return false;
  if (mvkPassport* named = p->GetRoot()->FindChild(kvstring(text)))
    return velto::model::IsCompatibleType(kValueType, named) && CamValue(named, out);
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(g_camEdit->cam);
  mvkPassport* v = CreateObjectFromText(kValueType, g_camEdit->cam->GetNumber(), kvstring(text));
  p->SetInsertionPoint(insertion);
  if (!v) return false;
  const bool read = v->ChangeUnits(units) && CamValue(v, out);
  mvkPassport::DeleteObjectWithDependents(v, false, true);
  return read;
}

void DrawCameraPreview() {
  CameraEdit& d = *g_camEdit;
  if (!d.preview || !d.previewCamera || !d.preview->GetCanvas().IsReady()) return;
  d.preview->BuildScene(true, false);
  d.preview->ShowScene();
  d.previewDrawn = true;
}

// The preview from the fields: the camera on the node of field 201, turned by the angles of 203 to 205,
// with the view angle of 202, the area fitted to the aspect in its place. A field that cannot be read
// leaves the old picture (the desk's messages shown); false then.
bool UpdateCameraPreview(HWND dialog) {
  CameraEdit& d = *g_camEdit;
  project* p = GetCurrentProject();
  HWND area = GetDlgItem(dialog, kCamPreview);
  if (!d.preview || !area || !p || !p->GetRoot()) return false;
  // A field that cannot be read becomes the active one; the old picture stays.
  const auto fail = [dialog](int field) {
    SelectCameraField(dialog, field);
    GetInfoDesk()->Flush();
    return false;
  };
  const std::string nodeText = CamField(dialog, kCamNode);
  if (nodeText.empty()) return fail(kCamFieldNode);
  mvkPassport* named = p->GetRoot()->FindChild(kvstring(nodeText));
  auto* node = named && velto::model::IsCompatibleType(kNodeType, named) ? dynamic_cast<mvkNode*>(named) : nullptr;
  if (!node) {
    GetInfoDesk()->Add(5400, 7);
    return fail(kCamFieldNode);
  }
  double angle = 0.0, turn[3] = {};
  if (!PreviewFieldValue(CamField(dialog, kCamAngle), AngleUnits(), angle)) return fail(kCamFieldNode + 1);
  if (angle < 0.0 || angle > kvPI) {
    GetInfoDesk()->Add(5500, 61, kvstring(""));
    return fail(kCamFieldNode + 1);
  }
  for (int i = 0; i < 3; ++i)
    if (!PreviewFieldValue(CamField(dialog, kCamAngle + 1 + i), AngleUnits(), turn[i])) return fail(kCamFieldNode + 2 + i);
  double aspect = BaseCamera::kDefaultAspect;
  if (IsDlgButtonChecked(dialog, kCamAspect43) != BST_CHECKED) {
    const std::string text = CamField(dialog, kCamAspect);
    if (!PreviewFieldValue(text, NoUnits(), aspect)) return fail(kCamFieldAspect);
    if (aspect <= 0.0 || std::fabs(aspect) <= GetZERO()) {
      GetInfoDesk()->Add(5500, 62, kvstring(text), kvstring("camera"));
      return fail(kCamFieldAspect);
    }
  }
  trans view = node->GetWorldTrans();
  if (std::fabs(turn[0]) > GetGeomZERO() || std::fabs(turn[1]) > GetGeomZERO() || std::fabs(turn[2]) > GetGeomZERO())
    view.rotation = view.rotation * REPundo(turn[0], turn[1], turn[2]);

  // The area at the aspect, centred in its place; never less than 2 pixels.
  const RECT& r = d.previewArea;
  const int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left, y = r.top, width = w, height = h;
  if (aspect > 1.0) {
    height = static_cast<int>(w / aspect);
    y += (h - height) / 2;
  } else {
    width = static_cast<int>(h * aspect);
    x += (w - width) / 2;
  }
  MoveWindow(area, x, y, std::max(width, 2), std::max(height, 2), TRUE);

  auto seen = std::make_unique<PreviewCamera>(view, angle, node);
  d.preview->SetCamera(seen.get());
  d.previewCamera = std::move(seen);
  d.preview->ClearScene();
  AddPreviewImages(*d.preview, p->GetRoot()->GetImage());
  TypeFilter filter;
  if (IsDlgButtonChecked(dialog, kCamPreviewFilter) == BST_CHECKED) filter.SetViewDefaults();
  velto::render::DisplaySettings& settings = d.preview->GetSettings();
  settings.filter = filter;
  const bool shaded = IsDlgButtonChecked(dialog, kCamPreviewShaded) == BST_CHECKED;
  settings.flags = static_cast<std::int16_t>(shaded ? (settings.flags | 1) : (settings.flags & ~1));
  DrawCameraPreview();
  return true;
}

// The preview's display on the area (both boxes checked), its place remembered, the first picture.
void MakeCameraPreview(HWND dialog) {
  CameraEdit& d = *g_camEdit;
  HWND area = GetDlgItem(dialog, kCamPreview);
  if (!area) return;
  RECT r{};
  GetWindowRect(area, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(dialog, &corner);
  d.previewArea = RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
  velto::render::QtGLSurface* surface = velto::render::QtGLSurface::ForWindow(area);
  if (!surface) return;
  d.preview = std::make_unique<velto::render::Display3D>(std::unique_ptr<velto::render::GLSurface>(surface), 4);
  CheckDlgButton(dialog, kCamPreviewFilter, BST_CHECKED);
  CheckDlgButton(dialog, kCamPreviewShaded, BST_CHECKED);
  UpdateCameraPreview(dialog);
  SetTimer(dialog, kCamPreviewTimer, 50, nullptr);
}

// The template's field buttons replaced by picture buttons (check style, no tooltip).
void MakeCameraFieldButtons(HWND dialog) {
  CameraEdit& d = *g_camEdit;
  d.fieldButtons = std::make_unique<Toolbar>(dialog);
  HINSTANCE pictures = kvShell ? kvShell->GetResources() : nullptr;
  for (int i = kCamFieldNode; i <= kCamFieldAspect; ++i)
    d.fieldButtons->Create(GetDlgItem(dialog, i), TBSTATE_ENABLED, TBSTYLE_CHECK, -1, pictures,
                           kCamFieldBitmaps[i - kCamFieldNode], kCamFieldPicture, kCamFieldPicture, 0);
  // The remark, OK, Cancel and Help buttons: bitmap, cell of it and tool-tip text of each.
  const struct {
    int id, bitmap, image, tip;
  } pushes[] = {{kCamRemark, 132, 0, 197}, {kCamOk, 1416, 0, 251}, {kCamCancel, 1417, 0, 187}, {kCamHelp, 5002, 1, 248}};
  for (const auto& b : pushes)
    if (HWND placeholder = GetDlgItem(dialog, b.id))
      d.fieldButtons->Create(placeholder, TBSTATE_ENABLED, TBSTYLE_BUTTON, b.tip, pictures, b.bitmap, kCamPushPicture,
                             kCamPushPicture, b.image);
}

void InitCameraEditor(HWND dialog) {
  CameraEdit& d = *g_camEdit;
  BaseCamera* c = d.cam;
  MakeCameraFieldButtons(dialog);
  project* p = GetCurrentProject();
  kvstring name;
  if (c->GetNameIndex() >= 0) {
    name = c->GetName();
  } else if (p && p->GetRoot()) {
    p->GenerateName(name, p->GetRoot()->GetTableObject(), kCameraType);
  }
  SetDlgItemText(dialog, kCamName, name.c_str());
  if (!ParentIsRoot(c))
    if (HWND item = GetDlgItem(dialog, kCamName)) EnableWindow(item, FALSE);
  d.shown[0] = c->GetParameterRaw(0) ? CamFullName(c->GetParam(0)).str() : std::string();
  d.shown[1] = c->GetParameterRaw(1) ? ParameterText(c->GetParam(1)) : AngleText(30.0 * kvPI / 180.0);
  for (int i = 2; i <= 4; ++i)
    d.shown[i] = c->GetParameterRaw(i) ? ParameterText(c->GetParam(i)) : "0.0" + AngleUnits().GetUnitsText().str();
  for (int i = 0; i <= 4; ++i) SetDlgItemText(dialog, kCamNode + i, d.shown[i].c_str());
  const bool ownAspect = c->GetParameterRaw(5) != nullptr;
  d.shown[5] = ownAspect ? ParameterText(c->GetParam(5)) : std::string();
  SetDlgItemText(dialog, kCamAspect, d.shown[5].c_str());
  CheckDlgButton(dialog, kCamAspect43, ownAspect ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, kCamAspectOther, ownAspect ? BST_CHECKED : BST_UNCHECKED);
  if (HWND item = GetDlgItem(dialog, kCamAspect)) EnableWindow(item, ownAspect ? TRUE : FALSE);
  MakeCameraSpins(dialog);
  MakeCameraPreview(dialog);
  SelectCameraField(dialog, kCamFieldNode);
}

// A field's text read as a value object of the project, placed before the camera; null with the
// desk's message pending.
mvkPassport* ReadCameraValue(const std::string& text) {
  CameraEdit& d = *g_camEdit;
  project* p = GetCurrentProject();
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(d.cam);
  mvkPassport* v = CreateObjectFromText(kValueType, d.cam->GetNumber(), kvstring(text));
  p->SetInsertionPoint(insertion);
  if (v) d.made.push_back(v);
  else if (GetInfoDesk()->GetCount() == 0) GetInfoDesk()->Add(5400, 7);
  return v;
}

void SetCameraParameter(int position, mvkPassport* v) {
  g_camEdit->cam->SetParameterChecked(static_cast<std::int16_t>(position), v, kValueType, false);
  g_camEdit->changed = true;
}

// v takes the position unless the parameter there has the same value; false when a value cannot be had.
bool ReplaceWhenDiffers(int position, mvkPassport* v) {
  BaseCamera* c = g_camEdit->cam;
  if (!c->GetParameterRaw(position)) {
    SetCameraParameter(position, v);
    return true;
  }
  double was = 0.0, is = 0.0;
  if (!CamValue(c->GetParam(position), was) || !CamValue(v, is)) return false;
  if (std::fabs(was - is) > GetZERO()) SetCameraParameter(position, v);
  return true;
}

// A refused field: the desk's messages shown, the field made the active one for its correction.
bool CameraFail(HWND dialog, int field) {
  GetInfoDesk()->Flush();
  SelectCameraField(dialog, field - (kCamNode - kCamFieldNode));
  return false;
}

// OK: each field into its parameter, in order; a refused field leaves the dialog open.
bool ConfirmCamera(HWND dialog) {
  CameraEdit& d = *g_camEdit;
  BaseCamera* c = d.cam;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  const int limit = c->GetNumber();
  d.changed = d.changed || c->GetComment() != d.remark;
  bool renamed = false;
  if (!ReadObjectName(dialog, kCamName, c, &renamed)) return false;
  d.changed = d.changed || renamed;

  // The node: an object compatible with a node, made before the camera.
  const std::string nodeText = CamField(dialog, kCamNode);
  mvkPassport* node = nodeText.empty() ? nullptr : p->GetRoot()->FindChild(kvstring(nodeText));
  if (!node || !velto::model::IsCompatibleType(kNodeType, node) || (limit >= 0 && node->GetNumber() >= limit)) {
    desk->Add(5400, 3);
    return CameraFail(dialog, kCamNode);
  }
  if (node != c->GetParameterRaw(0)) {
    c->SetParameterChecked(0, node, kNodeType, false);
    d.changed = true;
  }

  // The view angle.
  const std::string angleText = CamField(dialog, kCamAngle);
  if (angleText.empty()) {
    desk->Add(5400, 3);
    return CameraFail(dialog, kCamAngle);
  }
  if (!(c->GetParameterRaw(1) && angleText == d.shown[1])) {
    mvkPassport* v = ReadCameraValue(angleText);
    if (!v) return CameraFail(dialog, kCamAngle);
    if (!v->ChangeUnits(AngleUnits())) {
      desk->Add(5500, 1, CamFullName(c));
      return CameraFail(dialog, kCamAngle);
    }
    if (!ReplaceWhenDiffers(1, v)) return CameraFail(dialog, kCamAngle);
  }

  // The turns: an empty field leaves its position as it is, a zero clears it.
  for (int i = 2; i <= 4; ++i) {
    const int field = kCamNode + i;
    const std::string text = CamField(dialog, field);
    if (text.empty() || text == d.shown[i]) continue;
    mvkPassport* v = ReadCameraValue(text);
    if (!v) return CameraFail(dialog, field);
    double value = 0.0;
    if (!CamValue(v, value)) return CameraFail(dialog, field);
    if (std::fabs(value) <= GetZERO()) {
      if (c->GetParameterRaw(i)) SetCameraParameter(i, nullptr);
      continue;
    }
    if (!v->ChangeUnits(AngleUnits())) {
      desk->Add(5500, 1, CamFullName(c));
      return CameraFail(dialog, field);
    }
    if (!ReplaceWhenDiffers(i, v)) return CameraFail(dialog, field);
  }

  // The frame aspect: 4/3 is the absent parameter.
  if (IsDlgButtonChecked(dialog, kCamAspect43) == BST_CHECKED) {
    if (c->GetParameterRaw(5)) SetCameraParameter(5, nullptr);
  } else {
    const std::string text = CamField(dialog, kCamAspect);
    if (!text.empty() && !(c->GetParameterRaw(5) && text == d.shown[5])) {
      mvkPassport* v = ReadCameraValue(text);
      if (!v) return CameraFail(dialog, kCamAspect);
      if (!v->ChangeUnits(NoUnits())) {
        desk->Add(5500, 7, CamFullName(c));
        return CameraFail(dialog, kCamAspect);
      }
      double value = 0.0;
      if (!CamValue(v, value)) return CameraFail(dialog, kCamAspect);
      if (value <= 0.0 || std::fabs(value) <= GetZERO()) {
        desk->Add(5500, 62, kvstring(text), CamFullName(c));
        return CameraFail(dialog, kCamAspect);
      }
      if (!ReplaceWhenDiffers(5, v)) return CameraFail(dialog, kCamAspect);
    }
  }

  if (!c->Build()) return CameraFail(dialog, kCamAngle);
  return true;
}

// OK or Cancel: the dialog is put away at once; its window goes when the editor's loop sees it ended
// (not inside the handler of one of its own buttons).
void FinishCameraEdit(HWND dialog) {
  g_camEdit->finished = true;
  EndDialog(dialog, g_camEdit->confirmed ? IDOK : IDCANCEL);
}

INT_PTR CALLBACK CameraEditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_camEdit) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitCameraEditor(dialog);
      return TRUE;
    case kCamPicked:
      if (!g_camEdit->finished) TakeCameraPick(dialog, reinterpret_cast<mvkPassport*>(lParam));
      return TRUE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/Camera1_p2.htm");
      return TRUE;
    case WM_CLOSE:
      // Closed otherwise than by its buttons: cancelled.
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return TRUE;
    case WM_COMMAND:
      // Put away: nothing more is taken.
      if (g_camEdit->finished) return TRUE;
      if (LOWORD(wParam) >= kCamFieldNode && LOWORD(wParam) <= kCamFieldAspect) {
        SelectCameraField(dialog, LOWORD(wParam));
        UpdateCameraPreview(dialog);
        return TRUE;
      }
      switch (LOWORD(wParam)) {
        case IDOK:
        case kCamOk:
          if (ConfirmCamera(dialog)) {
            g_camEdit->confirmed = true;
            FinishCameraEdit(dialog);
          }
          return TRUE;
        case IDCANCEL:
        case kCamCancel:
          g_camEdit->cam->SetComment(g_camEdit->remark);
          FinishCameraEdit(dialog);
          return TRUE;
        case kCamHelp:
          if (kvShell) kvShell->ShowHelpTopic("::/Camera1_p2.htm");
          return TRUE;
        case kCamRemark: {
          RemarkEditRequest request{g_camEdit->cam, 1};
          EditRemark(dialog, &request);
          return TRUE;
        }
        case kCamPreviewFilter:
        case kCamPreviewShaded:
          UpdateCameraPreview(dialog);
          return TRUE;
        case kCamAspect43:
          if (HWND item = GetDlgItem(dialog, kCamAspect)) EnableWindow(item, FALSE);
          return TRUE;
        case kCamAspectOther:
          if (HWND item = GetDlgItem(dialog, kCamAspect)) EnableWindow(item, TRUE);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_TIMER:
      if (wParam == kCamPreviewTimer) {
        if (!g_camEdit->previewDrawn) DrawCameraPreview();
        if (g_camEdit->previewDrawn || !g_camEdit->preview) KillTimer(dialog, kCamPreviewTimer);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The display goes with its area; the views stop offering the field's kind; the frame is active
      // again.
      KillTimer(dialog, kCamPreviewTimer);
      if (g_camEdit->fieldButtons) g_camEdit->fieldButtons->DestroyAll();
      g_camEdit->fieldButtons.reset();
      g_camEdit->preview.reset();
      g_camEdit->previewCamera.reset();
      g_camEdit->dialog = nullptr;
      if (kvShell) kvShell->SendAll(kCamKindOffered, 0, -1);
      if (HWND frame = CamFrame(); frame && IsWindowVisible(frame)) SetActiveWindow(frame);
      return FALSE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == UDN_DELTAPOS && StepCameraSpin(dialog, *reinterpret_cast<const NMUPDOWN*>(header))) {
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      if (header && header->code == TTN_NEEDTEXT && g_camEdit->fieldButtons)
        return g_camEdit->fieldButtons->GetTooltipText(const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(header)))
                   ? TRUE
                   : FALSE;
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The value objects read for the edit that nothing took.
void DropUnused(const std::vector<mvkPassport*>& made) {
  for (mvkPassport* v : made)
    if (v && mvkPassport::IsLiveObject(v) && v->IsIndirect() && v->HasUsers() == 0)
      mvkPassport::DeleteObjectWithDependents(v, false, true);
}

// ---- the camera list

enum class CamAction { None, Edit, Open };

struct CameraList {
  std::vector<camera*> cameras;
  camera* chosen = nullptr;
  CamAction action = CamAction::None;
};
CameraList* g_camList = nullptr;

std::vector<camera*> ProjectCameras() {
  std::vector<camera*> out;
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return out;
  std::list<mvkPassport*> objects;
  velto::model::ListObjects(objects, p->GetRoot(), 0, kCameraType, -1, nullptr, 0);
  for (mvkPassport* o : objects)
    if (auto* c = dynamic_cast<camera*>(o); c && !c->IsIndirect()) out.push_back(c);
  return out;
}

void FillCameraList(HWND dialog) {
  g_camList->cameras = ProjectCameras();
  SendDlgItemMessage(dialog, kListCameras, LB_RESETCONTENT, 0, 0);
  for (camera* c : g_camList->cameras)
    SendDlgItemMessage(dialog, kListCameras, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CamFullName(c).c_str()));
  SetDlgItemText(dialog, kListRemark, "");
}

camera* SelectedCamera(HWND dialog) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, kListCameras, LB_GETCURSEL, 0, 0));
  const auto& all = g_camList->cameras;
  return i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(i)] : nullptr;
}

void EnableListButtons(HWND dialog, std::initializer_list<int> ids) {
  for (int id : ids)
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, FALSE);
}

void InitCameraList(HWND dialog) {
  FillCameraList(dialog);
  manager* m = GetCurrentManager();
  if (m && m->IsJournalView()) EnableListButtons(dialog, {kListEdit, kListDelete});
  else if (mvkPassport::IsEditing()) EnableListButtons(dialog, {kListEdit, kListOpen, kListDelete});
  if (m && m->IsProjectBusy()) EnableListButtons(dialog, {kListEdit, kListDelete});
}

void DeleteSelectedCamera(HWND dialog) {
  camera* c = SelectedCamera(dialog);
  project* p = GetCurrentProject();
  if (!c || c->IsFlag4() || !p || !ParentIsRoot(c)) return;
  if (!p->IsSelfContained(c)) {
    // Other objects use it: the dependents dialog shows them and deletes them with the camera.
    SendDlgItemMessage(dialog, kListCameras, LB_RESETCONTENT, 0, 0);
    if (const auto& run = velto::model::GetModelLinks().runDeleteDependentDialog) run(c, true);
    FillCameraList(dialog);
    return;
  }
  kvstring name = CamFullName(c);
  kvstring question, caption;
  LoadResString(question, 20, &name);
  LoadResString(caption, 44);
  if (MessageBox(CamFrame(), question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (mvkPassport::DeleteObjectWithDependents(c, true, true)) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
  } else {
    GetInfoDesk()->Flush();
  }
  FillCameraList(dialog);
}

INT_PTR CALLBACK CameraListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_camList) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitCameraList(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kListCameras:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            camera* c = SelectedCamera(dialog);
            SetDlgItemText(dialog, kListRemark, c && c->HasComment() ? c->GetComment().c_str() : "");
          }
          return TRUE;
        case kListEdit:
          if (camera* c = SelectedCamera(dialog); c && !c->IsFlag4()) {
            g_camList->chosen = c;
            g_camList->action = CamAction::Edit;
            EndDialog(dialog, IDOK);
          }
          return TRUE;
        case kListOpen:
          if (camera* c = SelectedCamera(dialog)) {
            g_camList->chosen = c;
            g_camList->action = CamAction::Open;
            EndDialog(dialog, IDOK);
          }
          return TRUE;
        case kListDelete:
          DeleteSelectedCamera(dialog);
          return TRUE;
        case kListClose:
        case IDCANCEL:
          EndDialog(dialog, IDOK);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// ---- the frame-sequence dialog

constexpr int kSeqFile = 100;
constexpr int kSeqChoose = 101;
constexpr int kSeqSensor = 200;
constexpr int kSeqChooseSensor = 201;
constexpr int kSensorType = 115;

struct FrameSequenceEdit {
  BenchWindow* view = nullptr;
  camera* cam = nullptr;
};
FrameSequenceEdit* g_seqEdit = nullptr;

void ChooseSequenceFile(HWND dialog) {
  char name[1024] = {};
  GetDlgItemText(dialog, kSeqFile, name, sizeof name);
  OPENFILENAME ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = "PNG (*.png)\0*.png\0BMP (*.bmp)\0*.bmp\0JPEG (*.jpg)\0*.jpg\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrDefExt = "png";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (GetSaveFileName(&ofn) && name[0]) SetDlgItemText(dialog, kSeqFile, name);
}

// "S": a sensor picked from the project's tree, starting from the one the field names, replaces the
// field's text.
void ChooseCriterionSensor(HWND dialog) {
  mvkPassport* sensor = SelectObjectFromTree(kSensorType, kvstring(CamField(dialog, kSeqSensor)));
  if (sensor) SetDlgItemText(dialog, kSeqSensor, CamFullName(sensor).c_str());
}

// OK: the file name is required; a criterion, when given, must name a sensor. The file name is kept
// even when the sensor is refused.
bool ConfirmFrameSequence(HWND dialog) {
  camera* c = g_seqEdit->cam;
  const std::string file = CamField(dialog, kSeqFile);
  if (file.empty()) {
    MessageBeep(MB_OK);
    if (HWND item = GetDlgItem(dialog, kSeqFile)) SetFocus(item);
    return false;
  }
  c->SetSequence(false, kvstring(file), c->GetCriterion());
  const std::string sensorName = CamField(dialog, kSeqSensor);
  mvkPassport* sensor = nullptr;
  if (!sensorName.empty()) {
    project* p = GetCurrentProject();
    sensor = p && p->GetRoot() ? p->GetRoot()->FindChild(kvstring(sensorName)) : nullptr;
    if (!sensor || !velto::model::IsCompatibleType(kSensorType, sensor)) {
      MessageBeep(MB_OK);
      if (HWND item = GetDlgItem(dialog, kSeqSensor)) SetFocus(item);
      return false;
    }
  }
  c->SetSequence(true, kvstring(file), sensor);
  return true;
}

INT_PTR CALLBACK FrameSequenceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (!g_seqEdit) return FALSE;
  camera* c = g_seqEdit->cam;
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(dialog, kSeqFile, c->GetSequenceFileName().c_str());
      SetDlgItemText(dialog, kSeqSensor, c->GetCriterion() ? CamFullName(c->GetCriterion()).c_str() : "");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kSeqChoose:
          ChooseSequenceFile(dialog);
          return TRUE;
        case kSeqChooseSensor:
          ChooseCriterionSensor(dialog);
          return TRUE;
        case IDOK:
          if (ConfirmFrameSequence(dialog)) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          c->SetSequence(false, c->GetSequenceFileName(), c->GetCriterion());
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

void ToggleFrameSequence(BenchWindow& view) {
  camera* c = view.GetDisplay().GetCamera();
  if (!c || !kvShell) return;
  if (c->IsSequenceOn()) {
    c->SwitchSequenceOff();
    return;
  }
  FrameSequenceEdit edit{&view, c};
  FrameSequenceEdit* outer = g_seqEdit;
  g_seqEdit = &edit;
  DialogBoxParam(kvShell->GetResources(), "VIDEOFRAME", view.GetWindow(), FrameSequenceProc, 0);
  g_seqEdit = outer;
}

void FeedFrameSequence(BenchWindow& view) {
  camera* c = view.GetDisplay().GetCamera();
  if (!c || !c->IsSequenceOn() || !view.HasPicture()) return;
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&view.GetDisplay().GetCanvas().GetSurface());
  if (!surface || !surface->GetWidget()) return;
  c->WriteSequenceFrame([surface](const kvstring& name) {
    const QImage picture = surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(name.c_str()));
  });
}

bool EditCamera(BaseCamera* c) {
  project* p = GetCurrentProject();
  // One editor at a time.
  if (!c || !p || !p->GetRoot() || !kvShell || g_camEdit) return false;
  std::vector<mvkPassport*> before;
  for (int i = 0; i < c->GetParameterCount(); ++i) before.push_back(c->GetParameterRaw(i));
  const bool isNew = !p->Contains(c);
  if (isNew) {
    p->Add(c);
    p->GetRoot()->SetChild(c, true);
    mvkPassport::MarkAnonymous(c, false);
  }
  // The objects made meanwhile (from the fields, or in the views) go before the camera; numbers in
  // project order: only objects made before the camera may serve it.
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(c);
  p->Renumber(true);
  CameraEdit edit;
  edit.cam = c;
  edit.remark = c->GetComment();
  CameraEdit* outer = g_camEdit;
  g_camEdit = &edit;
  // The editor is modeless, so that objects can be picked in the views while it is open; the program
  // waits here until its window is gone, the editing flag telling other commands that an object is
  // being edited.
  velto::model::SetObjectEditing(true);
  HWND dialog = kvShell->RunDialogParam("CAMERABASE", CameraEditProc, 0);
  edit.dialog = dialog;
  if (dialog) ShowWindow(dialog, SW_SHOW);
  while (dialog && IsWindow(dialog) && !edit.finished && !kvShell->IsQuitPending()) {
    MSG waiting{};
    if (!PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kvShell->LocalRun(0);
  }
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  velto::model::SetObjectEditing(false);
  g_camEdit = outer;
  p->SetInsertionPoint(insertion && mvkPassport::IsLiveObject(insertion) ? insertion : nullptr);
  if (!edit.confirmed) {
    // Everything as it was: the parameters, the remark, no objects made for the fields.
    c->SetComment(edit.remark);
    if (!isNew)
      for (int i = 0; i < static_cast<int>(before.size()); ++i)
        if (c->GetParameterRaw(i) != before[static_cast<std::size_t>(i)])
          c->SetParameter(static_cast<std::int16_t>(i), before[static_cast<std::size_t>(i)], false);
    DropUnused(edit.made);
    if (!isNew) c->Build();
    return false;
  }
  // The unnamed values the camera no longer uses go with the values nothing took.
  for (int i = 0; i < static_cast<int>(before.size()); ++i)
    if (before[static_cast<std::size_t>(i)] != c->GetParameterRaw(i)) edit.made.push_back(before[static_cast<std::size_t>(i)]);
  DropUnused(edit.made);
  p->GetRoot()->RegisterWorker(c);
  if (isNew || edit.changed) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    kvShell->PostAll(kCamObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(c)));
  }
  return true;
}

LRESULT NewCamera(HWND frame) {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return 1;
  std::list<mvkPassport*> nodes;
  velto::model::ListObjects(nodes, p->GetRoot(), 0, kNodeType, -1, nullptr, 0);
  if (nodes.empty()) {
    GetInfoDesk()->Add(5400, 55, kvstring("camera"), kvstring("camera"), kvstring("node"));
    HWND focus = GetFocus();
    GetInfoDesk()->Show(focus ? focus : frame, 44, MB_OK | MB_ICONWARNING);
    return 1;
  }
  auto* c = new BaseCamera;
  if (!c->Edit()) mvkPassport::DeleteObjectWithDependents(c, false, true);
  return 1;
}

void RunCameraList() {
  if (!GetCurrentProject() || !kvShell) return;
  CameraList list;
  CameraList* outer = g_camList;
  g_camList = &list;
  DialogBoxParam(kvShell->GetResources(), "CAMERAALL", CamFrame(), CameraListProc, 0);
  g_camList = outer;
  if (!list.chosen) return;
  if (list.action == CamAction::Edit) list.chosen->Edit();
  else if (list.action == CamAction::Open) OpenCameraWindow(list.chosen);
}

HWND OpenCameraWindow(camera* c) {
  if (!c || !kvShell || !kvShell->GetClient()) return nullptr;
  BenchWindow* view = BenchWindow::OpenNew();
  if (!view) {
    kvstring caption;
    LoadResString(caption, 44);
    HWND focus = GetFocus();
    MessageBox(focus ? focus : CamFrame(), "Невозможно создать окно для камеры!"_kv.c_str(), caption.c_str(), MB_ICONERROR);
    return nullptr;
  }
  HWND w = view->GetWindow();
  c->AddWindow(w);
  view->SetCamera(c);
  // The picture at the camera's aspect, 0.6 of the client area across (or down, for an aspect up to 1).
  const double a = c->GetAspect();
  RECT area{}, outer{}, inner{};
  GetClientRect(kvShell->GetClient(), &area);
  GetWindowRect(w, &outer);
  GetClientRect(w, &inner);
  const int dx = (outer.right - outer.left) - (inner.right - inner.left);
  const int dy = (outer.bottom - outer.top) - (inner.bottom - inner.top);
  int width = 0, height = 0;
  if (a > 1.0) {
    width = static_cast<int>(area.right * 0.6);
    height = static_cast<int>(width / a);
  } else {
    height = static_cast<int>(area.bottom * 0.6);
    width = static_cast<int>(a * height);
  }
  SetWindowPos(w, nullptr, 0, 0, width + dx, height + dy, SWP_NOMOVE | SWP_NOZORDER);
  view->Rebuild(false);
  view->Redraw();
  return w;
}

HWND CameraEditorWindow() { return g_camEdit && !g_camEdit->finished ? g_camEdit->dialog : nullptr; }

void InstallCameraEditor() { BaseCamera::Editor() = &EditCamera; }

}  // namespace velto::ui
