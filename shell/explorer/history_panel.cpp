#include "shell/explorer/history_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "shell/explorer/call_history.h"

namespace shell {

HistoryPanel::HistoryPanel(QWidget* parent)
    : QWidget(parent), history_(new CallHistory(this)), view_(new QTableView(this)) {
    setObjectName(QStringLiteral("historyPanel"));
    auto* layout = new QVBoxLayout(this);
    view_->setObjectName(QStringLiteral("historyView"));
    view_->setAccessibleName(tr("Calls since the program started"));
    view_->setModel(history_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setWordWrap(false);
    // A long text loses its middle, so an argument list shows its first and its last
    // arguments; its tooltip is the whole of it.
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->verticalHeader()->hide();
    // The short columns are as wide as their texts, the outcome too up to about 20
    // characters (a fault's text loses its middle: its tooltip is whole), and the
    // arguments take the rest.
    QHeaderView* header = view_->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(view_->fontMetrics().horizontalAdvance(QStringLiteral("xxxxxx")));
    static constexpr int fitted[] = {CallHistory::time, CallHistory::operation,
                                     CallHistory::duration, CallHistory::bytes};
    for (const int column : fitted) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(CallHistory::outcome, QHeaderView::Interactive);
    header->setSectionResizeMode(CallHistory::arguments, QHeaderView::Stretch);
    // The header fits its sections to new rows only when something else lays it out.
    connect(history_, &QAbstractItemModel::rowsInserted, view_, [this, header] {
        for (const int column : fitted) view_->resizeColumnToContents(column);
        view_->resizeColumnToContents(CallHistory::outcome);
        const int most = view_->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('x')));
        if (header->sectionSize(CallHistory::outcome) > most) {
            header->resizeSection(CallHistory::outcome, most);
        }
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (auto record = history_->record(current.row())) Q_EMIT recordPicked(record);
            });
    layout->addWidget(view_, 1);
    auto* bottom = new QHBoxLayout;
    auto* reuse = new QPushButton(tr("&Use these arguments"), this);
    reuse->setObjectName(QStringLiteral("reuseButton"));
    reuse->setToolTip(tr("Put the selected call's operation and arguments in the form"));
    connect(reuse, &QPushButton::clicked, this, [this] {
        if (auto record = history_->record(view_->currentIndex().row())) {
            Q_EMIT reuseRequested(record->call);
        }
    });
    // No mnemonic: every letter of it is another control's in the explorer.
    auto* saveCase = new QPushButton(tr("Save as case..."), this);
    saveCase->setObjectName(QStringLiteral("saveCaseButton"));
    saveCase->setToolTip(
        tr("Add the selected call to a suite file, expecting what its result showed"));
    connect(saveCase, &QPushButton::clicked, this, [this] {
        if (auto record = history_->record(view_->currentIndex().row())) {
            Q_EMIT saveAsCaseRequested(record);
        }
    });
    bottom->addStretch(1);
    bottom->addWidget(saveCase);
    bottom->addWidget(reuse);
    layout->addLayout(bottom);
}

}  // namespace shell
