// `dataquery-client secret set|forget KIND [--profile NAME]`: a secret kept in the system
// keyring for a profile (or the general settings), read from standard input, never echoed.
#pragma once

#include <cstdio>

#include <QString>
#include <QStringList>

namespace shell {

class SecretStore;

// `arguments` are those after "secret"; the secret is the first line of `in`. Exit code 0
// when done, 1 for an unknown profile or a keyring that cannot be reached (nothing written
// anywhere), 2 for a bad kind, option or secret.
int runSecretCommand(const QStringList& arguments, const QString& settingsFile,
                     SecretStore& keyring, std::FILE* in = stdin, std::FILE* out = stdout,
                     std::FILE* err = stderr);

}  // namespace shell
