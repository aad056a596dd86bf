// The command line's reader: a table of options, one row each, walked by one reader that takes
// each option's value through its row, and the usage made from the same table. The program's
// table is app/options.cpp's; a tool builds its own from its rows and those it shares.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option: a row of a table.
struct TOption {
  std::string_view Name;   // "--img"
  std::string_view Value;  // the value's name in the usage, "DIR"; "" for an option without one
  std::string_view Wants;  // what the value is, for "--img wants a folder" when it is missing
  // The usage's text; each '\n' starts a further line. "" for another spelling of an option,
  // which is read like any other but not shown.
  std::string_view Help;
  // Takes the value ("" for an option without one): "" when it is good, else what is wrong,
  // as the message says it after the program's name.
  std::function<std::string(std::string_view Value)> Take;
};

enum class TOptionsRead { Run, Help, Version, Refused };

// Reads Args (the program's name left out) against Table, row by row: Help at "--help" or "-h",
// Version at "--version" (every program and tool answers both, so they are no rows); Refused, with
// Error, at the first unknown word ("unknown option: ..."), the first missing or empty value
// ("--img wants a folder") or a value its row refuses.
TOptionsRead ReadOptions(const std::vector<std::string>& Args, std::span<const TOption> Table,
                         std::string& Error);

// The usage: "usage: NAME [--img DIR] ...", "       NAME --help | --version", then a line or
// more for each row.
std::string OptionsUsage(std::string_view Name, std::span<const TOption> Table);

// A folder's value, kept ending in the platform's delimiter.
std::string TakeFolder(std::string_view Value, std::string& Folder);

// Reads the program's arguments against Table: -1 when the program is to run on; else the exit
// status it is to end with, its message written as the system shows a start-up message: 0
// after --help (the usage, then Note) or --version ("dotmorph 1.0.0"), 2 for a bad command line
// ("NAME: what is wrong", then the usage and Note).
int ReadArguments(int Argc, char** Argv, std::span<const TOption> Table, std::string_view Note);
// "NAME: What" as a start-up error, then the usage and Note; returns 2, the status of a bad
// command line.
int RefuseWithUsage(const std::string& What, std::span<const TOption> Table, std::string_view Note);
// The program's arguments after its name (argv[0] noted as the name it was started by).
std::vector<std::string> ProgramArguments(int Argc, char** Argv);
// True when the program's file is named like a Windows screen saver: "....scr", in any case.
bool NamedScreenSaver(int Argc, char** Argv);
// Folder, a pictures' folder ending in a delimiter, when it holds 0.bmp; else Img in the folder
// the program's installer recorded, when there is one; else Folder.
std::string PicturesOrInstalled(const std::string& Folder);

// "NAME: What" as a start-up error; returns 2, the status of a refused start. Both write
// What's control characters out as a box's line does (\x1b for an escape).
int RefuseStart(const std::string& What);
// Whether two names name one existing file, however they are written (links, "./", case).
bool SameFileNames(const std::string& A, const std::string& B);
