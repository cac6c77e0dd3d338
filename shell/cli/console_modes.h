// The modes without a window, for scripts and monitoring: every command of the command table
// but explore, and the program's own --check, --help and --version. They need no Widgets: the
// console program is the shell's core alone.
#pragma once

#include <QStringList>

#include "shell/cli/command_table.h"

namespace shell {

// Runs the command the arguments name (the program's own line when they start with an
// option) in the console. Outcome messages go to the context's `out`, an error to its `err`.
// Exit code 0 when the command did what it was asked, 2 for a command line it refuses (an
// unknown command among them), otherwise as the command's help says.
int runConsole(const QStringList& arguments, const CommandContext& context = {});

// Runs one command with the arguments after its name.
int runCommand(const CommandRow& command, const QStringList& arguments,
               const CommandContext& context = {});

// Whether the arguments ask for a mode without a window: every command but explore, --check,
// --help, --version, and any command line the program refuses (told without a window, so
// that a mistake is not hidden behind a missing display). Qt's own one-dash options are left
// to Qt.
bool wantsConsole(const QStringList& arguments);

// The arguments without Qt's one-dash options (-platform NAME, -style NAME, -reverse, ...).
QStringList withoutQtOptions(const QStringList& arguments);

}  // namespace shell
