// dataquery-mock-completion: writes the bash completion of dataquery-mock at build time, from
// the mock's option table: its options, and what each option's value is (a file, a YAML
// file, one of a few words, or other text).
#include "mock/mock_options.h"
#include "packaging/bash_completion.h"
#include "packaging/generated_file.h"

namespace {

packaging::CompletionOption completionOption(const mock::MockOptionRow& row) {
    using packaging::OptionValue;
    switch (row.value) {
        case mock::MockOptionValue::none:
            return {row.name, OptionValue::none};
        case mock::MockOptionValue::file:
            return {row.name, OptionValue::file};
        case mock::MockOptionValue::yamlFile:
            return {row.name, OptionValue::file, {}, {"yaml", "yml"}};
        case mock::MockOptionValue::words:
            return {row.name, OptionValue::choice, row.words};
        case mock::MockOptionValue::text:
            break;
    }
    return {row.name, OptionValue::text};
}

packaging::CompletionModel mockModel() {
    packaging::CompletionModel model;
    model.program = "dataquery-mock";
    for (const mock::MockOptionRow& row : mock::mockOptionTable()) {
        model.globalOptions.push_back(completionOption(row));
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    return packaging::writeGeneratedFile(argc, argv, "dataquery-mock-completion", [] {
        return packaging::bashCompletionScript(mockModel());
    });
}
