/*
 * Builds one input field per service parameter and converts between those fields and a
 * dataquery::Call. The constructor picks each widget from the presentations table or the
 * parameter's type and keeps it in fields_, which call reads and setCall fills by the widget's
 * class. Choosing an operation only shows or hides rows, so hidden fields keep their values and
 * call carries them too. The params editor is special: fields_ and the focus chain hold its inner
 * editor, while the layout holds the whole ParamsEditor.
 */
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

namespace shell {

namespace {

using dataquery::Operation;
namespace p = dataquery::parameters;

// How a parameter is presented where the plain widget of its kind is not enough.
enum class Widget { byKind, names, comparison };
// Labels and helps are only marked for translation in the table; the constructor runs them through
// tr. A null help leaves the parameter's name as the tooltip.
struct Presentation {
    const soap::ParameterInfo* parameter;
    const char* label;
    Widget widget;
    const char* help;
};

const Presentation presentations[] = {
    {&p::queryName, QT_TRANSLATE_NOOP("shell::OperationForm", "&Query name:"), Widget::names,
     QT_TRANSLATE_NOOP("shell::OperationForm",
                       "The query (browser) to read; the list offers the names the service "
                       "confirmed")},
    {&p::params, QT_TRANSLATE_NOOP("shell::OperationForm", "P&arams (JSON):"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The DataQueryParams record")},
    {&p::maxCount, QT_TRANSLATE_NOOP("shell::OperationForm", "Page si&ze:"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "At most this many rows (maxCount)")},
    {&p::reverse, QT_TRANSLATE_NOOP("shell::OperationForm", "Re&verse:"), Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "Read the keys in descending order")},
    {&p::refPrimaryKey, QT_TRANSLATE_NOOP("shell::OperationForm", "Reference &key:"),
     Widget::byKind,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The primary key the page starts from")},
    {&p::searchComparison, QT_TRANSLATE_NOOP("shell::OperationForm", "Co&mparison:"),
     Widget::comparison,
     QT_TRANSLATE_NOOP("shell::OperationForm", "How the keys compare with the reference key")},
    {&p::browserName, QT_TRANSLATE_NOOP("shell::OperationForm", "&Browser name:"), Widget::names,
     QT_TRANSLATE_NOOP("shell::OperationForm", "The browser to describe")},
    {&p::firm, QT_TRANSLATE_NOOP("shell::OperationForm", "F&irm:"), Widget::byKind, nullptr},
    {&p::period, QT_TRANSLATE_NOOP("shell::OperationForm", "Perio&d:"), Widget::byKind, nullptr},
    {&p::language, QT_TRANSLATE_NOOP("shell::OperationForm", "&Language:"), Widget::byKind,
     nullptr},
};

// Null for a parameter the table lacks; the constructor then goes by its type and labels it with
// its name, so a new parameter still gets a field.
const Presentation* presentationOf(const soap::ParameterInfo& parameter) {
    for (const Presentation& look : presentations) {
        if (look.parameter->name == parameter.name) return &look;
    }
    return nullptr;
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QSpinBox* numberField() {
    // No parent here: adding the row to the form gives it one.
    auto* spin = new QSpinBox;
    // QSpinBox starts out with 0 to 99 and clamps what it is given; the full range lets any int32
    // argument pass through setCall and call unchanged.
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
    setObjectName(QStringLiteral("operationForm"));
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    operation_->setObjectName(QStringLiteral("operationChooser"));
    for (const Operation op : dataquery::allOperations()) {
        const auto& info = dataquery::operationInfo(op);
        // The operation travels as the item's data, so call and setCall do not depend on the order
        // of the list.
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
    for (const soap::ParameterInfo* each : dataquery::parameters::all) {
        const soap::ParameterInfo& parameter = *each;
        const Presentation* look = presentationOf(parameter);
        const Widget kind = look != nullptr ? look->widget : Widget::byKind;
        QWidget* widget = nullptr;
        QWidget* focus = nullptr;
        if (kind == Widget::names) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setModel(names_);
            // The name fields share names_, so Enter in one must not add its text to the list of
            // the other.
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
                    // There is room for one Record parameter: params_ keeps a single editor, and
                    // isValid and showFieldsOf use it without a null check, so the parameter list
                    // must contain one.
                    params_ = new ParamsEditor(this);
                    connect(params_, &ParamsEditor::validityChanged, this,
                            [this] { Q_EMIT validityChanged(isValid()); });
                    widget = params_;
                    // Label, tooltip and focus belong on the editor the user types in, not on the
                    // widget around it.
                    focus = params_->editor();
                    break;
                // An Array is edited as plain text too; call and setCall handle it as a string.
                case soap::TypeKind::Text:
                case soap::TypeKind::Array:
                    widget = new QLineEdit(this);
                    break;
            }
        }
        if (focus == nullptr) focus = widget;
        const QString name = text(parameter.name);
        // The parameter maxCount gives "maxCountField"; for params the name goes on the whole
        // ParamsEditor.
        widget->setObjectName(name + QStringLiteral("Field"));
        const QString label = look != nullptr
                                  ? tr(look->label)
                                  : QStringLiteral("%1:").arg(name);  // a parameter yet unknown
        auto* labelWidget = new QLabel(label, this);
        labelWidget->setBuddy(focus);
        focus->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        // The service's own name closes the help: "Read the keys in descending order (reverse)".
        const QString help = look != nullptr && look->help != nullptr
                                 ? tr(look->help) + QStringLiteral(" (%1)").arg(name)
                                 : name;
        focus->setToolTip(help);
        focus->setAccessibleDescription(help);
        form_->addRow(labelWidget, widget);
        fields_.emplace(parameter.name, focus);
        chain_ << focus;
    }
    // Connected only now: adding the first operation already changed the current index, and
    // showFieldsOf needs every field to exist.
    connect(operation_, &QComboBox::currentIndexChanged, this, [this] {
        showFieldsOf(call().operation);
        Q_EMIT validityChanged(isValid());
    });
    setCall(dataquery::Call());
}

// Answers the widget that takes the focus, which for params is the inner editor; null for a
// parameter the form has no field for.
QWidget* OperationForm::fieldFor(const soap::ParameterInfo& parameter) const {
    const auto found = fields_.find(parameter.name);
    return found == fields_.end() ? nullptr : found->second;
}

// The chooser first, then the fields in parameter order, hidden ones included.
QList<QWidget*> OperationForm::focusChain() const {
    return chain_;
}

void OperationForm::showFieldsOf(Operation operation) {
    description_->setText(text(dataquery::operationInfo(operation).description));
    for (const soap::ParameterInfo* parameter : dataquery::parameters::all) {
        QWidget* widget = fieldFor(*parameter);
        // setRowVisible finds a row by the widget put in the layout, and that is the ParamsEditor,
        // not the editor inside it.
        if (widget == params_->editor()) widget = params_;
        form_->setRowVisible(widget, dataquery::takes(operation, *parameter));
    }
}

bool OperationForm::isValid() const {
    // Broken params do not block an operation that takes none, though their text stays in the
    // hidden field.
    return params_->isValid() || !dataquery::takes(call().operation, p::params);
}

void OperationForm::setQueryNames(const QStringList& names) {
    // The lists change under the edited texts, which stay as they are.
    const dataquery::Call current = call();
    names_->setStringList(names);
    setCall(current);
}

// Reads every field, shown or not. The widget's class decides the alternative the value holds,
// which has to match what setCall takes out for the same parameter.
dataquery::Call OperationForm::call() const {
    dataquery::Call call(static_cast<Operation>(operation_->currentData().toInt()));
    for (const soap::ParameterInfo* parameter : dataquery::parameters::all) {
        QWidget* widget = fieldFor(*parameter);
        if (widget == params_->editor()) {
            call.set(*parameter, params_->text().toStdString());
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            call.set(*parameter, std::int32_t{spin->value()});
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            call.set(*parameter, check->isChecked());
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            call.set(*parameter, line->text().toStdString());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The comparison by its code; the names by their text.
            if (combo->isEditable()) {
                call.set(*parameter, combo->currentText().toStdString());
            } else {
                // The index is the code, as in comparisonSymbols: the third entry, "=", gives 2;
                // no choice gives -1.
                call.set(*parameter, std::int32_t{combo->currentIndex()});
            }
        }
    }
    return call;
}

// Each value must hold the type its widget stands for: std::get throws on another.
void OperationForm::setCall(const dataquery::Call& call) {
    // A changed operation fires currentIndexChanged here, while the other fields still hold the
    // old call.
    operation_->setCurrentIndex(operation_->findData(static_cast<int>(call.operation)));
    for (const soap::ParameterInfo* parameter : dataquery::parameters::all) {
        QWidget* widget = fieldFor(*parameter);
        const dataquery::ArgumentValue& value = call.value(*parameter);
        if (widget == params_->editor()) {
            const QString json = QString::fromStdString(std::get<std::string>(value));
            // Equal text is not set again, so setQueryNames, which puts the same call back, leaves
            // the editor alone.
            if (params_->text() != json) params_->setText(json);
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            spin->setValue(std::get<std::int32_t>(value));
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            check->setChecked(std::get<bool>(value));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(QString::fromStdString(std::get<std::string>(value)));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->isEditable()) {
                combo->setCurrentText(QString::fromStdString(std::get<std::string>(value)));
            } else {
                // A code without a symbol shows none.
                const std::int32_t code = std::get<std::int32_t>(value);
                combo->setCurrentIndex(code < combo->count() ? code : -1);
            }
        }
    }
    // Needed when the operation was already the chosen one: then no signal came to show its rows.
    showFieldsOf(call.operation);
}

}  // namespace shell
