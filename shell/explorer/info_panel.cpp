#include "shell/explorer/info_panel.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "dataquery/records.h"
#include "shell/cli/trace_printer.h"

namespace shell {

InfoPanel::InfoPanel(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    call_ = addLine(tr("Call:"), QStringLiteral("infoCall"));
    outcome_ = addLine(tr("Outcome:"), QStringLiteral("infoOutcome"));
    problem_ = addLine(tr("Error:"), QStringLiteral("infoError"));
    successful_ = addLine(tr("successful:"), QStringLiteral("infoSuccessful"));
    errorMessage_ = addLine(tr("errorMessage:"), QStringLiteral("infoErrorMessage"));
    rows_ = addLine(tr("Rows:"), QStringLiteral("infoRows"));
    rowCount_ = addLine(tr("rowCount:"), QStringLiteral("infoRowCount"));
    queryName_ = addLine(tr("queryName:"), QStringLiteral("infoQueryName"));
    filters_ = new QTableWidget(this);
    filters_->setObjectName(QStringLiteral("infoFilters"));
    filters_->setAccessibleName(tr("Filters"));
    filters_->setColumnCount(5);
    filters_->setHorizontalHeaderLabels(
        {tr("id"), tr("caption"), tr("type"), tr("range"), tr("list")});
    filters_->horizontalHeader()->setStretchLastSection(true);
    filters_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filters_->verticalHeader()->hide();
    form_->addRow(tr("filters:"), filters_);
    timing_ = addLine(tr("Time:"), QStringLiteral("infoTime"));
    showRecord(nullptr);
}

QLabel* InfoPanel::addLine(const QString& label, const QString& name) {
    auto* value = new QLabel(this);
    value->setObjectName(name);
    value->setWordWrap(true);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::StrongFocus);  // reachable by Tab, and read out there
    value->setAccessibleName(QString(label).remove(QLatin1Char(':')));
    form_->addRow(label, value);
    return value;
}

void InfoPanel::setLine(QLabel* value, const QString& text) {
    value->setText(text);
    value->setAccessibleDescription(text);
    form_->setRowVisible(value, !text.isEmpty());
}

QString InfoPanel::masked(const std::string& text) const {
    return QString::fromStdString(scrubPassword(text, password_));
}

void InfoPanel::showRecord(const CallRecord* record, const std::string& password) {
    password_ = password;
    for (QLabel* line : {call_, outcome_, problem_, successful_, errorMessage_, rows_, rowCount_,
                         queryName_, timing_}) {
        setLine(line, {});
    }
    filters_->setRowCount(0);
    form_->setRowVisible(filters_, false);
    if (record == nullptr) return;

    const std::string_view name = dataquery::operationInfo(record->call.operation).name;
    setLine(call_, QStringLiteral("%1(%2)").arg(
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       record->arguments));
    setLine(outcome_, record->summary);
    if (record->outcome == CallRecord::Outcome::fault ||
        record->outcome == CallRecord::Outcome::error) {
        setLine(problem_, record->message);
    }
    setLine(timing_, tr("%1, %2; %3 sent, %4 received")
                         .arg(record->started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              durationText(record->duration), byteText(record->sentBytes),
                              byteText(record->receivedBytes)));
    if (record->released) {
        setLine(rows_, tr("The result is no longer kept; call again to see it."));
        return;
    }
    const soap::Remotable* result = record->result.get();
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    if (const auto* rows = dynamic_cast<const dataquery::DataQueryResult*>(result)) {
        setLine(successful_, flag(rows->successful));
        setLine(errorMessage_, masked(rows->errorMessage));
        setLine(rows_, QString::number(rows->rows.size()));
    } else if (const auto* count = dynamic_cast<const dataquery::DataQueryCountResult*>(result)) {
        setLine(successful_, flag(count->successful));
        setLine(errorMessage_, masked(count->errorMessage));
        setLine(rowCount_, QString::number(count->rowCount));
    } else if (const auto* info = dynamic_cast<const dataquery::DataQueryBrowserInfo*>(result)) {
        setLine(successful_, flag(info->successful));
        setLine(errorMessage_, masked(info->errorMessage));
        setLine(queryName_, masked(info->queryName));
        filters_->setRowCount(static_cast<int>(info->filters.size()));
        for (std::size_t i = 0; i < info->filters.size(); ++i) {
            const auto& filter = info->filters[i];
            if (!filter) continue;
            const QString cells[] = {QString::number(filter->id),
                                     QString::fromStdString(filter->caption),
                                     QString::fromStdString(filter->type_), flag(filter->range),
                                     QString::fromStdString(filter->list)};
            for (int c = 0; c < 5; ++c) {
                filters_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
            }
        }
        form_->setRowVisible(filters_, true);
    }
}

QString InfoPanel::text() const {
    QStringList lines;
    for (int row = 0; row < form_->rowCount(); ++row) {
        auto* label =
            qobject_cast<QLabel*>(form_->itemAt(row, QFormLayout::LabelRole)
                                      ? form_->itemAt(row, QFormLayout::LabelRole)->widget()
                                      : nullptr);
        auto* value =
            qobject_cast<QLabel*>(form_->itemAt(row, QFormLayout::FieldRole)
                                      ? form_->itemAt(row, QFormLayout::FieldRole)->widget()
                                      : nullptr);
        if (label == nullptr || value == nullptr || value->text().isEmpty()) continue;
        lines << label->text() + QLatin1Char(' ') + value->text();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace shell
