/*
 * Shows one exchange in two read-only panes, request above response, with boxes for the look and a
 * save button in each pane. showExchange keeps a shared hold on the exchange, so a later change of
 * look or a save can go back to it. A box leads through setLook and then lookChanged, while a call
 * to setLook from code changes the same state without a signal. Saving goes from the button
 * through a file dialog to save(), and the outcome leaves by the saved signal.
 */
#include "shell/explorer/raw_view.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include "shell/explorer/call_record.h"
#include "shell/explorer/file_output.h"

namespace shell {

RawView::RawView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rawView"));
    auto* layout = new QVBoxLayout(this);
    auto* looks = new QHBoxLayout;
    indentBox_ = new QCheckBox(tr("Inden&t XML"), this);
    indentBox_->setObjectName(QStringLiteral("rawIndentBox"));
    indentBox_->setToolTip(
        tr("One element a line, indented by its depth; "
           "else the body as it travelled"));
    wrapBox_ = new QCheckBox(tr("Wrap lon&g lines"), this);
    wrapBox_->setObjectName(QStringLiteral("rawWrapBox"));
    wrapBox_->setToolTip(tr("Break lines at the pane's width instead of scrolling sideways"));
    looks->addWidget(indentBox_);
    looks->addWidget(wrapBox_);
    looks->addStretch(1);
    layout->addLayout(looks);
    // Both boxes share this handler, which reads the pair afresh. setLook comes before the signal,
    // so a slot that asks look() gets the new one.
    const auto userChose = [this] {
        setLook({indentBox_->isChecked(), wrapBox_->isChecked()});
        Q_EMIT lookChanged(look_);
    };
    connect(indentBox_, &QCheckBox::toggled, this, userChose);
    connect(wrapBox_, &QCheckBox::toggled, this, userChose);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);
    // addPane makes the widgets as children of the view; putting them in the box's layout hands
    // them over to the box, and so to the splitter.
    auto addTo = [&](const QString& title, const QString& name, bool response) {
        auto* box = new QWidget(splitter);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto* top = new QHBoxLayout;
        Pane pane = addPane(title, name, response);
        auto* label = new QLabel(title, box);
        // The buddy makes the title's mnemonic work: the letter after & in the title moves the
        // focus to the text.
        label->setBuddy(pane.text);
        top->addWidget(label);
        top->addWidget(pane.note, 1);
        top->addWidget(pane.save);
        boxLayout->addLayout(top);
        boxLayout->addWidget(pane.text);
        splitter->addWidget(box);
        return pane;
    };
    request_ = addTo(tr("R&equest"), QStringLiteral("rawRequest"), false);
    response_ = addTo(tr("Res&ponse"), QStringLiteral("rawResponse"), true);
    splitter->setStretchFactor(0, 1);
    // Spare height is shared one to two, so the response grows twice as fast as the request.
    splitter->setStretchFactor(1, 2);
    // Both panes must exist by now. The look equals look_ here, so setLook ticks the boxes and
    // sets the wrapping but shows no texts; the call after it puts both panes in their empty
    // state.
    setLook(look_);
    showExchange(nullptr);
}

void RawView::setLook(const RawLook& look) {
    // Compared before look_ is overwritten. Wrapping is the widget's own affair, but indenting
    // swaps one text for another, and loading a text loses the selection and the scroll position.
    const bool reshow = look.indented != look_.indented;
    look_ = look;
    {
        // Without the blockers, going from indented and unwrapped to plain and wrapped would run
        // userChose after the first setChecked, with the second box still at its old state, and
        // lookChanged would report a choice the user did not make.
        const QSignalBlocker quietIndent(indentBox_);
        const QSignalBlocker quietWrap(wrapBox_);
        indentBox_->setChecked(look.indented);
        wrapBox_->setChecked(look.wrapped);
    }
    applyLook(request_);
    applyLook(response_);
    // The parameter is taken by value, so this passes a second hold on the exchange and the move
    // inside showExchange cannot lose it.
    if (reshow) showExchange(exchange_);
}

void RawView::applyLook(Pane& pane) {
    if (pane.text == nullptr) return;
    pane.text->setLineWrapMode(look_.wrapped ? QPlainTextEdit::WidgetWidth
                                             : QPlainTextEdit::NoWrap);
    // A long run without a space (a digest, a base64 value) is broken too.
    pane.text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

RawView::Pane RawView::addPane(const QString& title, const QString& name, bool response) {
    Pane pane;
    pane.note = new QLabel(this);
    pane.note->setObjectName(name + QStringLiteral("Note"));
    pane.text = new QPlainTextEdit(this);
    pane.text->setObjectName(name + QStringLiteral("Text"));
    pane.text->setReadOnly(true);
    pane.text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The title carries a mnemonic mark that a screen reader should not get: "Res&ponse" becomes
    // "Response".
    pane.text->setAccessibleName(QString(title).remove(QLatin1Char('&')));
    // setReadOnly sets these flags itself, so this line has to follow it to keep selection by
    // keyboard.
    pane.text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane.save = new QPushButton(response ? tr("Save response...") : tr("Save request..."), this);
    pane.save->setObjectName(name + QStringLiteral("Save"));
    connect(pane.save, &QPushButton::clicked, this, [this, response] { saveFromButton(response); });
    return pane;
}

void RawView::showExchange(std::shared_ptr<const RawExchange> exchange) {
    exchange_ = std::move(exchange);
    showMessage(request_, exchange_ ? &exchange_->request : nullptr);
    showMessage(response_, exchange_ ? &exchange_->response : nullptr);
}

void RawView::showMessage(Pane& pane, const RawMessage* message) {
    const bool there = message != nullptr && !message->empty();
    const std::string empty;
    // The named empty string gives the reference something to bind to that lives to the end of the
    // function, and a long text is not copied to choose it.
    const std::string& text =
        !there ? empty : (look_.indented ? message->shown() : message->travelled());
    pane.text->setPlainText(QString::fromStdString(text));
    pane.save->setEnabled(there);
    if (!there) {
        pane.note->setText(tr("nothing travelled"));
    } else if (message->cut()) {
        pane.note->setText(tr("the beginning of a body of %1; Save writes the whole of it")
                               .arg(byteText(message->bodyBytes())));
    } else {
        pane.note->setText(tr("body %1").arg(byteText(message->bodyBytes())));
    }
}

// An empty optional means success. The message writes itself piece by piece into the sink, so a
// spooled body is not loaded whole.
std::optional<QString> RawView::save(bool response, const QString& path) const {
    if (!exchange_) return tr("Nothing to save");
    const RawMessage& message = response ? exchange_->response : exchange_->request;
    return writeWholeFile(path, [&message](const TextSink& out) { message.save(out); });
}

void RawView::saveFromButton(bool response) {
    const QString path = QFileDialog::getSaveFileName(
        this, response ? tr("Save the response") : tr("Save the request"),
        response ? QStringLiteral("response.xml") : QStringLiteral("request.xml"),
        tr("XML (*.xml);;All files (*)"));
    // An empty path means the dialog was cancelled, so nothing is written and no signal is sent.
    if (path.isEmpty()) return;
    const auto problem = save(response, path);
    Q_EMIT saved(problem ? *problem : tr("Saved %1").arg(path));
}

}  // namespace shell
