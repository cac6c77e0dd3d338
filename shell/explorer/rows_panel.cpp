/*
 * Builds a filter box, a sortable table and export buttons over one query result, and turns the
 * shown rows into a CSV file or clipboard text. Rows pass from the table model through a sort and
 * filter proxy to the view; exports ask the proxy for source row numbers, then read the model
 * itself. The buttons and the copy shortcut only emit requests, because writing needs a redactor
 * that the panel does not hold and the caller must pass in.
 */
#include "shell/explorer/rows_panel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "shell/app/masking_sink.h"
#include "shell/explorer/file_output.h"
#include "shell/explorer/result_export.h"
#include "shell/explorer/result_sort_filter.h"
#include "shell/explorer/result_table_model.h"

namespace shell {

RowsPanel::RowsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rowsPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("rowFilter"));
    filter_->setClearButtonEnabled(true);
    filter_->setPlaceholderText(tr("text in any column"));
    filter_->setAccessibleName(tr("Filter rows"));
    auto* filterLabel = new QLabel(tr("Fil&ter:"), this);
    filterLabel->setBuddy(filter_);
    rowCount_ = new QLabel(this);
    rowCount_->setObjectName(QStringLiteral("rowCountLabel"));
    top->addWidget(filterLabel);
    top->addWidget(filter_, 1);
    top->addWidget(rowCount_);
    layout->addLayout(top);

    model_ = new ResultTableModel(this);
    proxy_ = new ResultSortFilter(this);
    proxy_->setSourceModel(model_);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("rowsView"));
    view_->setAccessibleName(tr("Rows"));
    view_->setModel(proxy_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    // The service's order until a header is clicked.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by whatever column the header's indicator names, so the
    // indicator must already be -1 here.
    view_->setSortingEnabled(true);
    // Fitting a column measures about 100 rows, not the whole page, so a longer value further down
    // may appear cut off.
    view_->horizontalHeader()->setResizeContentsPrecision(100);
    view_->horizontalHeader()->setMaximumSectionSize(420);
    view_->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->minimumSectionSize());
    auto* copy = new QAction(tr("Copy rows"), view_);
    copy->setShortcut(QKeySequence::Copy);
    // Fires only while the table itself has the focus, so Ctrl+C in the filter box still copies
    // the filter's text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &RowsPanel::copyRequested);
    view_->addAction(copy);
    layout->addWidget(view_, 1);

    auto* bottom = new QHBoxLayout;
    copyButton_ = new QPushButton(tr("Cop&y selected rows"), this);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->setToolTip(tr("The selected rows as tab-separated text (Ctrl+C in the table)"));
    csvButton_ = new QPushButton(tr("Save C&SV..."), this);
    csvButton_->setObjectName(QStringLiteral("csvButton"));
    csvButton_->setToolTip(tr("The rows as the table shows them, as CSV"));
    jsonButton_ = new QPushButton(tr("Save &JSON..."), this);
    jsonButton_->setObjectName(QStringLiteral("jsonButton"));
    jsonButton_->setToolTip(tr("The whole result as JSON, as 'call --json' writes it"));
    connect(copyButton_, &QPushButton::clicked, this, &RowsPanel::copyRequested);
    connect(csvButton_, &QPushButton::clicked, this, &RowsPanel::saveCsvRequested);
    connect(jsonButton_, &QPushButton::clicked, this, &RowsPanel::saveJsonRequested);
    bottom->addWidget(copyButton_);
    bottom->addStretch(1);
    bottom->addWidget(csvButton_);
    bottom->addWidget(jsonButton_);
    layout->addLayout(bottom);

    // Filtering a large page takes a moment: wait until the typing pauses.
    filterDelay_.setSingleShot(true);
    filterDelay_.setInterval(200);
    // Starting a running timer begins its 200 ms again: keys at 0, 100 and 150 ms cause one filter
    // pass, at about 350 ms.
    connect(filter_, &QLineEdit::textChanged, &filterDelay_, qOverload<>(&QTimer::start));
    connect(&filterDelay_, &QTimer::timeout, this, [this] {
        // Taken literally, so "." or "*" in the box is searched for as typed and not read as a
        // pattern.
        proxy_->setFilterFixedString(filter_->text());
        updateRowCount();
    });
    updateRowCount();
}

// The filter text stays as it was and goes on applying to the new rows.
void RowsPanel::showRows(std::shared_ptr<const dataquery::DataQueryResult> rows) {
    // Read before the move below, which leaves `rows` null.
    const bool any = rows != nullptr;
    model_->setResult(std::move(rows));
    if (any && model_->columnCount() > 0) {
        // Widths are fitted again for each result with columns, so a width the user dragged lasts
        // only until the next one.
        view_->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    }
    updateRowCount();
}

void RowsPanel::enableExport(bool rows, bool result) {
    copyButton_->setEnabled(rows);
    csvButton_->setEnabled(rows);
    jsonButton_->setEnabled(result);
}

QList<QWidget*> RowsPanel::focusChain() const {
    return {filter_, view_, copyButton_, csvButton_, jsonButton_};
}

// Answers nullopt on success. The rows are those that pass the filter at the time of the call,
// whatever is selected.
std::optional<QString> RowsPanel::saveCsv(const QString& path, const Redactor& redactor) const {
    const std::vector<int> rows = proxy_->sourceRows();
    return writeWholeFile(path, [&](const TextSink& out) {
        // The writer is given only the masking sink, so its text reaches the file by way of the
        // redactor. finish() belongs after the last write and inside the callback, while `out` is
        // still valid.
        MaskingSink masked(redactor, out);
        writeCsv(*model_, rows, masked.sink());
        masked.finish();
    });
}

void RowsPanel::copySelectedRows(const Redactor& redactor) {
    // The selection lists an index per cell, so a selected row of five columns comes in five
    // times; the message below needs each row once in `rows`.
    const std::vector<int> rows = proxy_->sourceRows(view_->selectionModel()->selectedIndexes());
    if (rows.empty()) {
        // With nothing selected the clipboard keeps what it held.
        Q_EMIT status(tr("No rows selected."));
        return;
    }
    // The redactor gets the joined text in one call, separators included, not cell by cell.
    QApplication::clipboard()->setText(
        QString::fromStdString(redactor(tabSeparated(*model_, rows))));
    Q_EMIT status(rows.size() == 1 ? tr("Copied 1 row.") : tr("Copied %1 rows.").arg(rows.size()));
}

// Call this after the model or the filter has changed, as nothing else updates the label. With 40
// rows and 3 passing the filter it reads "3 of 40 rows"; with all passing, "40 rows".
void RowsPanel::updateRowCount() {
    const int all = model_->rowCount();
    const int shown = proxy_->rowCount();
    rowCount_->setText(shown == all ? tr("%1 rows").arg(all)
                                    : tr("%1 of %2 rows").arg(shown).arg(all));
}

}  // namespace shell
