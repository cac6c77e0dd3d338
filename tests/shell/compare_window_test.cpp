// The explorer's "Compare with...": the form's call on the explorer's service and on
// another, side by side, against mocks in this process: each line's sign and colour, the
// facts that differ, paging both sides together, and a side that cannot be called.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "modal_handler.h"
#include "shell/compare/aligned_rows.h"
#include "shell/explorer/compare_window.h"
#include "shell/explorer/explorer_window.h"
#include "wsse/registration.h"

using shelltest::InProcessMock;

namespace {

namespace p = dataquery::parameters;

shell::ProgramSettings settingsFor(const InProcessMock& mock) {
    shell::ProgramSettings settings;
    settings.service.endpointUrl = mock.endpoint();
    settings.service.userName = InProcessMock::user;
    settings.service.password = InProcessMock::password;
    settings.service.browserName = "KTRVItemBrowser";
    return settings;
}

dataquery::Call firstPage(std::int32_t rows) {
    dataquery::Call call(dataquery::Operation::first);
    call.set(p::queryName, std::string("KTRVItemBrowser"));
    call.set(p::maxCount, rows);
    return call;
}

// Column 0 holds the sign, column 1 the key.
QStringList signsOf(const QTableWidget* table) {
    QStringList signs;
    for (int r = 0; r < table->rowCount(); ++r) signs << table->item(r, 0)->text();
    return signs;
}

QStringList keysOf(const QTableWidget* table) {
    QStringList keys;
    for (int r = 0; r < table->rowCount(); ++r) keys << table->item(r, 1)->text();
    return keys;
}

int columnOf(const QTableWidget* table, const QString& header) {
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)->text() == header) return c;
    }
    return -1;
}

}  // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<InProcessMock> left_;
    std::unique_ptr<InProcessMock> right_;

    void compareWith(shell::CompareWindow& window, const std::string& other) {
        QSignalSpy shown(&window, &shell::CompareWindow::shown);
        window.otherSide()->setCurrentText(QString::fromStdString(other));
        window.findChild<QPushButton*>(QStringLiteral("compareButton"))->click();
        QVERIFY(shown.wait(10000));
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent-dq-compare"));
        left_ = std::make_unique<InProcessMock>();
        // Row 2 changed, rows 3 and 4 removed, row 0 added: the first page of 4 rows ends
        // at key 4 on the left, at 5 on the right.
        right_ = std::make_unique<InProcessMock>(
            "UPDATE ktrv_items SET name = 'Item two' WHERE id = 2;"
            "DELETE FROM ktrv_items WHERE id IN (3, 4);"
            "INSERT INTO ktrv_items VALUES (0, 'Item 0', 0.5, '2024-01-01');"
            "UPDATE ktrv_items SET amount = 1 WHERE id = 7;");
    }
    void cleanupTestCase() {
        left_.reset();
        right_.reset();
    }

    void marksEachLineBySignAndColour() {
        shell::CompareWindow window(settingsFor(*left_), {}, firstPage(4));
        window.show();
        compareWith(window, right_->endpoint());
        const QTableWidget* left = window.leftTable();
        const QTableWidget* right = window.rightTable();
        // Left's order first (1 2 3 4), then what only the right has (0 5).
        QCOMPARE(signsOf(left), (QStringList{"=", "\u2260", "\u2212", "\u2212", "+", "+"}));
        QCOMPARE(signsOf(right), signsOf(left));
        QCOMPARE(keysOf(left), (QStringList{"1", "2", "3", "4", "", ""}));
        QCOMPARE(keysOf(right), (QStringList{"1", "2", "", "", "0", "5"}));
        const int name = columnOf(left, QStringLiteral("name"));
        const int amount = columnOf(left, QStringLiteral("amount"));
        QVERIFY(name > 1 && amount > 1);
        QCOMPARE(right->item(1, name)->text(), QStringLiteral("Item two"));
        // The changed cell is coloured, the unchanged one next to it is not.
        QVERIFY(left->item(1, name)->background().style() != Qt::NoBrush);
        QCOMPARE(left->item(1, amount)->background().style(), Qt::NoBrush);
        // Removed and added lines are coloured apart from each other and from a change.
        const QColor changed = left->item(1, name)->background().color();
        const QColor removed = left->item(2, name)->background().color();
        const QColor added = right->item(4, name)->background().color();
        QVERIFY(changed != removed && removed != added && added != changed);
        const auto* legend = window.findChild<QLabel*>(QStringLiteral("compareLegend"));
        for (const char* sign : {"=", "\u2260", "\u2212", "+"}) {
            QVERIFY(legend->text().contains(QString::fromUtf8(sign)));
        }
        const auto* status = window.findChild<QLabel*>(QStringLiteral("compareStatus"));
        QCOMPARE(status->text(),
                 QStringLiteral("1 the same, 1 changed, 2 only left, 2 only right"));
    }

    void pagesBothSidesTogether() {
        shell::CompareWindow window(settingsFor(*left_), {}, firstPage(4));
        window.show();
        compareWith(window, right_->endpoint());
        QSignalSpy shown(&window, &shell::CompareWindow::shown);
        window.findChild<QPushButton*>(QStringLiteral("compareNext"))->click();
        QVERIFY(shown.wait(10000));
        // Each side goes on from its own last key: left after 4, right after 5.
        QCOMPARE(keysOf(window.leftTable()), (QStringList{"5", "6", "7", "8", ""}));
        QCOMPARE(keysOf(window.rightTable()), (QStringList{"", "6", "7", "8", "9"}));
        QCOMPARE(signsOf(window.leftTable()), (QStringList{"\u2212", "=", "\u2260", "=", "+"}));
        window.findChild<QPushButton*>(QStringLiteral("comparePrevious"))->click();
        QVERIFY(shown.wait(10000));
        QCOMPARE(keysOf(window.leftTable()).first(), QStringLiteral("1"));
    }

    void factsThatDifferAreListed() {
        dataquery::Call count(dataquery::Operation::getRowCount);
        count.set(p::queryName, std::string("KTRVItemBrowser"));
        shell::CompareWindow window(settingsFor(*left_), {}, count);
        window.show();
        compareWith(window, right_->endpoint());
        const auto* facts = window.findChild<QLabel*>(QStringLiteral("compareFacts"));
        QCOMPARE(facts->text(), QStringLiteral("\u2260 rowCount: 300 | 299"));
    }

    void theExplorerOpensItOnTheFormsCall() {
        shell::ExplorerWindow explorer(settingsFor(*left_));
        explorer.show();
        auto* action = explorer.findChild<QAction*>(QStringLiteral("compareAction"));
        QVERIFY(action != nullptr);
        action->trigger();
        auto* window = explorer.findChild<shell::CompareWindow*>();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowTitle().contains(QStringLiteral("first")));
        compareWith(*window, right_->endpoint());
        QVERIFY(window->leftTable()->rowCount() > 0);
    }

    // A production side is called only once the user says yes, as the explorer asks.
    void aProductionSideIsCalledOnlyWhenConfirmed() {
        shell::ProgramSettings production = settingsFor(*left_);
        production.profile = "prod";
        production.production = true;
        for (const auto answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
            shell::CompareWindow window(production, {}, firstPage(4));
            window.show();
            QString asked;
            const shelltest::ModalHandler handler([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box == nullptr || box->objectName() != QStringLiteral("productionQuestion")) {
                    return;
                }
                asked = box->text();
                box->button(answer)->click();
            });
            window.otherSide()->setCurrentText(QString::fromStdString(right_->endpoint()));
            QSignalSpy shown(&window, &shell::CompareWindow::shown);
            window.findChild<QPushButton*>(QStringLiteral("compareButton"))->click();
            QVERIFY(asked.contains(QStringLiteral("\"prod\"")));
            if (answer == QMessageBox::Cancel) {
                QVERIFY(!window.busy());
                QCOMPARE(window.leftTable()->rowCount(), 0);
            } else {
                QVERIFY(shown.wait(10000));
                QVERIFY(window.leftTable()->rowCount() > 0);
            }
        }
    }

    void aSideThatCannotBeCalledIsNamed() {
        shell::CompareWindow window(settingsFor(*left_), {}, firstPage(4));
        window.show();
        compareWith(window, "http://someone:Url-Secret-9@127.0.0.1:1/unreachable");
        const auto* status = window.findChild<QLabel*>(QStringLiteral("compareStatus"));
        QVERIFY2(status->text().startsWith(
                     QStringLiteral("The right side (http://127.0.0.1:1/unreachable)")),
                 qPrintable(status->text()));
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            QVERIFY2(!label->text().contains(QStringLiteral("Url-Secret-9")),
                     qPrintable(label->text()));
            QVERIFY(!label->text().contains(QString::fromLatin1(InProcessMock::password)));
        }
    }
};

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    QApplication app(argc, argv);
    CompareWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "compare_window_test.moc"
