// The paging bar above the result: First, Previous, Next and Last, each a button and an
// action of the Call menu with its shortcut, and the line that says which keys the page on
// show holds. A step is possible only when the call on show pages a query (pageCall).
#pragma once

#include <QList>
#include <QWidget>

#include "shell/explorer/operation_call.h"

class QAction;
class QLabel;
class QPushButton;

namespace shell {

class PagingBar : public QWidget {
    Q_OBJECT
public:
    explicit PagingBar(QWidget* parent = nullptr);

    // The four steps' actions, for the Call menu, and their buttons, in step order.
    QList<QAction*> actions() const { return actions_; }
    QList<QPushButton*> buttons() const { return buttons_; }

    // Enables the steps the call on show allows from its page; none while a call runs.
    void enableSteps(const dataquery::Call* shown, const dataquery::DataQueryResult* page,
                     bool idle);
    // "first: keys 1 to 10", "first: no rows", or nothing.
    void showPage(const QString& text);

Q_SIGNALS:
    void stepRequested(shell::PageStep step);

private:
    QList<QAction*> actions_;
    QList<QPushButton*> buttons_;
    QLabel* label_;
};

}  // namespace shell
