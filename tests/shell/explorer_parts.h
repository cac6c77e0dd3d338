// The explorer's parts as a test reaches them: by the object names the window gives them,
// the names a screen reader's user or a UI script would find them by too.
#pragma once

#include <QLabel>
#include <QTabWidget>
#include <QTableView>

#include "shell/explorer/explorer_window.h"
#include "shell/explorer/history_panel.h"
#include "shell/explorer/info_panel.h"
#include "shell/explorer/operation_form.h"
#include "shell/explorer/raw_view.h"
#include "shell/explorer/result_sort_filter.h"
#include "shell/explorer/result_table_model.h"

namespace shelltest {

// Looks a child up by its C++ type and its object name together, at any depth below the window, so
// a widget that is renamed or given another class is no longer found and the assertion prints the
// name that was asked for. The accessors below fix both for one part each. The returned pointer
// belongs to the window and dies with it.
template <typename Part>
Part* partOf(const QWidget& window, const char* name) {
    auto* part = window.findChild<Part*>(QString::fromLatin1(name));
    Q_ASSERT_X(part != nullptr, "partOf", name);
    return part;
}

inline shell::OperationForm* formOf(const QWidget& window) {
    return partOf<shell::OperationForm>(window, "operationForm");
}
inline QTableView* rowsViewOf(const QWidget& window) {
    return partOf<QTableView>(window, "rowsView");
}
// The view's model is the sorting proxy, so row numbers taken from the view are rows as sorted and
// filtered.
inline shell::ResultSortFilter* rowsProxyOf(const QWidget& window) {
    return qobject_cast<shell::ResultSortFilter*>(rowsViewOf(window)->model());
}
// Steps through the proxy to the result itself, whose rows keep the order of the answer whatever
// the view sorts or filters.
inline shell::ResultTableModel* rowsModelOf(const QWidget& window) {
    return qobject_cast<shell::ResultTableModel*>(rowsProxyOf(window)->sourceModel());
}
inline shell::InfoPanel* infoOf(const QWidget& window) {
    return partOf<shell::InfoPanel>(window, "infoPanel");
}
inline shell::RawView* rawOf(const QWidget& window) {
    return partOf<shell::RawView>(window, "rawView");
}
inline QTabWidget* tabsOf(const QWidget& window) {
    return partOf<QTabWidget>(window, "resultTabs");
}
inline QLabel* statusLineOf(const QWidget& window) {
    return partOf<QLabel>(window, "statusLine");
}
inline shell::HistoryPanel* historyOf(const QWidget& window) {
    return partOf<shell::HistoryPanel>(window, "historyPanel");
}

}  // namespace shelltest
