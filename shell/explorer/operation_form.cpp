#include "shell/explorer/operation_form.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringListModel>

#include "shell/explorer/params_editor.h"
#include "soap/property_visitor.h"

namespace shell {

namespace {

using dataquery::Operation;

// How a parameter is presented where the plain widget of its kind is not enough.
enum class Widget { byKind, names, comparison };
struct Presentation {
    std::string_view parameter;
    const char* label;
    Widget widget;
    const char* help;
};

const Presentation presentations[] = {
    {"queryName", QT_TRANSLATE_NOOP("shell::OperationForm", "&Query name:"), Widget::names,
     QT_TRANSLATE_NOOP("shell::OperationForm",
                       "The query (browser) to read; the list offers the names the service "
                       "confirmed")},
    {"params", QT_TRANSLATE_NOOP("shell::OperationForm", "P&arams (JSON):"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The DataQueryParams record")},
    {"maxCount", QT_TRANSLATE_NOOP("shell::OperationForm", "Page si&ze:"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "At most this many rows (maxCount)")},
    {"reverse", QT_TRANSLATE_NOOP("shell::OperationForm", "Re&verse:"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "Read the keys in descending order")},
    {"refPrimaryKey", QT_TRANSLATE_NOOP("shell::OperationForm", "Reference &key:"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The primary key the page starts from")},
    {"searchComparison", QT_TRANSLATE_NOOP("shell::OperationForm", "Co&mparison:"),
     Widget::comparison,
     QT_TRANSLATE_NOOP("shell::OperationForm", "How the keys compare with the reference key")},
    {"browserName", QT_TRANSLATE_NOOP("shell::OperationForm", "&Browser name:"), Widget::names,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The browser to describe")},
    {"firm", QT_TRANSLATE_NOOP("shell::OperationForm", "F&irm:"), Widget::byKind, nullptr},
    {"period", QT_TRANSLATE_NOOP("shell::OperationForm", "Perio&d:"), Widget::byKind, nullptr},
    {"language", QT_TRANSLATE_NOOP("shell::OperationForm", "&Language:"), Widget::byKind, nullptr},
};

const Presentation* presentationOf(std::string_view parameter) {
    for (const Presentation& p : presentations) {
        if (p.parameter == parameter) return &p;
    }
    return nullptr;
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QSpinBox* numberField() {
    auto* spin = new QSpinBox;
    spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    spin->setAccelerated(true);
    return spin;
}

}  // namespace

OperationForm::OperationForm(QWidget* parent)
    : QWidget(parent),
      form_(new QFormLayout(this)),
      operation_(new QComboBox(this)),
      description_(new QLabel(this)),
      names_(new QStringListModel(this)) {
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    operation_->setObjectName(QStringLiteral("operationChooser"));
    for (const Operation op : dataquery::allOperations()) {
        const auto& info = dataquery::operationInfo(op);
        operation_->addItem(text(info.name), static_cast<int>(op));
        operation_->setItemData(operation_->count() - 1, text(info.description), Qt::ToolTipRole);
    }
    auto* operationLabel = new QLabel(tr("&Operation:"), this);
    operationLabel->setBuddy(operation_);
    operation_->setAccessibleName(tr("Operation"));
    form_->addRow(operationLabel, operation_);
    description_->setObjectName(QStringLiteral("operationDescription"));
    description_->setWordWrap(true);
    description_->setStyleSheet(QStringLiteral("color: palette(dark);"));
    form_->addRow(QString(), description_);
    chain_ << operation_;

    // One field per parameter of the service, in the order the operations declare them.
    for (const CallField& field : callFields()) {
        const soap::ParameterInfo& parameter = *field.parameter;
        const Presentation* look = presentationOf(parameter.name);
        const Widget kind = look != nullptr ? look->widget : Widget::byKind;
        QWidget* widget = nullptr;
        QWidget* focus = nullptr;
        if (kind == Widget::names) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setModel(names_);
            combo->setInsertPolicy(QComboBox::NoInsert);
            widget = combo;
        } else if (kind == Widget::comparison) {
            auto* combo = new QComboBox(this);
            for (const std::string_view symbol : comparisonSymbols()) combo->addItem(text(symbol));
            widget = combo;
        } else {
            switch (parameter.type->kind) {
                case soap::TypeKind::Integer:
                    widget = numberField();
                    break;
                case soap::TypeKind::Boolean:
                    widget = new QCheckBox(this);
                    break;
                case soap::TypeKind::Record:
                    params_ = new ParamsEditor(this);
                    connect(params_, &ParamsEditor::validityChanged, this,
                            [this] { Q_EMIT validityChanged(isValid()); });
                    widget = params_;
                    focus = params_->editor();
                    break;
                case soap::TypeKind::Text:
                case soap::TypeKind::Array:
                    widget = new QLineEdit(this);
                    break;
            }
        }
        if (focus == nullptr) focus = widget;
        const QString name = text(parameter.name);
        widget->setObjectName(name + QStringLiteral("Field"));
        const QString label = look != nullptr
                                  ? tr(look->label)
                                  : QStringLiteral("%1:").arg(name);  // a parameter yet unknown
        auto* labelWidget = new QLabel(label, this);
        labelWidget->setBuddy(focus);
        focus->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        const QString help = look != nullptr && look->help != nullptr
                                 ? tr(look->help) + QStringLiteral(" (%1)").arg(name)
                                 : name;
        focus->setToolTip(help);
        focus->setAccessibleDescription(help);
        form_->addRow(labelWidget, widget);
        fields_.emplace(parameter.name, focus);
        chain_ << focus;
    }
    connect(operation_, &QComboBox::currentIndexChanged, this, [this] {
        showFieldsOf(call().operation);
        Q_EMIT validityChanged(isValid());
    });
    setCall({});
}

QWidget* OperationForm::fieldFor(std::string_view parameterName) const {
    const auto found = fields_.find(parameterName);
    return found == fields_.end() ? nullptr : found->second;
}

QList<QWidget*> OperationForm::focusChain() const {
    return chain_;
}

void OperationForm::showFieldsOf(Operation operation) {
    description_->setText(text(dataquery::operationInfo(operation).description));
    for (const CallField& field : callFields()) {
        const bool taken = takesParameter(operation, field.parameter->name);
        QWidget* widget = fieldFor(field.parameter->name);
        if (widget == params_->editor()) widget = params_;
        form_->setRowVisible(widget, taken);
    }
}

bool OperationForm::isValid() const {
    return params_->isValid() || !takesParameter(call().operation, "params");
}

void OperationForm::setQueryNames(const QStringList& names) {
    // The lists change under the edited texts, which stay as they are.
    const OperationCall current = call();
    names_->setStringList(names);
    setCall(current);
}

OperationCall OperationForm::call() const {
    OperationCall call;
    call.operation = static_cast<Operation>(operation_->currentData().toInt());
    for (const CallField& field : callFields()) {
        QWidget* widget = fieldFor(field.parameter->name);
        std::visit(soap::Overloaded{
                       [&](std::string OperationCall::*f) {
                           if (widget == params_->editor()) {
                               call.*f = params_->text().toStdString();
                           } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                               call.*f = combo->currentText().toStdString();
                           } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                               call.*f = line->text().toStdString();
                           }
                       },
                       [&](std::int32_t OperationCall::*f) {
                           if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
                               call.*f = spin->value();
                           } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                               call.*f = combo->currentIndex();
                           }
                       },
                       [&](bool OperationCall::*f) {
                           if (auto* check = qobject_cast<QCheckBox*>(widget)) {
                               call.*f = check->isChecked();
                           }
                       },
                   },
                   field.field);
    }
    return call;
}

void OperationForm::setCall(const OperationCall& call) {
    operation_->setCurrentIndex(operation_->findData(static_cast<int>(call.operation)));
    for (const CallField& field : callFields()) {
        QWidget* widget = fieldFor(field.parameter->name);
        std::visit(soap::Overloaded{
                       [&](std::string OperationCall::*f) {
                           const QString value = QString::fromStdString(call.*f);
                           if (widget == params_->editor()) {
                               if (params_->text() != value) params_->setText(value);
                           } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                               combo->setCurrentText(value);
                           } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                               line->setText(value);
                           }
                       },
                       [&](std::int32_t OperationCall::*f) {
                           if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
                               spin->setValue(call.*f);
                           } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                               // A code without a symbol shows none.
                               combo->setCurrentIndex(call.*f < combo->count() ? call.*f : -1);
                           }
                       },
                       [&](bool OperationCall::*f) {
                           if (auto* check = qobject_cast<QCheckBox*>(widget)) {
                               check->setChecked(call.*f);
                           }
                       },
                   },
                   field.field);
    }
    showFieldsOf(call.operation);
}

}  // namespace shell
