/*
 * Wraps a plain text field whose JSON is parsed again at each change, with the outcome shown under
 * it. Typing and setText both lead to textChanged, which runs check(); that parses the text,
 * writes the message and tells listeners when validity flips. The parsed record is thrown away:
 * the text, its validity and the message are what remain.
 */
#include "shell/explorer/params_editor.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "shell/app/params_json.h"

namespace shell {

ParamsEditor::ParamsEditor(QWidget* parent)
    : QWidget(parent), editor_(new QPlainTextEdit(this)), message_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    editor_->setObjectName(QStringLiteral("paramsEdit"));
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setTabChangesFocus(true);  // Tab leaves the editor; the form stays navigable
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setPlaceholderText(QString::fromStdString(dataquery::defaultParamsText()));
    const int line = editor_->fontMetrics().lineSpacing();
    // The height follows the font: at a line spacing of 16 pixels the field is between 80 and 224
    // pixels high.
    editor_->setMinimumHeight(line * 5);
    editor_->setMaximumHeight(line * 14);
    editor_->setToolTip(
        tr("The whole DataQueryParams record as JSON: properties under their "
           "XML names, nested records as objects, arrays as lists"));
    message_->setObjectName(QStringLiteral("paramsMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(editor_);
    layout->addWidget(message_);
    connect(editor_, &QPlainTextEdit::textChanged, this, &ParamsEditor::check);
    // textChanged has not fired yet, so this call fills in the message for the empty text.
    check();
}

QString ParamsEditor::text() const {
    return editor_->toPlainText();
}

void ParamsEditor::setText(const QString& text) {
    editor_->setPlainText(text);
}

QString ParamsEditor::message() const {
    return message_->text();
}

void ParamsEditor::check() {
    // Blank text is parsed as "{}", so spaces and line breaks alone count as the empty record.
    const std::string text = editor_->toPlainText().trimmed().toStdString();
    QString problem;
    try {
        (void)paramsFromJson(text.empty() ? std::string("{}") : text);
    } catch (const ParamsJsonError& error) {
        problem = QString::fromUtf8(error.what());
    }
    const bool valid = problem.isEmpty();
    message_->setText(valid ? tr("A valid DataQueryParams record.") : problem);
    message_->setStyleSheet(valid ? QStringLiteral("color: palette(mid);")
                                  : QStringLiteral("color: #b00020;"));
    editor_->setAccessibleDescription(message_->text());
    // valid_ changes before the signal goes out, so a slot that calls isValid() sees the new
    // state. Further typing that leaves the validity as it was emits nothing.
    if (valid != valid_) {
        valid_ = valid;
        Q_EMIT validityChanged(valid);
    }
}

}  // namespace shell
