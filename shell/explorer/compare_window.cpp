/*
 * Makes one call on two services and lays their rows side by side, aligned by line. compare()
 * settles who the other side is and opens a session for each; nextPage() and previousPage() go
 * through step(), which reuses those sessions with new calls. Both ways end in run(), which starts
 * the worker thread, and the worker hands its outcomes back to present() on the window's thread. A
 * joinable job_ is what marks the window as busy: compare() and step() return early then, so the
 * sessions are not replaced under the worker.
 */
#include "shell/explorer/compare_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/app/params_json.h"
#include "shell/app/service_session.h"
#include "shell/app/service_side.h"
#include "shell/app/settings_file.h"
#include "shell/compare/aligned_rows.h"
#include "shell/compare/outcome_facts.h"
#include "shell/explorer/operation_call.h"

namespace shell {

namespace {

// Each mark has its sign, so the colour is never the only thing that tells.
struct MarkLook {
    // UTF-8, so it has to be read with QString::fromUtf8.
    const char* sign;
    // Left invalid for lines that are the same, which get no background.
    QColor colour;
    // The untranslated text; it goes through QObject::tr() where it is shown.
    const char* meaning;
};

MarkLook lookOf(LineMark mark) {
    switch (mark) {
        case LineMark::same:
            return {"=", QColor(), "the same"};
        case LineMark::changed:
            return {"\u2260", QColor(255, 230, 140), "changed: the coloured cells differ"};
        case LineMark::onlyLeft:
            return {"\u2212", QColor(255, 190, 190), "only left"};
        case LineMark::onlyRight:
            return {"+", QColor(190, 235, 190), "only right"};
    }
    return {"?", QColor(), ""};
}

QString legendText() {
    QString text = QObject::tr("Legend:");
    // The legend takes its signs from lookOf(), as the tables do, so the two cannot drift apart.
    for (const LineMark mark :
         {LineMark::same, LineMark::changed, LineMark::onlyLeft, LineMark::onlyRight}) {
        const MarkLook look = lookOf(mark);
        text +=
            QStringLiteral("   %1 %2").arg(QString::fromUtf8(look.sign), QObject::tr(look.meaning));
    }
    return text;
}

QTableWidget* makeTable(const QString& name, QWidget* parent) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    return table;
}

// Null both when the side was not called and when its outcome has no rows. The pointer is
// borrowed, so do not use it after the outcome is replaced.
const dataquery::DataQueryResult* rowsOf(const std::optional<CallOutcome>& outcome) {
    return outcome ? outcome->rows() : nullptr;
}

// Fills one side. Both tables get the same lines and columns in the same order, so row r means the
// same line left and right. Two data columns make four table columns: the sign, the key and the
// two values.
void fill(QTableWidget* table, const std::vector<AlignedLine>& lines,
          const std::vector<std::string>& columns, bool left) {
    QStringList headers{QStringLiteral("\u00b1"), QObject::tr("key")};
    for (const std::string& column : columns) headers << QString::fromStdString(column);
    // Drops the items and headers of the previous page; the dimensions are set anew below.
    table->clear();
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const AlignedLine& line = lines[static_cast<std::size_t>(r)];
        const MarkLook look = lookOf(line.mark);
        // Null when this side has no such row. The line is still drawn, with an empty key and
        // empty values, to keep the two tables level.
        const dataquery::DataQueryResultRow* row = left ? line.left : line.right;
        auto* sign = new QTableWidgetItem(QString::fromUtf8(look.sign));
        sign->setToolTip(QObject::tr(look.meaning));
        sign->setTextAlignment(Qt::AlignCenter);
        table->setItem(r, 0, sign);
        // A line the other side alone has is coloured on both sides, empty on this one.
        const bool wholeLine = line.mark == LineMark::onlyLeft || line.mark == LineMark::onlyRight;
        if (wholeLine) sign->setBackground(look.colour);
        if (line.mark == LineMark::changed) sign->setBackground(look.colour);
        auto* key = new QTableWidgetItem(row ? QString::number(row->primaryKey) : QString());
        if (wholeLine) key->setBackground(look.colour);
        table->setItem(r, 1, key);
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const std::string& alias = columns[static_cast<std::size_t>(c)];
            QString value;
            if (row != nullptr) {
                // Cells are found by alias and not by position, since the column list is shared by
                // both sides and a row may lack some of them. Null entries are passed over, the
                // first match wins, and no match leaves the cell empty.
                for (const auto& column : row->columns) {
                    if (column && column->columnAlias == alias) {
                        value = QString::fromStdString(column->columnValue);
                        break;
                    }
                }
            }
            auto* item = new QTableWidgetItem(value);
            // On a changed line only the differing cells are coloured, while a line that one side
            // alone has is coloured all the way across.
            if (wholeLine || line.changedColumns.contains(alias)) {
                item->setBackground(look.colour);
            }
            // The first two columns hold the sign and the key, so value c goes to column c + 2.
            table->setItem(r, c + 2, item);
        }
    }
    table->resizeColumnsToContents();
}

QString factsText(const std::optional<CallOutcome>& left, const std::optional<CallOutcome>& right) {
    // With one side not called there is nothing to set against the other, so the label is emptied.
    if (!left || !right) return {};
    const std::vector<FieldDifference> differences =
        differingFacts(factsOf(*left), factsOf(*right));
    QString text;
    for (const FieldDifference& difference : differences) {
        // One line for each difference, in the form "≠ what: left | right"; the last line break is
        // trimmed off below.
        text += QStringLiteral("\u2260 %1: %2 | %3\n")
                    .arg(QString::fromStdString(difference.what),
                         QString::fromStdString(difference.left),
                         QString::fromStdString(difference.right));
    }
    return text.trimmed();
}

}  // namespace

CompareWindow::CompareWindow(ProgramSettings left, QString settingsFile, dataquery::Call call,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      leftSettings_(std::move(left)),
      settingsFile_(std::move(settingsFile)) {
    // Both sides start from the same call. The title below reads calls_[0], because `call` has
    // been moved from by then.
    calls_[0] = call;
    calls_[1] = std::move(call);
    setObjectName(QStringLiteral("compareWindow"));
    setWindowTitle(tr("Compare: %1")
                       .arg(QString::fromUtf8(
                           dataquery::operationInfo(calls_[0]->operation).name.data(),
                           static_cast<qsizetype>(
                               dataquery::operationInfo(calls_[0]->operation).name.size()))));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(tr("Compare &with:"), this);
    other_ = new QComboBox(this);
    other_->setObjectName(QStringLiteral("compareWith"));
    other_->setEditable(true);
    other_->setMinimumContentsLength(40);
    other_->setAccessibleName(tr("Profile or endpoint URL to compare with"));
    other_->setToolTip(tr("A profile name or an endpoint URL (http:// or https://)"));
    for (const std::string& name : SettingsFile(settingsFile_).profileNames()) {
        // Comparing a profile with itself is not offered, though its name can still be typed.
        if (name != leftSettings_.profile) other_->addItem(QString::fromStdString(name));
    }
    // Adding items to an empty combo box selects the first one; clearing the text makes the user
    // name the other side on purpose.
    other_->setCurrentText(QString());
    label->setBuddy(other_);
    compareButton_ = new QPushButton(tr("&Compare"), this);
    compareButton_->setObjectName(QStringLiteral("compareButton"));
    compareButton_->setDefault(true);
    top->addWidget(label);
    top->addWidget(other_, 1);
    top->addWidget(compareButton_);
    layout->addLayout(top);

    auto* legend = new QLabel(legendText(), this);
    legend->setObjectName(QStringLiteral("compareLegend"));
    layout->addWidget(legend);
    facts_ = new QLabel(this);
    facts_->setObjectName(QStringLiteral("compareFacts"));
    // Values from the services are shown here, and plain text keeps Qt from reading them as
    // markup.
    facts_->setTextFormat(Qt::PlainText);
    layout->addWidget(facts_);

    auto* tables = new QSplitter(Qt::Horizontal, this);
    // Each table under the name of its side.
    const auto titled = [&](const QString& name, QLabel*& title) {
        auto* side = new QWidget(tables);
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(0, 0, 0, 0);
        title = new QLabel(side);
        title->setTextFormat(Qt::PlainText);
        auto* table = makeTable(name, side);
        column->addWidget(title);
        column->addWidget(table, 1);
        tables->addWidget(side);
        return table;
    };
    leftTable_ = titled(QStringLiteral("leftRows"), leftTitle_);
    rightTable_ = titled(QStringLiteral("rightRows"), rightTitle_);
    // A profile's name is preferred; settings without one are shown by a label made from their
    // endpoint.
    leftTitle_->setText(
        tr("Left: %1")
            .arg(QString::fromStdString(leftSettings_.profile.empty()
                                            ? sideLabel(leftSettings_.service.endpointUrl)
                                            : leftSettings_.profile)));
    rightTitle_->setText(tr("Right: (not called yet)"));
    leftTable_->setAccessibleName(tr("Rows of this service"));
    rightTable_->setAccessibleName(tr("Rows of the other service"));
    layout->addWidget(tables, 1);
    // The lines are aligned, so both sides scroll together.
    connect(leftTable_->verticalScrollBar(), &QScrollBar::valueChanged,
            rightTable_->verticalScrollBar(), &QScrollBar::setValue);
    // The two connections do not chase each other for ever, because a scroll bar emits
    // valueChanged only when its value really changes.
    connect(rightTable_->verticalScrollBar(), &QScrollBar::valueChanged,
            leftTable_->verticalScrollBar(), &QScrollBar::setValue);

    auto* bottom = new QHBoxLayout;
    previous_ = new QPushButton(tr("&Previous page"), this);
    previous_->setObjectName(QStringLiteral("comparePrevious"));
    next_ = new QPushButton(tr("&Next page"), this);
    next_->setObjectName(QStringLiteral("compareNext"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("compareStatus"));
    status_->setTextFormat(Qt::PlainText);
    bottom->addWidget(previous_);
    bottom->addWidget(next_);
    bottom->addWidget(status_, 1);
    layout->addLayout(bottom);

    connect(compareButton_, &QPushButton::clicked, this, &CompareWindow::compare);
    // This window is no QDialog, so the default button does not answer Enter by itself; the line
    // edit's signal does.
    connect(other_->lineEdit(), &QLineEdit::returnPressed, this, &CompareWindow::compare);
    connect(next_, &QPushButton::clicked, this, &CompareWindow::nextPage);
    connect(previous_, &QPushButton::clicked, this, &CompareWindow::previousPage);
    resize(1100, 600);
    // No session exists yet, so this turns both page buttons off.
    updateButtons();
}

// The flag comes first, as both sessions hold a pointer to it and can cut a running call short;
// the join then waits for the worker, which still uses this object and its sessions. Destroying a
// thread that is still joinable would end the program.
CompareWindow::~CompareWindow() {
    cancelled_ = true;
    finishJob();
}

// Joining also makes busy() false again. Without a job it does nothing, so callers need not check.
void CompareWindow::finishJob() {
    if (job_.joinable()) job_.join();
}

void CompareWindow::compare() {
    if (busy()) return;
    const QString other = other_->currentText().trimmed();
    // Each early return from here to the production question leaves the sessions and the rows on
    // show as they were.
    if (other.isEmpty()) {
        status_->setText(tr("Name a profile or an endpoint URL to compare with."));
        return;
    }
    ProgramSettings right;
    try {
        if (isEndpointSide(other.toStdString())) {
            // A URL: these settings with that endpoint (and no service description, which
            // would name another one).
            right = leftSettings_;
            right.service.endpointUrl = other.toStdString();
            right.connection.serviceDescription.clear();
        } else {
            // An unknown or unreadable profile surfaces as an exception, which is shown in the
            // status line instead of leaving the slot.
            right = resolveSideSettings(other.toStdString(), {});
        }
    } catch (const std::exception& error) {
        status_->setText(tr("The other side (%1): %2").arg(other, QString::fromUtf8(error.what())));
        return;
    }
    // As the explorer does before its first call to production: the user says yes.
    QStringList production;
    if (leftSettings_.production) production << QString::fromStdString(leftSettings_.profile);
    if (right.production) production << QString::fromStdString(right.profile);
    if (!production.isEmpty()) {
        QMessageBox ask(QMessageBox::Warning, tr("Production"),
                        tr("\"%1\" is a production profile: comparing calls the production "
                           "service. Call it?")
                            .arg(production.join(QStringLiteral("\", \""))),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        ask.setObjectName(QStringLiteral("productionQuestion"));
        ask.setDefaultButton(QMessageBox::Cancel);
        // Cancel is the default, and closing the box counts as no. The question belongs to
        // compare() alone; page steps reuse the sessions agreed to here and do not ask again.
        if (ask.exec() != QMessageBox::Yes) return;
    }
    rightName_ = QString::fromStdString(sideLabel(other.toStdString()));
    // Each comparison gets new sessions, also for the left side. Both are given the address of
    // cancelled_, so one flag stops whichever is being called.
    sides_[0] = std::make_unique<ServiceSession>(
        leftSettings_, SessionOptions{tr("this service").toStdString(), &cancelled_, {}});
    sides_[1] = std::make_unique<ServiceSession>(
        std::move(right), SessionOptions{rightName_.toStdString(), &cancelled_, {}});
    // The left side's call goes to both. run() takes its arguments by value, so they are copied
    // before it overwrites calls_.
    run(calls_[0], calls_[0]);
}

void CompareWindow::nextPage() {
    step(true);
}

void CompareWindow::previousPage() {
    step(false);
}

// Each side steps from its own call and its own rows, since the same page may end at different
// rows on the two services. A side that yields no page is passed on as none and is not called;
// when neither yields one, nothing happens.
void CompareWindow::step(bool forward) {
    if (busy() || !sides_[0]) return;
    std::optional<dataquery::Call> next[2];
    for (int side = 0; side < 2; ++side) {
        const auto* rows = rowsOf(outcomes_[side]);
        if (calls_[side] && rows != nullptr) {
            next[side] =
                pageCall(forward ? PageStep::next : PageStep::previous, *calls_[side], *rows);
        }
    }
    if (!next[0] && !next[1]) return;
    run(next[0], next[1]);
}

void CompareWindow::run(std::optional<dataquery::Call> left, std::optional<dataquery::Call> right) {
    // Assigning to a thread that is still joinable would end the program, so an old job is joined
    // first.
    finishJob();
    calls_[0] = std::move(left);
    calls_[1] = std::move(right);
    // Cleared before the worker starts, or an earlier cancel would stop the new calls too.
    cancelled_ = false;
    status_->setText(tr("Calling both sides..."));
    // The worker gets its own copies of the calls but reads sides_ through `this`, so the sessions
    // must stay in place until the job is joined. It touches no widget.
    job_ = std::thread([this, left = calls_[0], right = calls_[1]] {
        Outcomes outcomes;
        const std::optional<dataquery::Call>* calls[2] = {&left, &right};
        // The sides are called one after the other, left first. Trouble on the left ends the loop,
        // so the right side is then not called at all.
        for (int side = 0; side < 2 && outcomes.trouble.isEmpty(); ++side) {
            if (!*calls[side]) continue;
            try {
                const dataquery::DataQueryParams params = paramsOf(**calls[side]);
                (side == 0 ? outcomes.left : outcomes.right) =
                    callForOutcome(*sides_[side], **calls[side], params);
            } catch (...) {
                // An exception that left the thread function would end the program, so whatever is
                // thrown becomes a text naming the side. The session words it, as it knows its own
                // label.
                outcomes.trouble = tr("The %1 side (%2) could not be called: %3")
                                       .arg(side == 0 ? tr("left") : tr("right"),
                                            QString::fromStdString(sides_[side]->label()),
                                            QString::fromStdString(
                                                sides_[side]->errorText(std::current_exception())));
            }
        }
        // Widgets may be used only on their own thread, so the outcomes are copied into a queued
        // call that runs there. Qt drops that call if the window is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, outcomes] { present(outcomes); }, Qt::QueuedConnection);
    });
    // Called after job_ is set, so that busy() is already true and the buttons go off.
    updateButtons();
}

void CompareWindow::present(const Outcomes& outcomes) {
    // Posting this call was the worker's last step, so the join hardly waits. It has to come
    // before updateButtons(), which would otherwise still find the window busy.
    finishJob();
    if (!outcomes.trouble.isEmpty()) {
        status_->setText(outcomes.trouble);
        updateButtons();
        // Emitted on this path too, so that a listener waiting for the end of a comparison is not
        // left waiting.
        Q_EMIT shown();
        return;
    }
    outcomes_[0] = outcomes.left;
    outcomes_[1] = outcomes.right;
    // The lines point at rows of the outcomes, so they are built from the stored outcomes_ and
    // used only within this method.
    const std::vector<AlignedLine> lines =
        alignRows(rowsOf(outcomes_[0]), rowsOf(outcomes_[1]), CompareOptions{});
    // One column list for both tables keeps their cells level, even when a column occurs on one
    // side only.
    const std::vector<std::string> columns = columnUnion(lines);
    fill(leftTable_, lines, columns, true);
    fill(rightTable_, lines, columns, false);
    rightTitle_->setText(tr("Right: %1").arg(rightName_));
    facts_->setText(factsText(outcomes_[0], outcomes_[1]));
    int counts[4] = {0, 0, 0, 0};
    // The mark's value is the index, which needs the enumerators to run from 0 to 3 in the order
    // of the status text: same, changed, only left, only right.
    for (const AlignedLine& line : lines) ++counts[static_cast<int>(line.mark)];
    status_->setText(tr("%1 the same, %2 changed, %3 only left, %4 only right")
                         .arg(counts[0])
                         .arg(counts[1])
                         .arg(counts[2])
                         .arg(counts[3]));
    updateButtons();
    Q_EMIT shown();
}

void CompareWindow::updateButtons() {
    const bool idle = !busy();
    compareButton_->setEnabled(idle);
    // One side with a further page is enough, since step() can go on with that side alone.
    bool pages = false;
    for (int side = 0; side < 2; ++side) {
        const auto* rows = rowsOf(outcomes_[side]);
        pages = pages || (calls_[side] && rows != nullptr &&
                          pageCall(PageStep::next, *calls_[side], *rows).has_value());
    }
    next_->setEnabled(idle && sides_[0] && pages);
    previous_->setEnabled(idle && sides_[0] && pages);
}

}  // namespace shell
