// Renaming objects in object trees, and the other changes an edited item label makes: a reference
// object made to stand for another object ("name=target"), or a new name for an object. A new name
// reaches every place that names the object: lists, links and parameters are written from the name
// table, and the defining texts of formulas that name it are rewritten.
#pragma once

#include "kvcore/kvstring.h"

class mvkPassport;

namespace velto::objman {

// Whether the label of an object's item may be edited in place: a project is open and not busy, the
// model can be changed, and the object is a reference of the root assembly, or a complete, non-system
// member of the root assembly that is not the root itself nor a flag. `relationView` is set while the
// tree shows dependent or attached objects, where labels are never edited.
bool IsTreeLabelEditable(mvkPassport* object, bool relationView);

// The outcome of an edited label.
struct LabelEditOutcome {
  enum Kind {
    kUnchanged,  // nothing was changed (editing cancelled, or an object the text cannot change)
    kApplied,    // the model was changed; `label` is the item's new label
    kRefused,    // refused with a desk message: the label editor opens again with the typed text
  };
  Kind kind = kUnchanged;
  kvstring label;
  // The object the item stands for afterwards: a value typed in place of another is a new object.
  mvkPassport* object = nullptr;
};

// Applies the text typed over the label of `object`'s item; `parent` is the object of the item's parent
// (null at the top). A value written in place inside the parent's parameters (an unnamed number) is
// replaced by the typed value, which must keep the parent buildable. On success the project is marked
// modified and every window is told that the object changed (6036).
LabelEditOutcome ApplyObjectLabel(mvkPassport* object, const kvstring& text, mvkPassport* parent = nullptr);

// Gives `object` the name `newName` and rewrites the defining texts that name it. False, with the desk
// message pending, when the name is refused (not an identifier, taken, reserved) or the object does not
// verify under it; the object then keeps its old name and no text is changed.
bool RenameObject(mvkPassport* object, const kvstring& newName);

// `text` with every reference to the object called `oldName` replaced by `newName`. `ownerPath` is the
// dotted full name of the object's owner ("" for a member of the root assembly): references are then
// "ownerPath.oldName". Quoted texts, unit texts in square brackets, argument names ("#x"), members of
// other objects and keywords given a value ("mass = ...") are left alone.
kvstring ReplaceNameInText(const kvstring& text, const kvstring& ownerPath, const kvstring& oldName,
                           const kvstring& newName);

}  // namespace velto::objman
