// dataquery-man-sections: writes the sections of dataquery-client(1) about its settings
// (SETTINGS, ENVIRONMENT, FILES) at build time, in the form help2man includes, from the
// program's own settings table, so the manual page names every setting the program reads.
#include <string>
#include <string_view>
#include <vector>

#include "packaging/generated_file.h"
#include "shell/app/settings.h"

namespace {

// Text as roff shows it: backslashes and hyphens escaped, one line.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            // A bare backslash would start a roff escape; `\e` prints one.
            out += "\\e";
        } else if (c == '-') {
            // An unescaped hyphen may be typeset as a typographic hyphen, which breaks options
            // copied from the page.
            out += "\\-";
        } else if (c == '\n') {
            // A line break could put a leading dot at the start of a line, where roff reads a
            // request, and would cut off the arguments of `.B`.
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// One list of settings drives all three sections. The bracketed names mark where help2man starts
// each section. Fixed text is already written with roff escapes, while values from the program go
// through roff() as they are inserted.
std::string manSections() {
    const shell::ServiceTestSettings defaults = shell::defaultSettings();
    // These point at the table's own descriptions, which must stay alive until the text is
    // complete.
    std::vector<const shell::SettingDescription*> settings;
    for (const shell::Setting& setting : shell::settingsTable()) {
        settings.push_back(&setting.description);
    }
    std::string text = R"([SETTINGS]
Each setting is taken from the first of these that gives it: its command\-line option, its
environment variable (an empty one counts as unset), the settings file (see \fBFILES\fR), the
built\-in value. The passwords come only from a file named on the command line (its first line)
or from the environment: the settings file never supplies them and the program never writes,
prints or traces them (\fB\-\-trace\fR shows them as ********). File > Settings... in the window
edits every setting; passwords typed there stay in memory only.
.PP
The built\-in values: the user \fB)";
    // The `\%` before the endpoint keeps roff from hyphenating the URL across lines.
    text += roff(defaults.userName) + "\\fR, no password, the browser \\fB" +
            roff(defaults.browserName) + "\\fR, the endpoint\n.IP\n\\fI\\%" +
            roff(defaults.endpointUrl) +
            "\\fR\n.PP\nEvery setting, by its key in the settings file (the built\\-in values of "
            "the others are in their descriptions):\n";
    for (const shell::SettingDescription* s : settings) {
        // A flag's option takes no value.
        const std::string value =
            s->placeholder.empty() ? std::string() : " \\fI" + roff(s->placeholder) + "\\fR";
        // `.TP` takes the next line, the bold name, as the tag and indents what follows. The
        // closing full stop is added here, so a help text should not bring its own.
        text += ".TP\n.B " + roff(s->name) + "\n\\fB" + roff(s->option) + "\\fR" + value +
                ", \\fB" + roff(s->environment) + "\\fR: " + roff(s->help) +
                (s->secret() ? "; never in the settings file.\n" : ".\n");
    }

    text += "\n[ENVIRONMENT]\n";
    for (const shell::SettingDescription* s : settings) {
        text += ".TP\n.B " + roff(s->environment) + "\nThe setting \\fB" + roff(s->name) +
                "\\fR, unless \\fB" + roff(s->option) + "\\fR is given.\n";
    }
    // This variable and the next are written outside the loop, with wording of their own.
    text += ".TP\n.B " + roff(shell::profileVariable) +
            "\nThe profile whose settings apply, unless \\fB" + roff(shell::profileOption) +
            "\\fR is given (see \\fBdataquery\\-client profile \\-\\-help\\fR).\n";
    text +=
        ".TP\n.B XDG_CONFIG_HOME\n"
        "Where the settings file lives; when unset, \\fI~/.config\\fR.\n";

    text +=
        "\n[FILES]\n.TP\n.I $XDG_CONFIG_HOME/dataquery\\-client/settings.ini\n"
        "The settings file, in INI form, with one key for each setting but the passwords:";
    // Tracks the first name actually written, which need not be the first setting because secret
    // ones are skipped. It gets a space before it, the later ones a comma.
    bool first = true;
    for (const shell::SettingDescription* s : settings) {
        if (s->secret()) continue;
        text += std::string(first ? " " : ", ") + "\\fB" + roff(s->name) + "\\fR";
        first = false;
    }
    // Begins with the full stop that ends the list of names.
    text +=
        ". File > Settings... writes it. A password found there is ignored and dropped on the "
        "next save. The Query Explorer keeps the last arguments of its calls in the group "
        "\\fB[Explorer]\\fR, never a password. Each profile is a group "
        "\\fB[Profile.\\fR\\fINAME\\fR\\fB]\\fR with the settings it sets, "
        "\\fBProduction\\fR, and \\fBStoredSecrets\\fR: which passwords the system "
        "keyring holds for it, never their values.\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    return packaging::writeGeneratedFile(argc, argv, "dataquery-man-sections", manSections);
}
