// The call the explorer makes next: an operation chooser with the service's nine
// operations and, below it, the fields of the parameters the chosen one takes, built
// from the service's operation table (a spin box for a number, a check box for a flag,
// a line for a text, the JSON editor for a record; the query and browser names as
// editable lists, the comparison code by its symbol).
#pragma once

#include <map>
#include <string>

#include <QWidget>

#include "shell/explorer/operation_call.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QStringListModel;

namespace shell {

class ParamsEditor;

class OperationForm : public QWidget {
    Q_OBJECT
public:
    explicit OperationForm(QWidget* parent = nullptr);

    // What the fields say now (for every parameter, taken by the operation or not).
    dataquery::Call call() const;
    void setCall(const dataquery::Call& call);
    // False while the params record is not valid JSON for an operation that takes it.
    bool isValid() const;
    // The names the query and browser name lists offer.
    void setQueryNames(const QStringList& names);

    QComboBox* operationChooser() const { return operation_; }
    // The widget that edits the parameter (the params editor's text for the record).
    QWidget* fieldFor(const soap::ParameterInfo& parameter) const;
    ParamsEditor* paramsEditor() const { return params_; }
    // The fields in the order Tab visits them, the chooser first.
    QList<QWidget*> focusChain() const;

Q_SIGNALS:
    void validityChanged(bool valid);

private:
    void showFieldsOf(dataquery::Operation operation);

    QFormLayout* form_;
    QComboBox* operation_;
    QLabel* description_;
    ParamsEditor* params_ = nullptr;
    QStringListModel* names_;
    std::map<std::string, QWidget*, std::less<>> fields_;  // by parameter name
    QList<QWidget*> chain_;
};

}  // namespace shell
