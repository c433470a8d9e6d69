// The text writer: the current project in the object text form.
//
// Objects are written in project order. For every object handled the writer keeps the text by which
// later values refer to it: the full dotted name of a declared object, the own text of a value or an
// expression, the whole value text of an unnamed object (which then appears inline where it is used).
#include "files/TextForm.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"

#include <map>
#include <string>

using velto::model::detail::Items;

namespace {

int g_lineWidth = 120;

kvstring FullName(mvkPassport* obj) {
  kvstring n;
  obj->GetFullName(n);
  return n;
}

// The word that spells a flag's option. An option without a word of its own (0, or a value from a
// damaged file) is spelt by a word the word table does not hold, which the reader reads as 0: the text
// always reads back.
kvstring FlagWord(mvkObjectStruct* cat, int option) {
  const kvstring word = cat->GetWord(option);
  return word.IsEmpty() ? kvstring("none:") : word;
}

kvstring Tabs(int n) { return kvstring(std::string(n > 0 ? static_cast<std::size_t>(n) : 0, '\t')); }

// Owners between obj and the root assembly, outermost first.
std::vector<mvkPassport*> OwnersBelowRoot(mvkPassport* obj, mvkPassport* root) {
  std::vector<mvkPassport*> chain;
  for (mvkPassport* o = obj->GetOwner(); o && o != root; o = o->GetOwner()) chain.insert(chain.begin(), o);
  return chain;
}

// The definition text without the characters between double quotes (the quotes dropped too).
kvstring StripQuoted(const kvstring& text) {
  std::string out;
  bool inside = false;
  for (char c : text.str()) {
    if (c == '"') {
      inside = !inside;
      continue;
    }
    if (!inside) out += c;
  }
  return kvstring(out);
}

kvstring TrimRight(const kvstring& text) {
  std::string s = text.str();
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return kvstring(s);
}

class Writer {
 public:
  explicit Writer(project* prj) : prj_(prj), root_(prj->GetRoot()), cat_(GetObjectStruct()) {}

  std::string Run();

 private:
  // The first text recorded for an object stays.
  void Record(mvkPassport* obj, const kvstring& text) { texts_.emplace(obj, text); }
  const kvstring* Recorded(mvkPassport* obj) const {
    auto it = texts_.find(obj);
    return it == texts_.end() ? nullptr : &it->second;
  }
  void ReportMissing(mvkPassport* obj, mvkPassport* param);
  void Declare(mvkPassport* obj);
  kvstring ValueText(mvkPassport* obj);

  project* prj_;
  assembly* root_;
  mvkObjectStruct* cat_;
  std::map<mvkPassport*, kvstring> texts_;
  std::string out_;
  kvstring sep_;
};

void Writer::ReportMissing(mvkPassport* obj, mvkPassport* param) {
  if (param && param->GetType(false) == 306) return;
  kvstring name = FullName(obj);
  GetInfoDesk()->Add(5300, 6, name);
  GetInfoDesk()->Flush();
}

kvstring Writer::ValueText(mvkPassport* obj) {
  const int t = obj->GetType(false);
  const int sub = obj->GetSubtype();
  int n = obj->GetParameterCount();
  int s = cat_->GetParamCount(t, sub);
  kvstring vt;
  bool closes = true;
  if (t == 3) {
    s = n;
    vt = "list( ";
  } else if ((t == 121 && (sub == 184 || sub == 318)) || (t == 122 && sub == 263)) {
    vt = cat_->GetSubtypeKeyword(t, sub) + "( ";
  } else if (t == 122 && sub == 2) {
    auto* str = dynamic_cast<mvkString*>(obj);
    vt = kvstring("\"") + (str ? str->GetString() : kvstring()) + "\"";
    n = s = 0;
    closes = false;
  } else if (t == 136 && sub == 8) {
    auto* f = dynamic_cast<mvkFLAG*>(obj);
    Record(obj, FlagWord(cat_, f ? f->GetValue() : 0));
    n = s = 0;
    closes = false;
  } else if (t == 136) {
    mvkPassport* p0 = n > 0 ? obj->GetParameterRaw(0) : nullptr;
    if (p0 && (p0->IsIndirect() || p0->GetNameIndex() == -1)) {
      auto* f = dynamic_cast<mvkFLAG*>(p0);
      vt = FlagWord(cat_, f ? f->GetValue() : 0);
    } else if (p0) {
      vt = FullName(p0);
    }
    n = s = 0;
    closes = false;
  } else if (!(t == 139 && sub == 2) && sub != 4 && sub != 9 && t != 121 && t != 122) {
    vt = cat_->GetSubtypeKeyword(t, sub) + "( ";
  }
  if ((t == 139 && sub == 2) || sub == 4 || sub == 9 || (t == 121 && sub != 184 && sub != 318) ||
      (t == 122 && sub != 263))
    closes = false;
  if (cat_->GetDisplayFlag(t, sub)) n = s = 0;
  if (s > n) s = n;

  int counter = 0;
  for (int i = 0; i < s; ++i) {
    mvkPassport* p = obj->GetParameterUnchecked(static_cast<std::int16_t>(i));
    const kvstring* text = p ? Recorded(p) : nullptr;
    if (!text) {
      ReportMissing(obj, p);
      continue;
    }
    if (counter == 0)
      vt += *text;
    else
      AppendListItem(vt, *text, g_lineWidth);
    ++counter;
  }
  auto appendKey = [&](const kvstring& keyPart) {
    if (counter == 0)
      vt += keyPart;
    else
      AppendListItem(vt, keyPart, g_lineWidth);
    ++counter;
  };
  for (int i = s; i < n; ++i) {
    mvkPassport* p = obj->GetParameterUnchecked(static_cast<std::int16_t>(i));
    if (!p || (p->IsAnonymousSystem() && p->GetType(false) != 306)) continue;
    const kvstring* text = Recorded(p);
    if (!text) {
      ReportMissing(obj, p);
      continue;
    }
    appendKey(cat_->GetKeyParamKeyword(cat_->GetKeyParamAt(t, sub, i)) + " = ");
    vt += *text;
  }
  if (obj->HasReferrers()) {
    for (mvkPassport* link : Items(obj->GetReferrers())) {
      mvkPassport* target = link->GetSemantic(false);
      if (!target) continue;
      kvstring value;
      if (target->IsIndirect()) {
        const kvstring* text = Recorded(target);
        if (!text) {
          ReportMissing(obj, target);
          continue;
        }
        value = *text;
      } else {
        value = FullName(target);
      }
      appendKey(kvstring("#") + link->GetName() + " = ");
      vt += value;
    }
  }
  if (closes) vt += " )";
  return vt;
}

void Writer::Declare(mvkPassport* obj) {
  const int t = obj->GetType(false);
  const int sub = obj->GetSubtype();
  const kvstring vt = ValueText(obj);
  if (obj->GetNameIndex() == -1 && obj->IsKindOf(1)) {
    mvkImage* image = obj->GetImage();
    if (!image || !image->IsHidden()) mvkPassport::AssignNewName(obj, false, false);
  }
  if (obj->GetNameIndex() == -1) {
    Record(obj, vt);
    sep_ = "\n";
    return;
  }
  const std::vector<mvkPassport*> owners = OwnersBelowRoot(obj, root_);
  const int d = static_cast<int>(owners.size());
  std::string text = sep_.str();
  for (int k = 1; k <= d; ++k) {
    mvkPassport* o = owners[static_cast<std::size_t>(k - 1)];
    text += (Tabs(k - 1) + cat_->GetKeyword(o->GetType(false)) + " " + o->GetName() + " ={ \n").str();
  }
  text += Tabs(d).str();
  const kvstring keyword = cat_->GetKeyword(t);
  if (cat_->GetDisplayFlag(t, sub)) {
    kvstring def;
    if (auto* v = dynamic_cast<mvkBaseVariable*>(obj)) def = v->GetText();
    def = StripQuoted(def);
    if (obj->HasComment()) {
      const std::string& d2 = def.str();
      const std::size_t eq = d2.find('=');
      const kvstring namePart = TrimRight(kvstring(d2.substr(0, eq)));
      const kvstring valuePart(eq == std::string::npos ? std::string() : d2.substr(eq + 1));
      text += (keyword + " " + namePart + " \"" + obj->GetComment() + "\"=" + valuePart + ";").str();
    } else {
      text += (keyword + " " + def + ";").str();
    }
  } else if (obj->HasComment()) {
    text += (keyword + " " + obj->GetName() + " \"" + obj->GetComment() + "\"=" + vt + ";").str();
  } else {
    text += (keyword + " " + obj->GetName() + "=" + vt + ";").str();
  }
  for (int j = 0; j < d; ++j) text += (sep_ + Tabs(d - 1 - j) + "};").str();
  out_ += text;
  Record(obj, FullName(obj));
  WriteLinks(out_, obj, cat_);
  sep_ = "\n";
}

std::string Writer::Run() {
  if (!root_) return {};
  prj_->Renumber(false);

  if (!root_->GetRemark().IsEmpty()) {
    kvstring title;
    LoadResString(title, 197);
    out_ += "\n/\\" + std::string(83, '/') + "\n/\\   " + title.str() + "\nset remark=\n\"" + root_->GetRemark().str() +
            "\";\n";
  }
  // The project's list is walked in place: writing changes neither the list nor its order.
  for (ListNode* node = prj_->GetHeadNode(); node; node = node->next) {
    auto* obj = static_cast<mvkPassport*>(node->item);
    if (!mvkPassport::IsLiveObject(obj)) continue;
    if (obj->IsIndirect() && (obj->IsFlag4() || obj->TestPassportFlag1())) continue;
    if (obj->IsFlag4()) {
      bool used = false;
      for (mvkPassport* u : Items(obj->AllUsers())) used = used || u->GetNumber() >= 0;
      if (used) Record(obj, FullName(obj));
      continue;
    }
    if (obj->GetNumber() < 0) {
      WriteLinks(out_, obj, cat_);
      bool used = false;
      for (mvkPassport* u : Items(obj->AllUsers())) used = used || u->GetNumber() >= 0;
      if (used) Record(obj, FullName(obj));
      continue;
    }
    if (obj->IsIndirect() && obj->HasUsers() == 0 && !obj->IsKindOf(1)) continue;
    const int t = obj->GetType(false);
    if (t == 7 || t == 9) {
      if (auto* v = dynamic_cast<mvkBaseVariable*>(obj)) Record(obj, v->GetText());
      continue;
    }
    if (t == 20) {
      if (auto* c = dynamic_cast<mvkComment*>(obj)) {
        const std::string& t2 = c->GetText().str();
        // A comment that did not begin a line is kept off column 1, where reading would give it a line
        // break of its own.
        if (!out_.empty() && out_.back() == '\n' && (t2.empty() || t2[0] != '\n')) out_ += ' ';
        out_ += t2;
      }
      sep_ = "\n";
      continue;
    }
    Declare(obj);
  }
  std::vector<kvstring> lines;
  prj_->WriteSettings(lines);
  for (const kvstring& line : lines) out_ += "\n" + line.str() + ";";
  return out_;
}

}  // namespace

int GetLineWidth() { return g_lineWidth; }
void SetLineWidth(int width) { g_lineWidth = width > 0 ? width : 120; }

int NearestNumberedOwner(mvkPassport* obj) {
  if (!obj) return -1;
  for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
    if (o->GetNumber() >= 0) return o->GetNumber();
  return -1;
}

void AppendListItem(kvstring& line, const kvstring& item, int width) {
  const std::string& l = line.str();
  if (static_cast<int>(l.size() + item.Length()) + 2 < width) {
    line += ", ";
  } else {
    const std::size_t nl = l.rfind('\n');
    if (nl != std::string::npos && static_cast<int>(l.size() - nl - 1 + item.Length()) < width)
      line += ", ";
    else
      line += ",\n\t";
  }
  line += item;
}

void WriteLinks(std::string& out, mvkPassport* obj, mvkObjectStruct* cat) {
  if (!obj || !cat) return;
  if (obj->IsFlag4() && !obj->TestFlag2()) return;
  const int t = obj->GetType(false);
  if (t == 102) return;
  project* prj = GetCurrentProject();
  const int own = obj->GetNumber() >= 0 ? obj->GetNumber() : NearestNumberedOwner(obj);
  mvkPassport* host = obj->GetContainer();
  if (cat->HasAcceptedTypes(t) && !(t == 139 && host && host->GetType(false) != 102)) {
    if (prj && obj == prj->GetGround()) out += "\nset ground = " + FullName(obj).str() + ";";
    if (obj->GetNumber() >= 0) {
      kvstring items;
      for (mvkPassport* l : Items(obj->GetLinked())) {
        if (l->IsIndirect() || (l->IsFlag4() && !l->TestFlag2())) continue;
        // An object list's own elements are made again by its build: they are not linked by name.
        if (t == 139 && l->GetOwner() == obj) continue;
        const int ln = l->GetNumber() >= 0 ? l->GetNumber() : NearestNumberedOwner(l);
        if (ln > obj->GetNumber()) continue;
        if (items.IsEmpty())
          items = FullName(l);
        else
          AppendListItem(items, FullName(l), g_lineWidth);
      }
      if (!items.IsEmpty())
        out += "\n" + (cat->GetKeyword(t) + " " + obj->GetName() + " < ( " + items + " );").str();
    }
    return;
  }
  if (host && host->GetNumber() >= 0 && host->GetNumber() <= own &&
      cat->AcceptsType(host->GetType(false), t, obj))
    out += "\n" + (cat->GetKeyword(host->GetType(false)) + " " + host->GetName() + " < ( " + FullName(obj) + " );").str();
}

std::string WriteProjectTextToString(project* prj) {
  project* current = GetCurrentProject();
  if (!prj) prj = current;
  if (!prj) return {};
  // Full names are taken from the current project's root.
  if (prj != current) SetCurrentProject(prj);
  Writer w(prj);
  std::string text = w.Run();
  if (prj != current) SetCurrentProject(current);
  return text;
}

bool WriteProjectText(std::FILE* out) {
  const std::string text = WriteProjectTextToString();
  if (!out) return false;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
  return std::ferror(out) == 0;
}
