// The DataQueryParams record as JSON, checked as it is typed: the message under the text
// says what is wrong and where, as `call --params` would.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace shell {

class ParamsEditor : public QWidget {
    Q_OBJECT
public:
    explicit ParamsEditor(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Whether the text describes a record (an empty text is the empty record).
    bool isValid() const { return valid_; }
    // The check's message: what is wrong, or that the record is fine.
    QString message() const;
    QPlainTextEdit* editor() const { return editor_; }

Q_SIGNALS:
    void validityChanged(bool valid);

private:
    void check();

    QPlainTextEdit* editor_;
    QLabel* message_;
    bool valid_ = true;
};

}  // namespace shell
