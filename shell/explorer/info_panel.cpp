/*
 * Turns one call record into labelled lines of a form, rebuilt from nothing for each record.
 * showRecord removes the old rows, then adds the call, its outcome, what the result says and the
 * time through addLine, which skips empty values; a browser's filters go into a table of their
 * own. text reads the lines back from the layout, so no second copy of what is on show has to be
 * kept in step.
 */
#include "shell/explorer/info_panel.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "dataquery/result_status.h"

namespace shell {

InfoPanel::InfoPanel(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    setObjectName(QStringLiteral("infoPanel"));
}

void InfoPanel::addLine(const QString& label, const QString& name, const QString& value) {
    // An empty errorMessage, for example, leaves no row at all.
    if (value.isEmpty()) return;
    auto* line = new QLabel(value, this);
    line->setObjectName(name);
    line->setWordWrap(true);
    // Markup in a service's text shows as typed; QLabel's automatic format could take it for rich
    // text.
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->setFocusPolicy(Qt::StrongFocus);  // reachable by Tab, and read out there
    line->setAccessibleName(QString(label).remove(QLatin1Char(':')));
    line->setAccessibleDescription(value);
    form_->addRow(label, line);
}

void InfoPanel::addFilters(const dataquery::DataQueryBrowserInfo& info) {
    auto* filters = new QTableWidget(static_cast<int>(info.filters.size()), 5, this);
    filters->setObjectName(QStringLiteral("infoFilters"));
    filters->setAccessibleName(tr("Filters"));
    filters->setHorizontalHeaderLabels(
        {tr("id"), tr("caption"), tr("type"), tr("range"), tr("list")});
    filters->horizontalHeader()->setStretchLastSection(true);
    filters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filters->verticalHeader()->hide();
    for (std::size_t i = 0; i < info.filters.size(); ++i) {
        const auto& filter = info.filters[i];
        // A null filter leaves its row blank: the row count was fixed above from the size of the
        // list, so row i stays filter i.
        if (!filter) continue;
        const QString cells[] = {QString::number(filter->id),
                                 QString::fromStdString(filter->caption),
                                 QString::fromStdString(filter->type_),
                                 filter->range ? QStringLiteral("true") : QStringLiteral("false"),
                                 QString::fromStdString(filter->list)};
        for (int c = 0; c < 5; ++c) {
            filters->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
        }
    }
    form_->addRow(tr("filters:"), filters);
}

void InfoPanel::showRecord(const CallRecord* record, const Redactor& redactor) {
    while (form_->rowCount() > 0) form_->removeRow(0);
    // Null leaves the panel empty, the old rows being gone already.
    if (record == nullptr) return;
    const auto masked = [&redactor](const std::string& text) {
        return QString::fromStdString(redactor(text));
    };
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };

    const std::string_view name = dataquery::operationInfo(record->call.operation).name;
    // Both texts go into one arg call, which fills the places in a single pass: a "%1" or "%2"
    // inside the arguments stays as it is.
    addLine(tr("Call:"), QStringLiteral("infoCall"),
            QStringLiteral("%1(%2)").arg(
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                record->arguments));
    addLine(tr("Outcome:"), QStringLiteral("infoOutcome"), record->summary);
    if (record->outcome == CallRecord::Outcome::fault ||
        record->outcome == CallRecord::Outcome::error) {
        addLine(tr("Error:"), QStringLiteral("infoError"), record->message);
    }
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(record->result.get());
    // A released record is told apart first, so it gets this note in place of the result's lines,
    // whatever statusOf answered.
    if (record->released) {
        addLine(tr("Rows:"), QStringLiteral("infoRows"),
                tr("The result is no longer kept; call again to see it."));
    } else if (status) {
        addLine(tr("successful:"), QStringLiteral("infoSuccessful"), flag(status->successful));
        addLine(tr("errorMessage:"), QStringLiteral("infoErrorMessage"),
                masked(std::string(status->errorMessage)));
        // One of three shapes, tried in this order: rows, a count, a description. Rows that are
        // there but empty still show "0", since the pointer is tested and not the size.
        if (status->rows != nullptr) {
            addLine(tr("Rows:"), QStringLiteral("infoRows"),
                    QString::number(status->rows->rows.size()));
        } else if (status->count) {
            addLine(tr("rowCount:"), QStringLiteral("infoRowCount"),
                    QString::number(*status->count));
        } else if (const auto* info = status->description) {
            addLine(tr("queryName:"), QStringLiteral("infoQueryName"), masked(info->queryName));
            addFilters(*info);
        }
    }
    addLine(tr("Time:"), QStringLiteral("infoTime"),
            tr("%1, %2; %3 sent, %4 received")
                .arg(record->started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     durationText(record->duration), byteText(record->sentBytes),
                     byteText(record->receivedBytes)));
}

// Takes only rows whose label and field are both QLabels, so the filter table is left out. A count
// of 5 reads "rowCount: 5": the colon comes from the label, the blank from here.
QString InfoPanel::text() const {
    QStringList lines;
    for (int row = 0; row < form_->rowCount(); ++row) {
        const QLayoutItem* labelItem = form_->itemAt(row, QFormLayout::LabelRole);
        const QLayoutItem* valueItem = form_->itemAt(row, QFormLayout::FieldRole);
        const auto* label = qobject_cast<QLabel*>(labelItem ? labelItem->widget() : nullptr);
        const auto* value = qobject_cast<QLabel*>(valueItem ? valueItem->widget() : nullptr);
        if (label != nullptr && value != nullptr) lines << label->text() + ' ' + value->text();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace shell
