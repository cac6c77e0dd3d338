// The Info tab: what a call returned besides rows (the count, a browser's description,
// successful and errorMessage) and how it went (a fault or an error, time and bytes).
#pragma once

#include <string>

#include <QWidget>

#include "shell/explorer/call_record.h"

class QFormLayout;
class QLabel;
class QTableWidget;

namespace shell {

class InfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit InfoPanel(QWidget* parent = nullptr);

    // Shows the record; null shows nothing. The password never shows, not even where
    // the service echoes an argument that holds it.
    void showRecord(const CallRecord* record, const std::string& password = {});
    // Every line shown, "Label: value", for reading it as a whole (and in tests).
    QString text() const;

private:
    QLabel* addLine(const QString& label, const QString& name);
    void setLine(QLabel* value, const QString& text);
    QString masked(const std::string& text) const;

    QFormLayout* form_;
    QLabel* call_;
    QLabel* outcome_;
    QLabel* successful_;
    QLabel* errorMessage_;
    QLabel* problem_;
    QLabel* rows_;
    QLabel* rowCount_;
    QLabel* queryName_;
    QTableWidget* filters_;
    QLabel* timing_;
    std::string password_;
};

}  // namespace shell
