// The Rows tab: the page's rows in a table the user can sort and filter, with the count of
// rows shown, and copying or saving them as the table shows them. Whatever leaves the
// panel has every secret of the settings masked.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QList>
#include <QTimer>
#include <QWidget>

#include "dataquery/records.h"
#include "shell/app/redactor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace shell {

class ResultSortFilter;
class ResultTableModel;

class RowsPanel : public QWidget {
    Q_OBJECT
public:
    explicit RowsPanel(QWidget* parent = nullptr);

    // The rows on show; null shows none.
    void showRows(std::shared_ptr<const dataquery::DataQueryResult> rows);
    // The buttons as the window's actions allow: rows to copy or save, a result to save.
    void enableExport(bool rows, bool result);
    QList<QWidget*> focusChain() const;

    // The rows as the table shows them (sorted, filtered) as CSV; the reason when the file
    // could not be written.
    std::optional<QString> saveCsv(const QString& path, const Redactor& redactor) const;
    // The selected rows, tab-separated, to the clipboard; says how many on `status`.
    void copySelectedRows(const Redactor& redactor);

Q_SIGNALS:
    // The Copy button and the table's Ctrl+C: the window copies with its masks.
    void copyRequested();
    // The buttons of the window's own Save actions.
    void saveCsvRequested();
    void saveJsonRequested();
    // A line for the status bar, after a copy.
    void status(const QString& text);

private:
    void updateRowCount();

    QLineEdit* filter_;
    QLabel* rowCount_;
    QTableView* view_;
    ResultTableModel* model_;
    ResultSortFilter* proxy_;
    QPushButton* copyButton_;
    QPushButton* csvButton_;
    QPushButton* jsonButton_;
    QTimer filterDelay_;
};

}  // namespace shell
