// `dataquery-client profile add|list|show|remove`: the profiles of the settings file from a
// script or a terminal. Never a secret's value: only which ones the system keyring holds.
#pragma once

#include <cstdio>

#include <QString>
#include <QStringList>

namespace shell {

class SecretStore;

// `arguments` are those after "profile"; `keyring` keeps the secrets `add` is given. Exit
// code 0 when done, 1 for an unknown profile or a keyring that cannot be reached, 2 for a
// bad name or option (nothing changed).
int runProfileCommand(const QStringList& arguments, const QString& settingsFile,
                      SecretStore& keyring, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
