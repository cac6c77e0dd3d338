/*
 * Builds the window where a call is filled in, run on a worker thread and shown as rows, details,
 * raw exchange and history. Button, menu and paging all lead to start(), which asks about
 * production, saves the arguments and hands the worker a job. Back on this thread, ended() adds
 * the record to the history and, unless cancelled, passes it to showRecord(), whose copy then
 * serves the panels, the exports and paging. One call runs at a time; updateActions() derives what
 * is enabled from the worker, the form and the record on show.
 */
#include "shell/explorer/explorer_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "dataquery/result_status.h"
#include "shell/app/error_text.h"
#include "shell/app/masking_sink.h"
#include "shell/app/page_edges.h"
#include "shell/app/result_json.h"
#include "shell/app/service_session.h"
#include "shell/app/settings_owner.h"
#include "shell/app/trace_printer.h"
#include "shell/desktop/call_worker.h"
#include "shell/desktop/profile_bar.h"
#include "shell/desktop/send_failure_resolver.h"
#include "shell/explorer/call_history.h"
#include "shell/explorer/case_saving.h"
#include "shell/explorer/compare_window.h"
#include "shell/explorer/explorer_call.h"
#include "shell/explorer/file_output.h"
#include "shell/explorer/history_panel.h"
#include "shell/explorer/info_panel.h"
#include "shell/explorer/operation_form.h"
#include "shell/explorer/paging_bar.h"
#include "shell/explorer/params_editor.h"
#include "shell/explorer/raw_view.h"
#include "shell/explorer/result_export.h"
#include "shell/explorer/rows_panel.h"
#include "shell/runner/suite_runner_window.h"
#include "soap/url_password.h"

namespace shell {

namespace {

namespace p = dataquery::parameters;

QString operationText(dataquery::Operation operation) {
    const std::string_view name = dataquery::operationInfo(operation).name;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Null when there is no record, when its result has no status, or when that status carries no
// rows. The pointer returned keeps the whole result alive, so the rows may outlast the record they
// came from.
std::shared_ptr<const dataquery::DataQueryResult> rowsOf(const CallRecord* record) {
    if (record == nullptr) return nullptr;
    const auto status = dataquery::statusOf(record->result.get());
    if (!status || status->rows == nullptr) return nullptr;
    return {record->result, status->rows};  // shares the result's ownership
}

}  // namespace

// The settings owner is made before the window exists, so it can be given its parent only in the
// body. From then on it is deleted with the window.
ExplorerWindow::ExplorerWindow(ProgramSettings settings, QString settingsFile, QWidget* parent)
    : ExplorerWindow(*new SettingsOwner(std::move(settings)), std::move(settingsFile), parent) {
    owner_->setParent(this);
}

// The state is read through the member settingsFile_, as the parameter has been moved from by
// then. settingsFile_ therefore has to stay declared before state_.
ExplorerWindow::ExplorerWindow(SettingsOwner& settings, QString settingsFile, QWidget* parent)
    : QMainWindow(parent),
      owner_(&settings),
      settings_(settings.settings()),
      settingsFile_(std::move(settingsFile)),
      state_(readExplorerState(settingsFile_)),
      worker_(new CallWorker(this)) {
    setObjectName(QStringLiteral("explorerWindow"));
    setWindowTitle(tr("Query Explorer"));
    // The order of building matters. The menus come first because the result panel uses paging_,
    // csvAction_ and jsonAction_, and the form panel precedes the result panel because the history
    // connects to form_.
    buildMenus();
    auto* profiles = new ProfileBar(*owner_, this);
    addToolBar(Qt::TopToolBarArea, profiles);
    connect(profiles, &ProfileBar::shown, this,
            [this] { setWindowTitle(ProfileBar::titled(tr("Query Explorer"), settings_)); });
    setWindowTitle(ProfileBar::titled(tr("Query Explorer"), settings_));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildFormPanel());
    splitter->addWidget(buildResultPanel());
    // Extra width goes to the results; the form keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    // Plain text, as the line shows summaries, names and paths that could otherwise be taken for
    // markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleName(tr("Status"));
    statusBar()->addWidget(status_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("callProgress"));
    progress_->setAccessibleName(tr("Bytes received"));
    progress_->setMaximumWidth(220);
    progress_->setVisible(false);
    statusBar()->addPermanentWidget(progress_);
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(QStringLiteral("elapsedTime"));
    elapsed_->setAccessibleName(tr("Time taken"));
    // Room for a long reading is kept from the start, so the status bar does not shift as the
    // digits change.
    elapsed_->setMinimumWidth(
        elapsed_->fontMetrics().horizontalAdvance(QStringLiteral("00.0 s of 600 s ")));
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addPermanentWidget(elapsed_);
    endpoint_ = new QLabel(this);
    endpoint_->setObjectName(QStringLiteral("endpointLine"));
    statusBar()->addPermanentWidget(endpoint_);

    connect(worker_, &CallWorker::progress, this, &ExplorerWindow::showProgress);
    // The clock only refreshes the text ten times a second while a call runs; the time itself
    // comes from running_.
    clock_.setInterval(100);
    connect(&clock_, &QTimer::timeout, this, [this] { elapsed_->setText(runningTime()); });
    connect(form_, &OperationForm::validityChanged, this, &ExplorerWindow::updateActions);

    // It opens on `first` of the configured browser with the other arguments last used,
    // so Ctrl+Return at once shows the first page.
    dataquery::Call opening = state_.lastCall;
    // The operation and the query name are always replaced, while a remembered browser name is
    // kept and only an empty one is filled from the settings.
    opening.operation = dataquery::Operation::first;
    opening.set(p::queryName, settings_.service.browserName);
    if (opening.text(p::browserName).empty()) {
        opening.set(p::browserName, settings_.service.browserName);
    }
    // The configured browser goes first without appearing twice: [A, B] with B configured is
    // offered as [B, A]. This is a local list, so the remembered names do not change.
    QStringList names = state_.queryNames;
    names.removeAll(QString::fromStdString(settings_.service.browserName));
    names.prepend(QString::fromStdString(settings_.service.browserName));
    form_->setQueryNames(names);
    form_->setCall(opening);
    showEndpoint();
    // Settings applied again (even unchanged) are the explicit reload of the description.
    connect(owner_, &SettingsOwner::changed, this, [this] {
        // Only a mark: nothing is loaded until the next start() takes it along.
        reloadDescription_ = true;
        showEndpoint();
    });
    setTabOrder();
    // With no record this puts every panel into its empty state and sets the actions for the first
    // time, so it has to follow the building of all of them.
    showRecord(nullptr, false);
    showStatus(tr("Ready: Ctrl+Return calls %1 of %2.")
                   .arg(operationText(opening.operation),
                        QString::fromStdString(opening.text(p::queryName))));
    resize(1180, 720);
    form_->operationChooser()->setFocus();
}

// Left to Qt, the worker would be deleted as a child by the base class, after this class's own
// members are gone. Deleting it here also takes it off the window's list of children, so it is not
// deleted twice.
ExplorerWindow::~ExplorerWindow() {
    // The call in progress ends before any part of the window it reports to goes.
    delete worker_;
}

// Runs before the form and the result panel exist. The handlers here reach form_ and the others
// only when triggered, so nothing in this method may use them directly.
void ExplorerWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Settings..."), this, &ExplorerWindow::settingsRequested);
    file->addSeparator();
    csvAction_ = file->addAction(tr("Save rows as &CSV..."), QKeySequence::Save, this,
                                 [this] { saveFromDialog(false); });
    jsonAction_ = file->addAction(tr("Save result as &JSON..."),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                                  [this] { saveFromDialog(true); });
    file->addSeparator();
    file->addAction(tr("&Close"), QKeySequence::Close, this, &QWidget::close);

    QMenu* call = menuBar()->addMenu(tr("&Call"));
    callAction_ = call->addAction(tr("&Call"), this, &ExplorerWindow::callNow);
    callAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    cancelAction_ = call->addAction(tr("Ca&ncel"), QKeySequence(Qt::Key_Escape), this,
                                    &ExplorerWindow::cancelCall);
    call->addSeparator();
    // Made here because its actions belong in the menu as well; buildResultPanel() later moves the
    // bar into its own panel.
    paging_ = new PagingBar(this);
    call->addActions(paging_->actions());
    connect(paging_, &PagingBar::stepRequested, this, &ExplorerWindow::page);
    call->addSeparator();
    // The form's call on this service and another, side by side, in a window of its own.
    compareAction_ = call->addAction(tr("Compa&re with..."), this, [this] {
        // The form's call is taken as it stands at this moment; later edits in the form do not
        // reach the window opened here.
        auto* window = new CompareWindow(
            settings_, settingsFile_.isEmpty() ? SettingsFile::defaultPath() : settingsFile_,
            form_->call(), this);
        // Each use opens another window, so each one is freed on closing instead of staying until
        // this window goes.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->otherSide()->setFocus();
    });
    compareAction_->setObjectName(QStringLiteral("compareAction"));
    // Under Call, not a Tools menu of its own: every letter of "Tools" is already another
    // control's mnemonic in this window.
    call->addAction(tr("Run &Suites..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this,
                    &ExplorerWindow::openSuiteRunner);
}

// The runner is made at the first request and then reused, so a second request brings the same
// window to the front. It is given a function rather than a copy of the settings, so it can ask
// for them again later.
void ExplorerWindow::openSuiteRunner() {
    if (!suiteRunner_) {
        suiteRunner_ = std::make_unique<SuiteRunnerWindow>([this] { return settings(); });
    }
    suiteRunner_->show();
    suiteRunner_->raise();
    suiteRunner_->activateWindow();
}

QWidget* ExplorerWindow::buildFormPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    form_ = new OperationForm(panel);
    layout->addWidget(form_);
    auto* buttons = new QHBoxLayout;
    callButton_ = new QPushButton(tr("Call"), panel);
    callButton_->setObjectName(QStringLiteral("callButton"));
    callButton_->setToolTip(tr("Call the operation (Ctrl+Return)"));
    callButton_->setDefault(true);
    cancelButton_ = new QPushButton(tr("Cancel"), panel);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setToolTip(tr("End the call in progress (Esc)"));
    connect(callButton_, &QPushButton::clicked, this, &ExplorerWindow::callNow);
    connect(cancelButton_, &QPushButton::clicked, this, &ExplorerWindow::cancelCall);
    buttons->addStretch(1);
    buttons->addWidget(callButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    layout->addStretch(1);
    panel->setMinimumWidth(340);
    return panel;
}

QWidget* ExplorerWindow::buildResultPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    // The bar already exists from buildMenus(); here it only changes its parent.
    paging_->setParent(panel);
    layout->addWidget(paging_);

    tabs_ = new QTabWidget(panel);
    tabs_->setObjectName(QStringLiteral("resultTabs"));
    tabs_->setAccessibleName(tr("Result"));
    rows_ = new RowsPanel(tabs_);
    connect(rows_, &RowsPanel::copyRequested, this, &ExplorerWindow::copySelectedRows);
    // The panel's requests go through the menu actions, so a disabled action ignores them and both
    // ways lead to the same dialog.
    connect(rows_, &RowsPanel::saveCsvRequested, csvAction_, &QAction::trigger);
    connect(rows_, &RowsPanel::saveJsonRequested, jsonAction_, &QAction::trigger);
    connect(rows_, &RowsPanel::status, this, &ExplorerWindow::showStatus);
    tabs_->addTab(rows_, tr("&Rows"));
    info_ = new InfoPanel(tabs_);
    tabs_->addTab(info_, tr("I&nfo"));
    raw_ = new RawView(tabs_);
    // The stored look is applied before lookChanged is connected, so that applying it cannot cause
    // a write of the settings file.
    raw_->setLook(state_.rawLook);
    connect(raw_, &RawView::saved, this, &ExplorerWindow::showStatus);
    connect(raw_, &RawView::lookChanged, this, [this](const RawLook& look) {
        state_.rawLook = look;
        writeExplorerState(settingsFile_, state_);
    });
    tabs_->addTab(raw_, tr("Ra&w"));
    historyPanel_ = new HistoryPanel(tabs_);
    // A record picked in the history is shown without changing the tab, so the user can go on
    // through the list.
    connect(historyPanel_, &HistoryPanel::recordPicked, this,
            [this](const std::shared_ptr<const CallRecord>& record) { showRecord(record, false); });
    // Reusing a record only fills the form; the call waits for the user to start it.
    connect(historyPanel_, &HistoryPanel::reuseRequested, form_, &OperationForm::setCall);
    connect(historyPanel_, &HistoryPanel::saveAsCaseRequested, this,
            &ExplorerWindow::saveCaseFromDialog);
    tabs_->addTab(historyPanel_, tr("&History"));
    layout->addWidget(tabs_, 1);
    return panel;
}

// Links neighbours pair by pair: a chain of a, b, c sets a before b and then b before c. It needs
// both panels built. A control added to the window has to be put into this chain to get its place
// in the order.
void ExplorerWindow::setTabOrder() {
    QList<QWidget*> chain = form_->focusChain();
    chain << callButton_ << cancelButton_;
    for (QPushButton* button : paging_->buttons()) chain << button;
    chain << tabs_ << rows_->focusChain();
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// An address that a call really used comes first. Without one, a configured service description is
// named as the place the address will come from, and failing that the configured endpoint is
// shown. Applying settings calls this without an address, so the one from an earlier call
// disappears.
void ExplorerWindow::showEndpoint(const QString& used) {
    QString user = QString::fromStdString(settings_.service.userName);
    if (!settings_.profile.empty()) {
        user = tr("%1: %2").arg(QString::fromStdString(settings_.profile), user);
    }
    const std::string& description = settings_.connection.serviceDescription;
    if (!used.isEmpty()) {
        endpoint_->setText(tr("%1 at %2").arg(user, used));
    } else if (!description.empty()) {
        endpoint_->setText(tr("%1 at the address in %2")
                               .arg(user, QString::fromStdString(soap::displayedUrl(description))));
    } else {
        endpoint_->setText(tr("%1 at %2")
                               .arg(user, QString::fromStdString(
                                              soap::displayedUrl(settings_.service.endpointUrl))));
    }
}

bool ExplorerWindow::busy() const {
    return worker_->busy();
}

void ExplorerWindow::callNow() {
    start(form_->call());
}

// Answers true at once for a profile that is not production or was already confirmed in this
// window. A refusal is not remembered, so the next call asks again. The confirmation is kept by
// profile name, so switching to another production profile asks anew.
bool ExplorerWindow::productionConfirmed() {
    if (!settings_.production || confirmedProfiles_.contains(settings_.profile)) return true;
    QMessageBox ask(QMessageBox::Warning, tr("Production"),
                    tr("\"%1\" is a production profile: this call reaches the production "
                       "service. Call it?")
                        .arg(QString::fromStdString(settings_.profile)),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("productionQuestion"));
    // Cancel is the default, so a Return pressed out of habit does not send the call.
    ask.setDefaultButton(QMessageBox::Cancel);
    if (ask.exec() != QMessageBox::Yes) return false;
    // Once a session: asking before every call would teach clicking Yes.
    confirmedProfiles_.insert(settings_.profile);
    return true;
}

// The one way to the worker, for paging as well as for the button and the menu. The conditions are
// tested here again and not left to the disabled controls, since it can be called directly.
void ExplorerWindow::start(const dataquery::Call& call) {
    if (worker_->busy() || !form_->isValid()) return;
    if (!productionConfirmed()) {
        showStatus(tr("Not called: the production profile was not confirmed."));
        return;
    }
    // The arguments used are remembered whatever comes of the call; never a text that
    // holds the password, should one have been typed into a field.
    rememberCall(state_, call, settings_.service.password);
    writeExplorerState(settingsFile_, state_);

    // Shared by the job, which fills it on the worker thread, and by the completion handler, which
    // reads it on this one. The handler runs only after the job is done, so the two need no lock.
    auto record = std::make_shared<CallRecord>();
    // The job gets copies of the settings, the call and the file path, so changes made in the
    // window meanwhile do not reach a running call. The window itself goes in as a QPointer, which
    // turns null if the window is destroyed. The exchange takes the reload mark and clears it, so
    // one applying of the settings leads to one reload.
    worker_->start(
        [settings = settings_, call, record, file = settingsFile_, window = QPointer<QWidget>(this),
         reload = std::exchange(reloadDescription_, false)](ServiceSession& session) {
            const auto cancelled = [&session] { return session.cancelled(); };
            // The session takes this call's settings before the call is made, so a change of
            // profile takes effect with the next call.
            session.reset(settings,
                          windowResolver(window.data(), cancelled, {file, settings.profile}));
            *record = runExplorerCall(session, call, reload);
        },
        // On this thread, once the job is done with the record.
        [this, record, call](const std::exception_ptr& error) {
            // An exception can end the job outside runExplorerCall(), for instance in reset(),
            // before the record is filled. A failed record is then built here, so ended() has one
            // to show either way.
            if (error) *record = failedRecord(call, error, redactorOf(settings_));
            ended(record);
        });
    running_.start();
    clock_.start();
    elapsed_->setText(runningTime());
    // A range of 0 to 0 makes Qt show a busy bar; showProgress() sets a real range once the total
    // size is known.
    progress_->setRange(0, 0);
    progress_->setFormat(QString());
    progress_->setVisible(true);
    showStatus(tr("Calling %1...").arg(operationText(call.operation)));
    // Has to come after the worker has started, since it asks busy() to turn Call off and Cancel
    // on.
    updateActions();
}

// The limit is in seconds, and zero or less means none: with 600 the text ends in "of 600 s", with
// 0 it is the time taken alone.
QString ExplorerWindow::runningTime() const {
    const QString taken = durationText(std::chrono::milliseconds(running_.elapsed()));
    const std::int64_t limit = settings_.connection.maxTime;
    return limit > 0 ? tr("%1 of %2 s").arg(taken).arg(limit) : taken;
}

// Only asks the worker to stop. The call is over when ended() runs, and until then the window
// stays busy.
void ExplorerWindow::cancelCall() {
    if (!worker_->busy()) return;
    worker_->cancel();
    showStatus(tr("Cancelling..."));
}

// Runs on this thread for every outcome. The time measured in the record replaces the last tick of
// the clock, and a cancelled call goes into the history too, though it leaves the page on show as
// it is.
void ExplorerWindow::ended(const std::shared_ptr<CallRecord>& record) {
    clock_.stop();
    progress_->setVisible(false);
    elapsed_->setText(durationText(record->duration));
    if (!record->endpoint.isEmpty()) showEndpoint(record->endpoint);
    historyPanel_->history()->add(record);
    const QString operation = operationText(record->call.operation);
    if (record->outcome == CallRecord::Outcome::cancelled) {
        // Nothing new to show: the page on show stays.
        showStatus(tr("%1 cancelled after %2.").arg(operation, durationText(record->duration)));
    } else {
        showRecord(record, true);
        // The file is written and the list offered again only when the names or their order
        // changed; repeating the call for the name already first does neither.
        if (rememberNames(state_, *record, settings_.service.password)) {
            writeExplorerState(settingsFile_, state_);
            offerNames();
        }
        showStatus(tr("%1: %2 in %3, %4 received.")
                       .arg(operation, record->summary, durationText(record->duration),
                            byteText(record->receivedBytes)));
    }
    // Needed for a cancelled call, where showRecord() does not run and Cancel would otherwise stay
    // enabled.
    updateActions();
}

// Puts one record, or none, into all panels. `pickTab` is set for a call that has just ended and
// not for a record picked from the history. The copy shares the result and the exchange instead of
// duplicating them.
void ExplorerWindow::showRecord(const std::shared_ptr<const CallRecord>& record, bool pickTab) {
    // A copy: the history may let go of its record's result while this one is on show.
    shown_ = record ? std::make_shared<const CallRecord>(*record) : nullptr;
    const auto rows = rowsOf(shown_.get());
    rows_->showRows(rows);
    info_->showRecord(shown_.get(), redactorOf(settings_));
    raw_->showExchange(shown_ ? shown_->raw : nullptr);
    if (pickTab && shown_) {
        // The indexes follow the order of addTab() in buildResultPanel(): 0 is Rows, 1 is Info. A
        // failure, or a result without rows, opens Info.
        const bool rowsToShow = rows && shown_->outcome == CallRecord::Outcome::result;
        tabs_->setCurrentIndex(rowsToShow ? 0 : 1);
    }
    // The keys paging goes by: empty slots of the array are no rows.
    if (const auto keys = rows ? pageKeyRange(*rows) : std::nullopt) {
        paging_->showPage(tr("%1: keys %2 to %3")
                              .arg(operationText(shown_->call.operation))
                              .arg(keys->first)
                              .arg(keys->second));
    } else {
        // Rows without a key range are an empty page and say so; a record without rows, or no
        // record, clears the text.
        paging_->showPage(rows ? tr("%1: no rows").arg(operationText(shown_->call.operation))
                               : QString());
    }
    updateActions();
}

// Works everything out afresh from the current state, so it may be called at any time once the
// window is built. It has to run after each change of the worker, the form's validity or the
// record on show.
void ExplorerWindow::updateActions() {
    const bool idle = !worker_->busy();
    const bool callable = idle && form_->isValid();
    callAction_->setEnabled(callable);
    callButton_->setEnabled(callable);
    cancelAction_->setEnabled(!idle);
    cancelButton_->setEnabled(!idle);
    const auto rows = rowsOf(shown_.get());
    paging_->enableSteps(shown_ ? &shown_->call : nullptr, rows.get(), idle);
    // CSV needs rows, JSON any result: a query description, for example, can be saved as JSON
    // only.
    const bool hasRows = rows != nullptr;
    const bool hasResult = shown_ && shown_->result;
    csvAction_->setEnabled(hasRows);
    jsonAction_->setEnabled(hasResult);
    rows_->enableExport(hasRows, hasResult);
    // Idle but not callable leaves one cause, a form that is not valid, so the tip gives its
    // message. During a call the usual tip stays.
    if (!callable && idle) {
        callButton_->setToolTip(
            tr("The params record is not valid JSON: %1").arg(form_->paramsEditor()->message()));
    } else {
        callButton_->setToolTip(tr("Call the operation (Ctrl+Return)"));
    }
}

// Steps from the call and the rows on show, not from the form, so edits made there since do not
// change where the next page begins. A step that leads nowhere gives no call, and nothing happens.
void ExplorerWindow::page(PageStep step) {
    const auto rows = rowsOf(shown_.get());
    if (!rows || worker_->busy()) return;
    const std::optional<dataquery::Call> call = pageCall(step, shown_->call, *rows);
    if (!call) return;
    // The form says what is being called, so the next Ctrl+Return repeats it.
    form_->setCall(*call);
    start(*call);
}

// A report that arrives after the call has ended is ignored, so it cannot change the hidden bar.
void ExplorerWindow::showProgress(qint64 received, qint64 total) {
    if (!worker_->busy()) return;
    // The added 1 keeps a small body from giving the range 0 to 0, which Qt shows as busy: 500
    // bytes give 500 / 1024 + 1 = 1. Without a known total the bar stays busy and shows just the
    // bytes received.
    if (total > 0) {
        // Kilobytes, so a body past 2 GB still fits the bar's int.
        progress_->setRange(0, static_cast<int>(total / 1024) + 1);
        progress_->setValue(static_cast<int>(received / 1024));
        progress_->setFormat(tr("%1 of %2").arg(byteText(received), byteText(total)));
    } else {
        progress_->setRange(0, 0);
        progress_->setFormat(byteText(received));
    }
    progress_->setToolTip(tr("%1 received").arg(byteText(received)));
}

void ExplorerWindow::showStatus(const QString& text) {
    status_->setText(text);
    status_->setAccessibleDescription(text);
}

// The configured browser may be missing from the remembered names, as one never confirmed or
// pushed out by twenty newer ones. It is then offered last, so it can still be chosen.
void ExplorerWindow::offerNames() {
    QStringList offered = state_.queryNames;
    const QString setting = QString::fromStdString(settings_.service.browserName);
    if (!offered.contains(setting)) offered.append(setting);
    form_->setQueryNames(offered);
}

std::optional<QString> ExplorerWindow::saveCsv(const QString& path) const {
    return rows_->saveCsv(path, redactorOf(settings_));
}

// Returns the problem, or nothing on success, as saveCsv() does. The JSON passes through the
// masking sink on its way to the file, and finish() has to follow the last of it.
std::optional<QString> ExplorerWindow::saveJson(const QString& path) const {
    const soap::Remotable* result = shown_ ? shown_->result.get() : nullptr;
    return writeWholeFile(path, [&](const TextSink& out) {
        MaskingSink masked(redactorOf(settings_), out);
        writeJson(result, masked.sink());
        masked.finish();
    });
}

void ExplorerWindow::saveFromDialog(bool json) {
    // Tests the action that belongs to the format, so nothing is asked when there is nothing to
    // save.
    if (json ? !jsonAction_->isEnabled() : !csvAction_->isEnabled()) return;
    const QString name = shown_ ? operationText(shown_->call.operation) : QStringLiteral("result");
    const QString path = QFileDialog::getSaveFileName(
        this, json ? tr("Save the result as JSON") : tr("Save the rows as CSV"),
        name + (json ? QStringLiteral(".json") : QStringLiteral(".csv")),
        json ? tr("JSON (*.json);;All files (*)") : tr("CSV (*.csv);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    const auto problem = json ? saveJson(path) : saveCsv(path);
    showStatus(problem ? *problem : tr("Saved %1").arg(path));
}

// The path is remembered only once the case has been added, so a failed attempt leaves the earlier
// suite file as the one proposed next time. The name in the message is the one the append filled
// in.
std::optional<QString> ExplorerWindow::saveCase(const QString& path, const CallRecord& record) {
    QString name;
    auto problem = appendCaseToSuite(path, record, settings_.service.password, &name);
    if (problem) return problem;
    state_.suiteFile = path;
    writeExplorerState(settingsFile_, state_);
    showStatus(tr("Added the case \"%1\" to %2").arg(name, path));
    return std::nullopt;
}

void ExplorerWindow::saveCaseFromDialog(const std::shared_ptr<const CallRecord>& record) {
    // Appending: the file chosen is kept, never replaced, so no overwrite question.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Add the call to a suite"),
        state_.suiteFile.isEmpty() ? QStringLiteral("suite.yaml") : state_.suiteFile,
        tr("Suites (*.yaml *.yml);;All files (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    // Only a problem is shown here, as saveCase() reports success itself.
    if (const auto problem = saveCase(path, *record)) showStatus(*problem);
}

void ExplorerWindow::copySelectedRows() {
    rows_->copySelectedRows(redactorOf(settings_));
}

// Closing asks the call to stop but does not wait for it; the destructor does that. The suite
// runner was made without a parent, so it would stay open if it were not closed here.
void ExplorerWindow::closeEvent(QCloseEvent* event) {
    cancelCall();
    if (suiteRunner_) suiteRunner_->close();  // a tool of this window: its run ends with it
    QMainWindow::closeEvent(event);
}

}  // namespace shell
