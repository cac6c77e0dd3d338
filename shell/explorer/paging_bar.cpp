/*
 * Builds a button and an action for each page step from one table and keeps the two in step. A
 * click on a button triggers its action, and the action emits stepRequested, so button, shortcut
 * and menu share one path. The bar fetches no page itself: enableSteps works out from the call and
 * page it is given which steps are possible, and showPage sets the line of text.
 */
#include "shell/explorer/paging_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace shell {

namespace {

struct PagingStep {
    PageStep step;
    const char* text;
    QKeySequence key;
    const char* help;
};

// The order here is the order on the bar and in actions_ and buttons_, and enableSteps uses one
// index for the three. The texts are only marked for translation here; the constructor looks them
// up with tr().
const PagingStep pagingSteps[] = {
    {PageStep::first, QT_TRANSLATE_NOOP("shell::PagingBar", "First"),
     QKeySequence(Qt::ALT | Qt::Key_Home),
     QT_TRANSLATE_NOOP("shell::PagingBar", "The first page of the query")},
    {PageStep::previous, QT_TRANSLATE_NOOP("shell::PagingBar", "Previous"),
     QKeySequence(Qt::ALT | Qt::Key_PageUp),
     QT_TRANSLATE_NOOP("shell::PagingBar",
                       "The page before this one: previous from the first row's key")},
    {PageStep::next, QT_TRANSLATE_NOOP("shell::PagingBar", "Next"),
     QKeySequence(Qt::ALT | Qt::Key_PageDown),
     QT_TRANSLATE_NOOP("shell::PagingBar",
                       "The page after this one: next from the last row's key")},
    {PageStep::last, QT_TRANSLATE_NOOP("shell::PagingBar", "Last"),
     QKeySequence(Qt::ALT | Qt::Key_End),
     QT_TRANSLATE_NOOP("shell::PagingBar", "The last page of the query")},
};

}  // namespace

PagingBar::PagingBar(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const PagingStep& kind : pagingSteps) {
        const QString name = tr("%1 page").arg(tr(kind.text));
        auto* action = new QAction(name, this);
        action->setShortcut(kind.key);
        const PageStep step = kind.step;
        connect(action, &QAction::triggered, this, [this, step] { Q_EMIT stepRequested(step); });
        auto* button = new QPushButton(tr(kind.text), this);
        button->setObjectName(QStringLiteral("page%1Button").arg(tr(kind.text)));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            tr(kind.help), kind.key.toString(QKeySequence::NativeText)));
        button->setAccessibleName(name);
        // A disabled action ignores trigger(), so a click cannot get past the action's state.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        layout->addWidget(button);
        actions_ << action;
        buttons_ << button;
    }
    label_->setObjectName(QStringLiteral("pageLabel"));
    layout->addWidget(label_, 1);
}

void PagingBar::enableSteps(const dataquery::Call* shown, const dataquery::DataQueryResult* page,
                            bool idle) {
    // pageCall is handed dereferenced pointers, so the null checks must stand before it in the
    // condition.
    for (qsizetype i = 0; i < actions_.size(); ++i) {
        const bool possible = idle && shown != nullptr && page != nullptr &&
                              pageCall(pagingSteps[i].step, *shown, *page).has_value();
        actions_[i]->setEnabled(possible);
        buttons_[i]->setEnabled(possible);
    }
}

void PagingBar::showPage(const QString& text) {
    label_->setText(text);
}

}  // namespace shell
