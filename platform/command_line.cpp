// The options' reader and the usage made from a table.
#include "platform/command_line.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/forms.h"
#include "platform/script.h"
#include "platform/version.h"

namespace {

// Where a row's text starts in the usage: after "  --record FILE  ".
constexpr size_t HelpColumn = 17;

// Matches the whole word exactly, so "--img=DIR" does not find a row named "--img". The first of
// two rows with one name wins. The pointer leads into the caller's table and lasts only as long as
// that does.
const TOption* Find(std::span<const TOption> Table, std::string_view Name) {
  for (const TOption& row : Table) {
    if (row.Name == Name) return &row;
  }
  return nullptr;
}

}  // namespace

TOptionsRead ReadOptions(const std::vector<std::string>& Args, std::span<const TOption> Table,
                         std::string& Error) {
  for (size_t i = 0; i < Args.size(); i++) {
    const std::string& arg = Args[i];
    // Tested before the table, so a row with one of these names would never be reached. Rows read
    // earlier have already taken their values by the time this returns.
    if (arg == "--help" || arg == "-h") return TOptionsRead::Help;
    if (arg == "--version") return TOptionsRead::Version;
    const TOption* row = Find(Table, arg);
    if (!row) {
      Error = "unknown option: " + QuoteWord(arg);
      return TOptionsRead::Refused;
    }
    std::string_view value;
    if (!row->Value.empty()) {
      // The next word is the value whatever it looks like: in "--img --help" the second word goes
      // to --img and no help is shown.
      if (i + 1 >= Args.size() || Args[i + 1].empty()) {
        Error = arg + " wants " + std::string(row->Wants);
        return TOptionsRead::Refused;
      }
      value = Args[++i];
    }
    // The view points into Args, so a row that keeps its value has to copy it. An empty result
    // also clears Error for the next round.
    Error = row->Take(value);
    if (!Error.empty()) return TOptionsRead::Refused;
  }
  return TOptionsRead::Run;
}

std::string OptionsUsage(std::string_view Name, std::span<const TOption> Table) {
  std::string text = "usage: ";
  text += Name;
  // The options' line, broken before an option that would take it past 80 columns; the lines
  // after the first start under the first option.
  const size_t indent = text.size() + 1;
  size_t lineStart = 0;
  for (const TOption& row : Table) {
    if (row.Help.empty()) continue;  // another spelling of an option, read but not shown
    std::string item = "[";
    item += row.Name;
    if (!row.Value.empty()) {
      item += ' ';
      item += row.Value;
    }
    item += ']';
    // The second condition keeps a line from being broken before its first option, however long
    // that is. With the name "dotmorph" the text is 15 characters and indent is 16, so 15 > 16
    // fails until one option is on the line.
    if (text.size() - lineStart + 1 + item.size() > 80 && text.size() - lineStart > indent) {
      text += '\n';
      lineStart = text.size();
      // One space short of indent, because the space put before every item supplies the last.
      text.append(indent - 1, ' ');
    }
    text += ' ';
    text += item;
  }
  text += "\n       ";
  text += Name;
  text += " --help | --version";
  for (const TOption& row : Table) {
    if (row.Help.empty()) continue;
    // The value by its first form: "--fps N" for "N|display".
    std::string head = "  ";
    head += row.Name;
    if (!row.Value.empty()) {
      head += ' ';
      head += row.Value.substr(0, row.Value.find('|'));
    }
    // At least two spaces part the head from its text, which is the gap UsageForBox looks for. "
    // --img DIR" has 11 characters and is filled to 17; a head above 15 pushes its own first line
    // right, while further lines still start at column 17.
    head.resize(std::max(head.size() + 2, HelpColumn), ' ');
    text += '\n';
    text += head;
    for (const char c : row.Help) {
      text += c;
      if (c == '\n') text.append(HelpColumn, ' ');
    }
  }
  return text;
}

// An empty value stays empty instead of becoming the root folder. The result is "" in every case,
// so a row's Take can return it directly.
std::string TakeFolder(std::string_view Value, std::string& Folder) {
  Folder = Value;
  if (!Folder.empty() && !std::strchr(backend::sys::PathDelimiters(), Folder.back())) {
    Folder += backend::sys::PathDelimiters()[0];
  }
  return "";
}

int ReadArguments(int Argc, char** Argv, std::span<const TOption> Table, std::string_view Note) {
  if (Argc > 0 && Argv && Argv[0]) backend::sys::SetArgv0(Argv[0]);
  const std::string name = Application.Title();
  std::string error;
  switch (ReadOptions(backend::sys::Arguments(Argc, Argv), Table, error)) {
    case TOptionsRead::Run:
      return -1;
    case TOptionsRead::Help:
      backend::sys::StartupMessage(OptionsUsage(name, Table) + '\n' + std::string(Note), false);
      return 0;
    case TOptionsRead::Version:
      backend::sys::StartupMessage(VersionLine, false);
      return 0;
    case TOptionsRead::Refused:
      break;
  }
  return RefuseWithUsage(error, Table, Note);
}

// What the user typed goes to the terminal with its control characters written out, as the
// boxes' lines have them, so that no word can move the cursor or retitle the terminal.
int RefuseWithUsage(const std::string& What, std::span<const TOption> Table,
                    std::string_view Note) {
  const std::string name = Application.Title();
  backend::sys::StartupMessage(
      BoxLine(name, What) + '\n' + OptionsUsage(name, Table) + '\n' + std::string(Note), true);
  return 2;
}

std::vector<std::string> ProgramArguments(int Argc, char** Argv) {
  if (Argc > 0 && Argv && Argv[0]) backend::sys::SetArgv0(Argv[0]);
  return backend::sys::Arguments(Argc, Argv);
}

bool NamedScreenSaver(int Argc, char** Argv) {
  if (Argc > 0 && Argv && Argv[0]) backend::sys::SetArgv0(Argv[0]);
  const std::string name = backend::sys::ExeName();
  // A shorter name can't hold the ending, and size() - 4 below would wrap around.
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".scr";
}

std::string PicturesOrInstalled(const std::string& Folder) {
  std::vector<uint8_t> bytes;
  if (backend::sys::ReadFile(Folder + "0.bmp", MaxScriptBytes, bytes) ==
      backend::sys::TReadFile::Ok) {
    return Folder;
  }
  // The installed folder is returned without a look for 0.bmp in it, so the caller still has to
  // cope with missing pictures.
  std::string installed = backend::sys::InstalledFolder();
  if (installed.empty()) return Folder;
  const char* delimiters = backend::sys::PathDelimiters();
  if (!std::strchr(delimiters, installed.back())) installed += delimiters[0];
  return installed + "Img" + delimiters[0];
}

int RefuseStart(const std::string& What) {
  backend::sys::StartupMessage(BoxLine(Application.Title(), What), true);
  return 2;
}

bool SameFileNames(const std::string& A, const std::string& B) {
  return backend::sys::SameFile(A, B);
}
