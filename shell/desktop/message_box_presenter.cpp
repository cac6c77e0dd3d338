#include "shell/desktop/message_box_presenter.h"

#include <QApplication>
#include <QMessageBox>

namespace shell {

namespace {
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    // Owned by the active window so the others are disabled while the box is open.
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace

void MessageBoxPresenter::showInfo(const QString& text) {
    showBox(QMessageBox::NoIcon, title_, text);
}

void MessageBoxPresenter::showError(const QString& text) {
    showBox(QMessageBox::Critical, title_, text);
}

}  // namespace shell
