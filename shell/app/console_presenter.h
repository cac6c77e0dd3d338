// Check mode's presenter: outcome messages to stdout, errors to stderr, a line each.
#pragma once

#include <cstdio>

#include "shell/app/presenter.h"

namespace shell {

class ConsolePresenter : public Presenter {
public:
    ConsolePresenter(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
    void showInfo(const QString& text) override;
    void showError(const QString& text) override;

private:
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace shell
