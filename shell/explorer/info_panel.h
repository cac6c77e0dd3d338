// The Info tab: what a call returned besides rows (the count, a browser's description,
// successful and errorMessage) and how it went (a fault or an error, time and bytes).
#pragma once

#include <string>

#include <QWidget>

#include "shell/app/redactor.h"
#include "shell/explorer/call_record.h"

class QFormLayout;
class QLabel;

namespace shell {

class InfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit InfoPanel(QWidget* parent = nullptr);

    // Shows the record; null shows nothing. No secret shows, not even where
    // the service echoes an argument that holds one.
    void showRecord(const CallRecord* record, const Redactor& redactor = {});
    // Every line on show, "Label: value", for reading it as a whole (and in tests).
    QString text() const;

private:
    // A line for a value that is there; none for an empty one.
    void addLine(const QString& label, const QString& name, const QString& value);
    void addFilters(const dataquery::DataQueryBrowserInfo& info);

    // The rows are made anew for each record: a form whose rows are hidden and shown
    // again loses the height of its word-wrapped lines.
    QFormLayout* form_;
};

}  // namespace shell
