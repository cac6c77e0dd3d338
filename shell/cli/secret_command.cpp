/*
 * Stores or forgets one secret in the system keyring, for a profile or for the general settings.
 * runSecret is the whole path: secretRequestOf checks the words, the profile is settled and must
 * exist, then KeyringSecrets either forgets the entry or keeps what firstLine reads while
 * HiddenInput holds the echo off. Nothing is read from the input until the request and the profile
 * are accepted. A wrong request or secret gives 2, an unknown profile or a keyring error 1.
 */
#include "shell/cli/secret_command.h"

#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "shell/app/keyring.h"
#include "shell/app/keyring_secrets.h"
#include "shell/app/settings_file.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/console_output.h"
#include "shell/cli/usage_text.h"

namespace shell {

namespace {

constexpr int done = 0;
constexpr int failed = 1;
constexpr int badUsage = 2;
constexpr std::size_t longestSecret = std::size_t{64} * 1024;

// The secret pointer refers to a Setting owned elsewhere and is not null once secretRequestOf has
// returned. An unset profile lets the environment variable choose.
struct SecretRequest {
    std::string action;               // set, forget
    const Setting* secret = nullptr;  // the kind of secret
    std::optional<std::string> profile;
};

// Checks the words from left to right, so the message names the first one that is wrong; "set"
// alone is answered with the list of kinds.
SecretRequest secretRequestOf(const ParsedArguments& parsed) {
    SecretRequest request;
    const std::vector<std::string>& words = parsed.operands;
    if (words.empty()) throw CommandLineError("missing secret command");
    request.action = words[0];
    if (request.action != "set" && request.action != "forget") {
        throw CommandLineError("unknown secret command " + request.action);
    }
    if (words.size() < 2) {
        throw CommandLineError("missing kind of secret (one of " + secretKindNames() + ")");
    }
    request.secret = findSecret(words[1]);
    if (request.secret == nullptr) {
        throw CommandLineError("unknown kind of secret " + words[1] + " (one of " +
                               secretKindNames() + ")");
    }
    if (const auto profile = parsed.settings.find(profileChoice)) request.profile = *profile;
    return request;
}

// Turns the terminal's echo off while the secret is typed.
class HiddenInput {
public:
    // Leaves the input alone when it is a pipe or a file, so hidden_ stays false and no prompt is
    // shown. TCSAFLUSH discards what was typed but not read before the echo went off, so it is not
    // taken as part of the secret.
    explicit HiddenInput(std::FILE* in) : fd_(fileno(in)) {
        if (fd_ < 0 || isatty(fd_) == 0 || tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        // The modes in saved_ are real only after tcgetattr succeeded; hidden_ keeps the zeroed
        // struct from being written to the terminal.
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
        // A line of exactly 65536 bytes is accepted; one byte more gives none, so an overlong
        // secret is refused, not cut short.
        if (line.size() == longestSecret) return std::nullopt;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Input that ends at once gives an empty string rather than none, so the caller has to check
    // for both.
    return line;
}

std::string ownerText(const std::string& profile) {
    return profile.empty() ? std::string("the general settings") : "the profile " + profile;
}

int usageError(std::FILE* err, const std::string& message) {
    writeText(err, badUsageText(*findCommand("secret"), message));
    return badUsage;
}

int runSecret(const ParsedArguments& parsed, const CommandContext& context) {
    std::FILE* in = context.in;
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    SecretRequest request;
    try {
        request = secretRequestOf(parsed);
    } catch (const CommandLineError& error) {
        return usageError(err, error.what());
    }
    const QString settingsFile = context.settingsPath();
    SecretStore& keyring = context.secretStore();
    // The option wins over the environment variable; with neither, the name is empty and stands
    // for the general settings, which need no profile in the file.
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
        if (request.action == "forget") {
            kept.forget(profile, setting);
            writeText(out, "Forgot the " + kind + " of " + ownerText(profile) + ".\n");
            return done;
        }
        std::optional<std::string> secret;
        {
            // The enclosing block ends the hidden input right after the line is read, so the echo
            // is back before the checks and the keyring call.
            HiddenInput hidden(in);
            if (hidden.terminal()) {
                writeText(err, "The " + kind + " of " + ownerText(profile) + ": ");
            }
            secret = firstLine(in);
            // The Enter that ended the secret was not echoed, so the line break is written here.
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
        // The error can come from forget or from keep, and only a secret to be stored can be given
        // another way, so only that message names the option and the variable.
        if (request.action == "forget") {
            writeText(err, std::string("dataquery-client secret: ") + error.what() +
                               ". Nothing was forgotten.\n");
            return failed;
        }
        writeText(err, std::string("dataquery-client secret: ") + error.what() +
                           ". Nothing was stored; give the " + kind + " with " +
                           std::string(setting.description.option) + " FILE or " +
                           std::string(setting.description.environment) + " instead.\n");
        return failed;
    }
}

}  // namespace

CommandRow secretRow() {
    CommandRow row;
    row.name = "secret";
    row.usage = {"secret set KIND [--profile NAME]", "secret forget KIND [--profile NAME]"};
    row.summary = "keep a profile's passwords in the system keyring";
    row.description =
        "Keeps a secret in the system keyring (the Secret Service: GNOME Keyring or\n"
        "KWallet), for the profile or, without one, for the general settings; calls\n"
        "use it when no option or variable gives that secret. set reads it from the\n"
        "first line of standard input, without echo on a terminal.\n"
        "KIND is one of: " +
        secretKindNames() + ".\n";
    row.operandWords = {"set", "forget"};
    // The words are taken from the settings table, so a setting with a secret kind is offered
    // without a change here.
    for (const Setting& setting : settingsTable()) {
        if (setting.description.secret()) {
            row.operandWords.emplace_back(setting.description.secretKind);
        }
    }
    row.mostOperands = 2;
    row.settings = SettingsOptions::profileOnly;
    row.notes =
        "Exit status: 0 done, 1 an unknown profile or a keyring that cannot be reached\n"
        "(nothing written anywhere), 2 a bad kind, option or secret.\n";
    row.run = runSecret;
    return row;
}

int runSecretCommand(const QStringList& arguments, const QString& settingsFile,
                     SecretStore& keyring, std::FILE* in, std::FILE* out, std::FILE* err) {
    return runCommand(*findCommand("secret"), arguments, {in, out, err, settingsFile, &keyring});
}

}  // namespace shell
