#include "kit/TypeIcons.h"

#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"

#include <vector>

namespace {

// Fixed pictures at the head of the lists; the last of them is the base of the type codes.
constexpr int kFallbackIcon = 101;
constexpr int kFixedIcons[] = {kFallbackIcon, 128, 127, 129, 130, 135};
constexpr int kScalarPicture = 1;
constexpr int kGroundPicture = 3;
constexpr int kCode15Picture = 5;
constexpr int kParameterIcon = 6007;
constexpr int kTypeIconBase = 7000;

// Mark icons.
constexpr int kOffMark = 125;
constexpr int kFlagMark = 126;
constexpr int kModifiedMark = 133;
constexpr int kHiddenMark = 181;
constexpr int kCommentMark = 132;
constexpr int kReachedMark = 6048;
constexpr int kSystemReferentMark = 5005;
constexpr int kRootReferentMark = 107;
constexpr int kRootMemberSetMark = 122;
constexpr int kSetReferentMark = 124;
constexpr int kOpenReferentMark = 123;

// Flag options, the flag kind and the key parameters of the switch and the flag.
constexpr int kOffOption = 17;
constexpr int kFlagOption = 70;
constexpr int kFlagType = 136;
constexpr int kSwitchKey = 7;
constexpr int kFlagKey = 45;
constexpr int kScalarCode = 121;
constexpr int kBodyCode = 112;
constexpr int kAssemblyCode = 102;

struct parameterIcon {
  int type = 0;
  int image = 0;
  int key = 0;
};

HIMAGELIST g_small = nullptr;
HIMAGELIST g_large = nullptr;
int g_users = 0;
int g_typeIconBase = 5;
std::vector<parameterIcon> g_referentVariants;
std::vector<parameterIcon> g_stateVariants;

HINSTANCE IconLibrary() { return kvShell ? kvShell->GetResources() : nullptr; }

// Appends icon `id` (the fallback picture when it does not load); the index it took.
int AppendIcon(HIMAGELIST list, int id) {
  HICON icon = LoadIcon(IconLibrary(), MAKEINTRESOURCE(id));
  int index = icon ? ImageList_AddIcon(list, icon) : -1;
  if (icon) DestroyIcon(icon);
  if (index < 0 && ImageList_GetImageCount(list) > 0) {
    HICON fallback = ImageList_GetIcon(list, 0, ILD_NORMAL);
    index = ImageList_AddIcon(list, fallback);
    DestroyIcon(fallback);
  }
  return index;
}

void BuildList(HIMAGELIST& list, int size) {
  if (list) return;
  list = ImageList_Create(size, size, ILC_COLOR16 | ILC_MASK, 0, 1);
  ImageList_SetBkColor(list, CLR_NONE);
  int last = 0;
  for (int id : kFixedIcons) last = AppendIcon(list, id);
  g_typeIconBase = last < 0 ? 5 : last;
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int code = 101; code <= 399; ++code) {
    if (code == 140) continue;
    if (code == 101 || (catalogue && catalogue->HasIcon(code))) AppendIcon(list, TypeIconResource(code));
  }
}

// Lays mark icon `id` over (or under) picture `index` of the list and appends the result; its index.
int LayMark(HIMAGELIST list, int id, int index, bool under) {
  int size = 0;
  ImageList_GetIconSize(list, &size, nullptr);
  HIMAGELIST mark = ImageList_Create(size, size, ILC_COLOR16 | ILC_MASK, 0, 1);
  ImageList_SetBkColor(mark, CLR_NONE);
  if (HICON icon = LoadIcon(IconLibrary(), MAKEINTRESOURCE(id))) {
    ImageList_AddIcon(mark, icon);
    DestroyIcon(icon);
  }
  HIMAGELIST merged = under ? ImageList_Merge(mark, 0, list, index, 0, 0) : ImageList_Merge(list, index, mark, 0, 0, 0);
  if (!merged) merged = ImageList_Merge(list, index, list, index, 0, 0);  // a mark that does not load
  HICON result = merged ? ImageList_GetIcon(merged, 0, ILD_NORMAL) : nullptr;
  const int added = result ? ImageList_AddIcon(list, result) : -1;
  if (result) DestroyIcon(result);
  if (merged) ImageList_Destroy(merged);
  ImageList_Destroy(mark);
  return added;
}

// One step in both lists, the large first; the index in the small one.
int LayMarkInBoth(int id, int index, bool under) {
  LayMark(g_large, id, index, under);
  return LayMark(g_small, id, index, under);
}

int FindVariant(const std::vector<parameterIcon>& cache, int type, int key) {
  for (const auto& v : cache)
    if (v.type == type && v.key == key) return v.image;
  return -1;
}

mvkObjectStruct* Catalogue() { return GetObjectStruct(); }

mvkPassport* RootAssembly() {
  project* prj = GetCurrentProject();
  return prj ? static_cast<mvkPassport*>(prj->GetRoot()) : nullptr;
}

bool IsRootMemberReference(mvkPassport* object) {
  mvkPassport* owner = object->GetOwner();
  return object->HasReferent() && owner && owner->GetOwner() && owner->GetOwner() == RootAssembly();
}

int ReferentMarkIcon(mvkPassport* object) {
  if (object->IsFlag4()) return kSystemReferentMark;
  if (!object->HasReferent()) return -1;
  if (object->GetOwner() && object->GetOwner() == RootAssembly()) return kRootReferentMark;
  const bool set = object->GetSemantic(false) != nullptr;
  if (IsRootMemberReference(object)) return set ? kRootMemberSetMark : kRootReferentMark;
  return set ? kSetReferentMark : kOpenReferentMark;
}

// The option of the flag at the object's key parameter, -1 when there is none.
int KeyFlagOption(mvkPassport* object, int key) {
  mvkObjectStruct* catalogue = Catalogue();
  if (!catalogue) return -1;
  const int position = catalogue->FindKeyParamPos(object->GetType(false), object->GetSubtype(), key);
  if (position < 0 || position >= object->GetParameterCount()) return -1;
  mvkPassport* flag = object->GetParam(position);
  if (flag) flag = flag->Dereference();
  if (!flag || flag->GetType(false) != kFlagType) return -1;
  return static_cast<mvkFLAG*>(flag)->GetValue();
}

bool IsModified(mvkPassport* object, int code) {
  manager* m = GetCurrentManager();
  return code == kAssemblyCode && m && object == RootAssembly() && m->IsModified();
}

// The variant of `key` for the type (cached, else composed from `from` with `mark`); its index.
int Variant(int code, int key, int from, int mark, bool under) {
  const int cached = FindVariant(g_stateVariants, code, key);
  if (cached >= 0) return cached;
  const int made = LayMarkInBoth(mark, from, under);
  g_stateVariants.push_back({code, made, key});
  return made;
}

}  // namespace

int TypeIconResource(int code) { return code == 101 ? kParameterIcon : kTypeIconBase + code; }

void BuildTypeIcons() {
  BuildList(g_small, 16);
  BuildList(g_large, 32);
}

HIMAGELIST AcquireTypeIcons() {
  ++g_users;
  if (!g_small || !g_large) BuildTypeIcons();
  return g_small;
}

HIMAGELIST AcquireLargeTypeIcons() {
  AcquireTypeIcons();
  return g_large;
}

void ReleaseTypeIcons() {
  if (g_users > 0) --g_users;
  if (g_users > 0) return;
  if (g_small) ImageList_Destroy(g_small);
  if (g_large) ImageList_Destroy(g_large);
  g_small = g_large = nullptr;
  g_referentVariants.clear();
  g_stateVariants.clear();
}

int GetTypeIconUsers() { return g_users; }

int TypeIconIndex(int code) { return code <= 140 ? g_typeIconBase + code - 100 : g_typeIconBase + code - 261; }

int GetObjectIconIndex(mvkPassport* object) {
  if (!object || !g_small || !g_large) return -1;
  mvkPassport* target = object->Dereference();
  if (!target) target = object;
  const int code = target->GetType(false);
  const bool reached = target != object;
  const int base = TypeIconIndex(code);
  if (target->HasReferent()) {
    const int mark = ReferentMarkIcon(target);
    const int cached = FindVariant(g_referentVariants, code, mark);
    if (cached >= 0) return cached;
    if (mark != -1) {
      const int made = LayMarkInBoth(mark, base, true);
      g_referentVariants.push_back({code, made, mark});
      return made;
    }
  }
  if (code < 101 || code > 399) {
    mvkObjectStruct* catalogue = Catalogue();
    int picture = -1;
    if (catalogue && catalogue->IsCompatible(kScalarCode, code, target)) picture = kScalarPicture;
    else if (code == 15) picture = kCode15Picture;
    if (!reached || picture < 0) return picture;
    return Variant(code, picture + 200, picture, kReachedMark, false);
  }
  const bool comment = target->HasComment();
  const bool modified = IsModified(target, code);
  project* prj = GetCurrentProject();
  const bool ground = code == kBodyCode && prj && prj->GetGround() == target;
  const bool hidden = target->IsKindOf(1) && static_cast<mvkImage*>(target)->IsHidden();
  const bool flag = KeyFlagOption(target, kFlagKey) == kFlagOption;
  const bool off = KeyFlagOption(target, kSwitchKey) == kOffOption;
  const int primary = off && !flag ? 1 : flag && !off ? 2 : off && flag ? 3 : modified ? 4 : ground ? 5 : 0;
  if (primary == 0 && !hidden && !comment && !reached) return base;
  const int key = primary + (hidden ? 10 : 0) + (comment ? 100 : 0) + (reached ? 200 : 0);
  if (const int cached = FindVariant(g_stateVariants, code, key); cached >= 0) return cached;
  int image = base;
  int sum = 0;
  if (primary == 0) {
    // The marks alone, each variant built on the one below it.
    if (hidden) image = Variant(code, sum += 10, image, kHiddenMark, false);
    if (comment) image = Variant(code, sum += 100, image, kCommentMark, false);
    if (reached) image = Variant(code, sum += 200, image, kReachedMark, false);
    return image;
  }
  switch (primary) {
    case 1: image = LayMarkInBoth(kOffMark, base, false); break;
    case 2: image = LayMarkInBoth(kFlagMark, base, true); break;
    case 3: image = LayMarkInBoth(kOffMark, LayMarkInBoth(kFlagMark, base, true), false); break;
    case 4: image = LayMarkInBoth(kModifiedMark, base, false); break;
    default: image = kGroundPicture; break;
  }
  sum = primary;
  if (primary != 5) g_stateVariants.push_back({code, image, sum});
  auto step = [&](int add, int mark) {
    sum += add;
    image = LayMarkInBoth(mark, image, false);
    g_stateVariants.push_back({code, image, sum});
  };
  if (hidden) step(10, kHiddenMark);
  if (comment) step(100, kCommentMark);
  if (reached) step(200, kReachedMark);
  return image;
}
