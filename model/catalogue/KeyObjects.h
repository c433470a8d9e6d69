// Default objects of key parameters: what an object gets for a key parameter it does not hold.
#pragma once

class mvkPassport;

// The default word of the flag key parameter keyCode of an object: for "visible" (26) "hide:" (23) when
// the object has no name of its own and "show:" (22) otherwise; for any other key the catalogue's default
// word for the object's (type code, subtype code), 0 when there is none. Sets *systemMark to true.
int DefaultKeyFlagWord(mvkPassport* object, int keyCode, bool* systemMark);
