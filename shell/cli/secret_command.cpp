#include "shell/cli/secret_command.h"

#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "shell/app/command_line.h"
#include "shell/app/keyring_secrets.h"
#include "shell/cli/console_output.h"

namespace shell {

namespace {

constexpr int done = 0;
constexpr int failed = 1;
constexpr int badUsage = 2;
constexpr std::size_t longestSecret = std::size_t{64} * 1024;

struct SecretRequest {
    QString action;                   // set, forget
    const Setting* secret = nullptr;  // the kind of secret
    std::optional<std::string> profile;
    bool help = false;
};

SecretRequest parse(const QStringList& arguments) {
    SecretRequest request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        ArgumentOption option(arguments, i);
        const QString& word = option.name();
        if (word == QStringLiteral("--help") || word == QStringLiteral("-h")) {
            request.help = option.flag();
        } else if (word.toStdString() == profileOption) {
            std::string name = option.value();
            if (const auto problem = profileNameProblem(name)) throw CommandLineError(*problem);
            request.profile = std::move(name);
        } else if (word.startsWith(QLatin1Char('-'))) {
            throw CommandLineError("unknown argument " + word.toStdString());
        } else if (request.action.isEmpty()) {
            if (word != QStringLiteral("set") && word != QStringLiteral("forget")) {
                throw CommandLineError("unknown secret command " + word.toStdString());
            }
            request.action = word;
        } else if (request.secret == nullptr) {
            request.secret = findSecret(word.toStdString());
            if (request.secret == nullptr) {
                throw CommandLineError("unknown kind of secret " + word.toStdString() +
                                       " (one of " + secretKindNames() + ")");
            }
        } else {
            throw CommandLineError("unexpected argument " + word.toStdString());
        }
    }
    if (request.help) return request;
    if (request.action.isEmpty()) throw CommandLineError("missing secret command");
    if (request.secret == nullptr) {
        throw CommandLineError("missing kind of secret (one of " + secretKindNames() + ")");
    }
    return request;
}

// Turns the terminal's echo off while the secret is typed.
class HiddenInput {
public:
    explicit HiddenInput(std::FILE* in) : fd_(fileno(in)) {
        if (fd_ < 0 || isatty(fd_) == 0 || tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (hidden_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    bool terminal() const { return hidden_; }

private:
    int fd_;
    termios saved_{};
    bool hidden_ = false;
};

// The first line of `in`, without its line break; none when nothing could be read.
std::optional<std::string> firstLine(std::FILE* in) {
    std::string line;
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
        if (line.size() == longestSecret) return std::nullopt;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ownerText(const std::string& profile) {
    return profile.empty() ? std::string("the general settings") : "the profile " + profile;
}

int usageError(std::FILE* err, const std::string& message) {
    writeText(
        err,
        QStringLiteral("dataquery-client secret: %1\n\n").arg(QString::fromStdString(message)) +
            secretUsageText());
    return badUsage;
}

}  // namespace

bool isSecretCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.front() == QStringLiteral("secret");
}

int runSecretCommand(const QStringList& arguments, const QString& settingsFile,
                     SecretStore& keyring, std::FILE* in, std::FILE* out, std::FILE* err) {
    SecretRequest request;
    try {
        request = parse(arguments);
    } catch (const CommandLineError& error) {
        return usageError(err, error.what());
    }
    if (request.help) {
        writeText(out, secretUsageText());
        return done;
    }
    const std::string profile =
        request.profile.value_or(qEnvironmentVariable(profileVariable.data()).toStdString());
    const SettingsFile file(settingsFile);
    if (!profile.empty() && !file.profile(profile)) {
        writeText(err, "dataquery-client secret: there is no profile \"" + profile + "\" in " +
                           settingsFile.toStdString() + "; 'dataquery-client profile add " +
                           profile + "' adds it.\n");
        return failed;
    }
    const Setting& setting = *request.secret;
    const std::string kind(setting.description.secretKind);
    const KeyringSecrets kept(file, keyring);
    try {
        if (request.action == QStringLiteral("forget")) {
            kept.forget(profile, setting);
            writeText(out, "Forgot the " + kind + " of " + ownerText(profile) + ".\n");
            return done;
        }
        std::optional<std::string> secret;
        {
            HiddenInput hidden(in);
            if (hidden.terminal()) {
                writeText(err, "The " + kind + " of " + ownerText(profile) + ": ");
            }
            secret = firstLine(in);
            if (hidden.terminal()) writeText(err, std::string("\n"));
        }
        if (!secret || secret->empty()) {
            return usageError(err, "no secret on the first line of standard input");
        }
        // Never quoted: the message names the kind only.
        if (const auto problem = setting.problemWith(*secret)) {
            return usageError(err, "the " + kind + " " + *problem);
        }
        kept.keep(profile, setting, *secret);
        writeText(out,
                  "Stored the " + kind + " of " + ownerText(profile) + " in the system keyring.\n");
        return done;
    } catch (const KeyringError& error) {
        writeText(err, std::string("dataquery-client secret: ") + error.what() +
                           ". Nothing was stored; give the " + kind + " with " +
                           std::string(setting.description.option) + " FILE or " +
                           std::string(setting.description.environment) + " instead.\n");
        return failed;
    }
}

QString secretUsageText() {
    return QStringLiteral(
               "Usage: dataquery-client secret set KIND [--profile NAME]\n"
               "       dataquery-client secret forget KIND [--profile NAME]\n"
               "\n"
               "Keeps a secret in the system keyring (the Secret Service: GNOME Keyring or\n"
               "KWallet), for the profile or, without one, for the general settings; calls\n"
               "use it when no option or variable gives that secret. set reads it from the\n"
               "first line of standard input, without echo on a terminal.\n"
               "KIND is one of: ") +
           QString::fromStdString(secretKindNames()) + QStringLiteral(".\n\n") +
           optionHelpLine(profileOption, "NAME",
                          "the profile's secret (env " + std::string(profileVariable) + ")") +
           optionHelpLine("--help", "", "show this text") +
           QStringLiteral(
               "\nExit status: 0 done, 1 an unknown profile or a keyring that cannot "
               "be reached\n(nothing written anywhere), 2 a bad kind, option or "
               "secret.\n");
}

}  // namespace shell
