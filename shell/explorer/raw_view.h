// The Raw tab: the request and the response as they travelled, readable, the password
// masked. Of a long body only the beginning is shown; Save writes the whole message. Two
// boxes above them choose the look: the XML indented or as it travelled, long lines wrapped
// or not.
#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "shell/explorer/raw_capture.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace shell {

class RawView : public QWidget {
    Q_OBJECT
public:
    explicit RawView(QWidget* parent = nullptr);

    // Shows the exchange; null shows nothing.
    void showExchange(std::shared_ptr<const RawExchange> exchange);

    QPlainTextEdit* requestText() const { return request_.text; }
    QPlainTextEdit* responseText() const { return response_.text; }
    // Writes the whole request or response; the reason when it could not.
    std::optional<QString> save(bool response, const QString& path) const;

    RawLook look() const { return look_; }
    // Shows the texts so, and ticks the boxes to say so; emits nothing.
    void setLook(const RawLook& look);

Q_SIGNALS:
    // The user changed the look with a box.
    void lookChanged(const shell::RawLook& look);
    // What a save from the buttons came to, for the window's status line.
    void saved(const QString& message);

private:
    struct Pane {
        QLabel* note = nullptr;
        QPlainTextEdit* text = nullptr;
        QPushButton* save = nullptr;
    };
    Pane addPane(const QString& title, const QString& name, bool response);
    void showMessage(Pane& pane, const RawMessage* message);
    void applyLook(Pane& pane);
    void saveFromButton(bool response);

    std::shared_ptr<const RawExchange> exchange_;
    RawLook look_;
    QCheckBox* indentBox_ = nullptr;
    QCheckBox* wrapBox_ = nullptr;
    Pane request_;
    Pane response_;
};

}  // namespace shell
