// The explorer's History and Raw tabs as a user sees them, without a service: which columns
// show whole, and the Raw tab's two looks of a message.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>

#include <chrono>
#include <memory>
#include <string>

#include "shell/app/exchange_capture.h"
#include "shell/explorer/call_history.h"
#include "shell/explorer/history_panel.h"
#include "shell/explorer/raw_capture.h"
#include "shell/explorer/raw_view.h"

using shell::CallHistory;

namespace {

// Shared by the exchange below and the check that neither look of it shows the password.
const std::string secret = "Raw-Secret-42";
// At 307 characters this is wider than the columns can give it, so the test recognises it by
// equality and leaves it out of the check for whole texts.
const QString fault = QStringLiteral("fault: ") + QString(300, QLatin1Char('f'));

// One call's record as the explorer keeps it, with these arguments and sizes.
std::shared_ptr<shell::CallRecord> recordOf(const QString& arguments, std::int64_t sent,
                                            std::int64_t received, const QString& summary) {
    auto record = std::make_shared<shell::CallRecord>();
    record->call.operation = dataquery::Operation::first;
    record->arguments = arguments;
    record->started = QDateTime(QDate(2026, 3, 4), QTime(12, 34, 56));
    record->duration = std::chrono::milliseconds(2400);
    record->outcome = shell::CallRecord::Outcome::result;
    record->summary = summary;
    record->sentBytes = sent;
    record->receivedBytes = received;
    return record;
}

// An exchange whose request carries the password and whose response has a line far wider
// than any pane.
std::shared_ptr<const shell::RawExchange> exchangeWithALongLine() {
    const shell::Redactor redactor = shell::Redactor::ofSecrets({secret});
    shell::ExchangeCapture capture(redactor, shell::RawExchange::keeping());
    capture.onEvent(soap::TraceEvent::RequestHead, "POST /s HTTP/1.1\r\nHost: h\r\n\r\n");
    // The nonce is not among the secrets given to the redactor, yet the test expects it hidden
    // too. The blank in "a b" must survive when the message is shown as it travelled.
    capture.onEvent(soap::TraceEvent::RequestBody, "<E><H><Password>" + secret +
                                                       "</Password><Nonce>bm9uY2U=</Nonce></H>"
                                                       "<B><q>a b</q></B></E>");
    capture.onEvent(soap::TraceEvent::ResponseHead, "HTTP/1.1 200 OK\r\n\r\n");
    // The 3000 characters have no blank or tag among them, so indenting cannot break the line and
    // only wrapping makes it fit. The password is repeated in the response because both directions
    // are checked.
    capture.onEvent(soap::TraceEvent::ResponseBody,
                    "<r><v>" + std::string(3000, 'x') + "</v><w>" + secret + "</w></r>");
    return std::make_shared<shell::RawExchange>(shell::RawExchange::of(capture.finish(), redactor));
}

}  // namespace

// Runs the two panels on their own, fed with records and exchanges made above. Column widths and
// scroll ranges exist only once a widget is laid out, so the tests show the panel, wait for it and
// let pending events run before they measure.
class ExplorerViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The short columns show their texts whole, however long the arguments are; the
    // arguments take the rest, lose their middle, and their tooltip is the whole list.
    void historyShowsTheShortColumnsWholeAndElidesTheArguments_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("argumentsLength");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("wide window, short arguments") << 1200 << 40 << "18 rows";
        QTest::newRow("wide window, long arguments") << 1200 << 2000 << "18 rows";
        QTest::newRow("usual window, long arguments") << 900 << 2000 << "18 rows";
        QTest::newRow("the explorer's tab, long arguments") << 760 << 2000 << "18 rows";
        QTest::newRow("the explorer's tab, long fault") << 760 << 2000 << fault;
    }
    void historyShowsTheShortColumnsWholeAndElidesTheArguments() {
        QFETCH(int, width);
        QFETCH(int, argumentsLength);
        QFETCH(QString, outcome);
        shell::HistoryPanel panel;
        panel.resize(width, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Whole entries are appended until the length is reached, so the result may be longer than
        // asked: for 40, the opening 35 characters get one entry of 11 and then the ending, 60 in
        // all.
        QString arguments = QStringLiteral("queryName=KTRVItemBrowser, params={");
        while (arguments.size() < argumentsLength) arguments += QStringLiteral("\"firm\": 1, ");
        arguments += QStringLiteral("}, maxCount=18");
        // The newest call stands on top, so this short record ends up in row 1 and the one under
        // test in row 0.
        panel.history()->add(
            recordOf(QStringLiteral("queryName=A"), 900, 1000, QStringLiteral("1 row")));
        // 15 MiB received gives the size column a larger figure to show than the first record
        // does.
        panel.history()->add(recordOf(arguments, 1234, std::int64_t{15} * 1024 * 1024, outcome));
        QApplication::processEvents();

        QTableView* view = panel.view();
        const QHeaderView* header = view->horizontalHeader();
        const QAbstractItemModel* model = view->model();
        // The viewport is the part that really shows cells, without the row header, the frame and
        // the scroll bars.
        const int shownWidth = view->viewport()->width();
        for (const int column : {CallHistory::time, CallHistory::operation, CallHistory::outcome,
                                 CallHistory::duration, CallHistory::bytes}) {
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString text = model->index(row, column).data().toString();
                if (text == fault) continue;  // shown in part, whole in its tooltip
                // The section must be wider than the text, not just as wide, because a cell also
                // needs some margin before it stops eliding.
                QVERIFY2(header->sectionSize(column) > view->fontMetrics().horizontalAdvance(text),
                         qPrintable(title + ": " + text));
            }
            // The right edge of each short column has to lie inside the viewport; otherwise a long
            // argument list could push the columns behind it out of sight although they have their
            // full width.
            QVERIFY2(
                header->sectionViewportPosition(column) + header->sectionSize(column) <= shownWidth,
                qPrintable(title));
        }
        // However narrow the panel, the arguments keep room for the query name, the part that
        // tells calls apart.
        QVERIFY(header->sectionSize(CallHistory::arguments) >=
                view->fontMetrics().horizontalAdvance(QStringLiteral("queryName=KTRVItemBrowser")));
        QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(model->index(0, CallHistory::arguments).data(Qt::ToolTipRole).toString(),
                 arguments);
        QCOMPARE(model->index(0, CallHistory::outcome).data(Qt::ToolTipRole).toString(), outcome);
        // A maximum of 0 means that there is nothing to scroll to: the columns together fit the
        // panel.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    }

    // The Raw tab shows the XML indented or as it travelled, and wraps long lines or
    // scrolls them; both looks mask the password, and only a box the user ticks tells.
    void rawShowsEitherLookOfTheSameMessage() {
        shell::RawView raw;
        raw.resize(700, 500);
        raw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&raw));
        const auto exchange = exchangeWithALongLine();
        raw.showExchange(exchange);
        // Attached after the exchange is shown, so the counts below start from zero with the
        // user's first click.
        QSignalSpy changed(&raw, &shell::RawView::lookChanged);
        auto* indent = raw.findChild<QCheckBox*>(QStringLiteral("rawIndentBox"));
        auto* wrap = raw.findChild<QCheckBox*>(QStringLiteral("rawWrapBox"));
        QVERIFY(indent && wrap);
        // Without a stored look the view starts indented and unwrapped; the clicks below go from
        // there.
        QVERIFY(indent->isChecked());
        QVERIFY(!wrap->isChecked());
        QPlainTextEdit* request = raw.requestText();
        QPlainTextEdit* response = raw.responseText();
        QCOMPARE(request->toPlainText(), QString::fromStdString(exchange->request.shown()));
        QVERIFY2(request->toPlainText().contains(QStringLiteral("\n  <H>")),
                 qPrintable(request->toPlainText()));
        QApplication::processEvents();
        // The pane is 700 wide and the response has a line of over 3000 characters, so without
        // wrapping there must be something to scroll.
        QVERIFY(response->horizontalScrollBar()->maximum() > 0);

        QTest::mouseClick(indent, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!raw.look().indented);
        const QString travelled = request->toPlainText();
        // The switch replaces the text with the other form of the same exchange, so masking has to
        // hold there separately.
        QCOMPARE(travelled, QString::fromStdString(exchange->request.travelled()));
        QVERIFY2(
            travelled.contains(QStringLiteral("POST /s HTTP/1.1\nHost: h\n\n<E><H><Password>")),
            qPrintable(travelled));
        // In this look no line break or indentation is put between the tags, unlike the "\n  <H>"
        // found above.
        QVERIFY(travelled.contains(QStringLiteral("<B><q>a b</q></B></E>")));
        for (const QString& shown : {travelled, response->toPlainText()}) {
            QVERIFY2(!shown.contains(QString::fromStdString(secret)), qPrintable(shown));
            QVERIFY2(!shown.contains(QStringLiteral("bm9uY2U=")), qPrintable(shown));
        }

        QTest::mouseClick(wrap, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        // The signal carries the new look, so a listener need not ask the view for it.
        QCOMPARE(changed.last().first().value<shell::RawLook>().wrapped, true);
        QCOMPARE(response->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(request->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QApplication::processEvents();
        QCOMPARE(response->horizontalScrollBar()->maximum(), 0);

        // Set by the window from what it remembered: the boxes follow, nothing is told.
        raw.setLook({true, false});
        // Still the two from the clicks: setLook moves the boxes without emitting the signal,
        // otherwise restoring a look would count as a choice by the user.
        QCOMPARE(changed.count(), 2);
        QVERIFY(indent->isChecked());
        QVERIFY(!wrap->isChecked());
        QCOMPARE(response->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(request->toPlainText(), QString::fromStdString(exchange->request.shown()));
        // A look chosen before any exchange applies to the next one shown.
        shell::RawView fresh;
        // The first value is the indenting, the second the wrapping, so this is the opposite of
        // the default in both. This view is never shown, which is enough for reading its text and
        // wrap mode but would not be for a scroll range.
        fresh.setLook({false, true});
        fresh.showExchange(exchange);
        QCOMPARE(fresh.requestText()->toPlainText(),
                 QString::fromStdString(exchange->request.travelled()));
        QCOMPARE(fresh.responseText()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ExplorerViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "explorer_views_test.moc"
