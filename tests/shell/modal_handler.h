// Handles every modal window that opens while it lives, one at a time: the tests answer
// dialogs as a user would, while the code under test waits in the dialog's own loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace shelltest {

class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) handle_(modal);
        });
        timer_.start(20);
    }

private:
    std::function<void(QWidget*)> handle_;
    QTimer timer_;
};

}  // namespace shelltest
