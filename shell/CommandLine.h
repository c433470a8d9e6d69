// The program's command line: an option in square brackets, a project file, then after an at-sign the
// name of a command object and after a second at-sign a flag ("1": run that object and exit).
//
//   [hide] /home/u/car.vpp@comDynamics@1
//   [hide tableFormat=%.15e] /home/u/car.vpp@comDynamics@1
//
// Each part is cut by its own rule; the rules are independent of each other, so odd lines are cut
// the way the program always cut them (see the tests for the cases).
#pragma once

#include "kvcore/kvstring.h"

// The option: the text between the first "[" and the last "]"; empty without them.
kvstring GetCommandOption(const kvstring& text);
// The option is a run of words separated by blanks or commas: flags ("hide") and settings
// ("tableFormat=%.15e").
// Whether the option holds the flag (letter case does not count).
bool HasOptionFlag(const kvstring& option, const char* flag);
// The value of the setting `name` (letter case of the name does not count); false when the option has
// none.
bool GetOptionSetting(const kvstring& option, const char* name, kvstring* value);
// The file: the text without the option, leading blanks removed, cut before its first "@".
kvstring GetCommandFile(const kvstring& text);
// The object part: the text after the first "@" (a second "@" and the flag included).
kvstring GetCommandObject(const kvstring& text);
// The text after the last "." of a name (the whole name when it holds no "."), lower-cased on request.
kvstring GetFileExtension(const kvstring& name, bool lowerCase);

namespace velto {

// The command line as the program receives it: the arguments after the program name joined by single
// blanks, as they were typed. When the line holds a double quote only the text between the first two
// quotes is kept (an option outside them is dropped; an unmatched quote leaves nothing).
kvstring MakeCommandLine(int argc, const char* const* argv);
kvstring KeepQuotedPart(const kvstring& line);

// The object part split into the object's name and the flag: with an "@" the flag is the text after
// the first "@" and the name the text before the last one; otherwise the whole part is the name.
struct CommandObject {
  kvstring name;
  kvstring flag;
};
CommandObject SplitCommandObject(const kvstring& objectPart);

// The words of the option, separated by blanks or commas, in any letter case: "hide" starts the program
// without showing its frame; "english" or "russian" chooses the interface language for this run only
// (the stored setting is neither read nor changed). Other words are ignored.
//
//   [hide english] /home/u/car.vpp@comDynamics@1
enum class CommandLanguage { Settings, Russian, English };
struct CommandOptions {
  bool hide = false;
  CommandLanguage language = CommandLanguage::Settings;
};
CommandOptions ParseCommandOption(const kvstring& option);

}  // namespace velto
