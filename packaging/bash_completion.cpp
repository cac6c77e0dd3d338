/*
 * Turns a model of a program's options and commands into the text of a bash completion function.
 * The options that take values are gathered first, and the script is then appended block by block
 * in the order bash tests it: the value after an option, the operations' command, the further
 * commands, the first word, and last the global options. A block that applies ends in `return 0`,
 * so the order of the blocks is their precedence. Names are checked as they are written, and a bad
 * one throws, so no partial script is returned.
 */
#include "packaging/bash_completion.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace packaging {

namespace {

// Names go into the script unquoted, so they must stay one word with nothing bash expands.
const std::string& plainWord(const std::string& name) {
    const auto plain = [](char c) {
        // Explicit ASCII ranges keep the answer independent of the locale. A dot, a slash, a space
        // or a `$` is refused.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    // all_of is true for an empty range, so the empty name needs its own test.
    if (name.empty() || !std::all_of(name.begin(), name.end(), plain)) {
        throw std::invalid_argument("not a plain word for a completion script: '" + name + "'");
    }
    return name;
}

// The separator decides the use: "|" makes a case pattern such as `--max|--user`, a space makes a
// compgen word list. An empty list gives empty text, so callers writing a case pattern must first
// make sure there is an item.
template <typename Item>
std::string joined(const std::vector<Item>& items, const char* separator) {
    std::string text;
    for (const Item& item : items) {
        if (!text.empty()) text += separator;
        text += plainWord(item.name);
    }
    return text;
}

// Every option of the program and its operations that takes a value, by the kind of value.
// The further commands complete their own options' values.
std::map<OptionValue, std::vector<CompletionOption>> optionsByValue(const CompletionModel& model) {
    // Options without a value are recorded too, so a name that is a flag in one place and takes
    // text in another is also a conflict. The script looks at `$prev` by name alone and can treat
    // a name in just one way.
    std::map<std::string, OptionValue> seen;
    std::map<OptionValue, std::vector<CompletionOption>> byValue;
    const auto add = [&](const CompletionOption& option) {
        const auto [at, added] = seen.emplace(option.name, option.value);
        if (!added && at->second != option.value) {
            throw std::invalid_argument("the option " + option.name +
                                        " takes different values in different places");
        }
        // Only the first option of a name is kept. A later one of the same kind is dropped along
        // with its own choices or file endings; global options are added first and so win.
        if (added && option.value != OptionValue::none) byValue[option.value].push_back(option);
    };
    for (const CompletionOption& option : model.globalOptions) add(option);
    for (const CompletionOperation& operation : model.operations) {
        for (const CompletionOption& option : operation.options) add(option);
    }
    return byValue;
}

// The options of every operation, each once, in the order first met.
std::vector<CompletionOption> allOperationOptions(const CompletionModel& model) {
    std::vector<CompletionOption> all;
    for (const CompletionOperation& operation : model.operations) {
        for (const CompletionOption& option : operation.options) {
            const auto same = [&](const CompletionOption& o) { return o.name == option.name; };
            // Only names are compared, and the search through the list keeps the order that a set
            // would lose.
            if (std::none_of(all.begin(), all.end(), same)) all.push_back(option);
        }
    }
    return all;
}

// A case for each option of a choice, offering its values.
std::string choiceCases(const std::vector<CompletionOption>& options, const std::string& indent) {
    std::string s;
    for (const CompletionOption& option : options) {
        if (option.value != OptionValue::choice) continue;
        std::string words;
        for (const std::string& choice : option.choices) {
            words.append(words.empty() ? "" : " ").append(plainWord(choice));
        }
        s.append(indent).append(plainWord(option.name)).append(")\n");
        // mapfile stores each line compgen prints as one candidate. The `--` lets `$cur` begin
        // with a dash without being read as an option of compgen.
        s.append(indent).append("    mapfile -t COMPREPLY < <(compgen -W \"").append(words);
        s.append("\" -- \"$cur\")\n");
        s.append(indent).append("    return 0 ;;\n");
    }
    return s;
}

// A case for the options taking a file: any file, or only those with one of the option's
// endings and the directories to look into. Options with the same endings share a case.
std::string fileCases(const std::vector<CompletionOption>& options, const std::string& indent) {
    std::vector<std::vector<std::string>> endings;  // each list once, in the order first met
    for (const CompletionOption& option : options) {
        // The lists are compared in order, so {"yaml", "yml"} and {"yml", "yaml"} would get
        // separate cases. Options without endings share the empty list and thus one case.
        if (option.value == OptionValue::file &&
            std::find(endings.begin(), endings.end(), option.fileSuffixes) == endings.end()) {
            endings.push_back(option.fileSuffixes);
        }
    }
    std::string s;
    for (const std::vector<std::string>& suffixes : endings) {
        std::vector<CompletionOption> same;
        for (const CompletionOption& option : options) {
            if (option.value == OptionValue::file && option.fileSuffixes == suffixes) {
                same.push_back(option);
            }
        }
        s.append(indent).append(joined(same, "|")).append(")\n");
        // With `filenames` readline treats the candidates as paths, adding a slash to directories
        // and quoting special characters.
        s.append(indent).append("    compopt -o filenames 2>/dev/null\n");
        if (suffixes.empty()) {
            s.append(indent).append("    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n");
        } else {
            // One compgen a suffix: a pattern of alternatives would need extglob on.
            s.append(indent).append("    mapfile -t COMPREPLY < <({\n");
            // Directories are listed separately because the suffix filter below would remove them.
            s.append(indent).append("        compgen -d -- \"$cur\"\n");
            for (const std::string& suffix : suffixes) {
                // -X removes the names its pattern matches, and the leading `!` turns that round:
                // `!*.yaml` leaves only names ending in .yaml. The single quotes keep bash from
                // expanding the pattern.
                s.append(indent).append("        compgen -f -X '!*.").append(plainWord(suffix));
                s.append("' -- \"$cur\"\n");
            }
            // A directory called conf.yaml is printed by both kinds of compgen; sort -u leaves it
            // once.
            s.append(indent).append("    } | sort -u)\n");
        }
        s.append(indent).append("    return 0 ;;\n");
    }
    return s;
}

// The cases of `case "$prev"` for the options that take a value: a choice's values, a file
// name, or nothing to offer for other text.
std::string valueCases(const std::vector<CompletionOption>& options, const std::string& indent) {
    std::vector<CompletionOption> texts;
    for (const CompletionOption& option : options) {
        if (option.value == OptionValue::text) texts.push_back(option);
    }
    std::string s = choiceCases(options, indent) + fileCases(options, indent);
    if (!texts.empty()) {
        s.append(indent).append(joined(texts, "|")).append(")\n");
        // Returning with no candidates keeps the later blocks from offering option names where
        // free text is expected.
        s.append(indent).append("    COMPREPLY=()\n");
        s.append(indent).append("    return 0 ;;\n");
    }
    return s;
}

// The values of a further command's options.
std::string commandValues(const CompletionCommand& command) {
    const std::string cases = valueCases(command.options, "            ");
    if (cases.empty()) return {};
    return "        case \"$prev\" in\n" + cases + "        esac\n";
}

// Hyphens become underscores, so "dataquery-client" gives `_dataquery_client`.
std::string functionName(const std::string& program) {
    std::string name = "_" + plainWord(program);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The words after the command that starts the operations: the operations, then the options
// of the one named. `valueOptions`: every option that takes a value, skipped with its value.
std::string operationCompletion(const CompletionModel& model,
                                const std::vector<CompletionOption>& valueOptions) {
    const std::string command = plainWord(model.command);
    std::string s;
    // The `-` in the expansion yields empty text for a missing word, even under `set -u`. The test
    // on COMP_CWORD leaves out the moment when the command itself is still being typed.
    s += "    if [[ ${COMP_WORDS[1]-} == " + command + " ]] && ((COMP_CWORD > 1)); then\n";
    s += "        # The operation: the first word after " + command +
         " that is no option and no option's value.\n";
    s += "        local operation=\"\" word\n";
    // Starts after the program and the command and stops before the word at the cursor. The
    // variable `i` is made local at the top of the generated function.
    s += "        for ((i = 2; i < COMP_CWORD; i++)); do\n";
    s += "            word=\"${COMP_WORDS[i]}\"\n";
    s += "            case \"$word\" in\n";
    if (!valueOptions.empty()) {
        // Steps over the value. In `call --max = 5 NAME` the words from index 2 are `--max`, `=`,
        // `5`, `NAME`: i goes from 2 to 3, the `=` moves it to 4, and the loop's own step reaches
        // NAME at 5.
        s += "                " + joined(valueOptions, "|") + ")\n";
        s += "                    i=$((i + 1))\n";
        s += "                    [[ ${COMP_WORDS[i]-} == \"=\" ]] && i=$((i + 1)) ;;\n";
    }
    // Must come after the arm above, since `-*` would also match the options that take a value.
    s += "                -* | =) ;;\n";
    s += "                *) operation=\"$word\"; break ;;\n";
    s += "            esac\n";
    s += "        done\n";
    s += "        if [[ -z $operation && $cur != -* ]]; then\n";
    s += "            mapfile -t COMPREPLY < <(compgen -W \"" + joined(model.operations, " ") +
         "\" -- \"$cur\")\n";
    s += "            return 0\n";
    s += "        fi\n";
    s += "        local options\n";
    s += "        case \"$operation\" in\n";
    for (const CompletionOperation& operation : model.operations) {
        s += "            " + plainWord(operation.name) + ") options=\"" +
             joined(operation.options, " ") + "\" ;;\n";
    }
    // Taken when no operation is named yet or the word is unknown, so options can be completed
    // before the operation.
    s += "            *) options=\"" + joined(allOperationOptions(model), " ") + "\" ;;\n";
    s += "        esac\n";
    s += "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n";
    s += "        return 0\n";
    s += "    fi\n";
    return s;
}

}  // namespace

std::string bashCompletionScript(const CompletionModel& model) {
    // This also checks the program's name, which is written as it stands further down.
    const std::string function = functionName(model.program);
    const auto byValue = optionsByValue(model);
    std::vector<CompletionOption> valueOptions;
    // The map is ordered by the enum, so the options come as text, file, choice.
    for (const auto& [value, options] : byValue) {
        valueOptions.insert(valueOptions.end(), options.begin(), options.end());
    }

    std::string s;
    s += "# bash completion for " + model.program +
         ", generated from the program when it was built.\n";
    s += function + "() {\n";
    s += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" i\n";
    s += "    ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n";
    s += "    # bash splits \"--name=value\" at \"=\": complete the value of --name.\n";
    // For `--max=` the current word is `=` and becomes empty, so it does not filter the
    // candidates. For `--max=5` the previous word is `=`, and the option is found two words back.
    s += "    if [[ $cur == \"=\" ]]; then\n";
    s += "        cur=\"\"\n";
    s += "    elif [[ $prev == \"=\" ]] && ((COMP_CWORD > 1)); then\n";
    s += "        prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"\n";
    s += "    fi\n";
    if (!valueOptions.empty()) {
        s += "    case \"$prev\" in\n" + valueCases(valueOptions, "        ") + "    esac\n";
    }

    std::string commands;
    if (!model.command.empty()) {
        s += operationCompletion(model, valueOptions);
        commands = model.command;
    }
    for (const CompletionCommand& other : model.otherCommands) {
        s += "    if [[ ${COMP_WORDS[1]-} == " + plainWord(other.name) +
             " ]] && ((COMP_CWORD > 1)); then\n";
        s += commandValues(other);
        // Option values were handled just above, so a word that gets here without a leading dash
        // is an operand.
        if (other.takesFiles) {
            s += "        if [[ $cur != -* ]]; then\n";
            s += "            compopt -o filenames 2>/dev/null\n";
            s += "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n";
            s += "            return 0\n";
            s += "        fi\n";
        }
        s += "        mapfile -t COMPREPLY < <(compgen -W \"" + joined(other.options, " ") +
             "\" -- \"$cur\")\n";
        s += "        return 0\n";
        s += "    fi\n";
        commands += (commands.empty() ? "" : " ") + other.name;
    }
    if (!commands.empty()) {
        s += "    if ((COMP_CWORD == 1)) && [[ $cur != -* ]]; then\n";
        s += "        mapfile -t COMPREPLY < <(compgen -W \"" + commands + "\" -- \"$cur\")\n";
        s += "        return 0\n";
        s += "    fi\n";
    }
    // Reached when no earlier block returned, for instance for a first word starting with a dash
    // or a program without commands.
    s += "    mapfile -t COMPREPLY < <(compgen -W \"" + joined(model.globalOptions, " ") +
         "\" -- \"$cur\")\n";
    s += "}\n";
    s += "complete -F " + function + " " + model.program + "\n";
    return s;
}

}  // namespace packaging
