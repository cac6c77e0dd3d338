/*
 * Makes the dialog's field for a setting and carries text into and out of it. The widget's class
 * is the only record of which sort of field it is: the two text functions test for a QComboBox and
 * take whatever else they get for a QLineEdit. A new sort of field therefore needs a case in both.
 */
#include "shell/window/setting_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace shell {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString fromView(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Up to 18 digits: every such number fits the 64 bits a number setting holds.
constexpr auto numberPattern = "[0-9]{0,18}";

}  // namespace

QWidget* makeSettingField(const Setting& setting) {
    const SettingDescription& description = setting.description;
    QWidget* field = nullptr;
    if (const auto choices = choicesOf(description); !choices.empty()) {
        auto* list = new QComboBox;
        for (const std::string_view choice : choices) list->addItem(fromView(choice));
        field = list;
    } else {
        auto* line = new QLineEdit;
        switch (description.kind) {
            case SettingKind::secret:
                line->setEchoMode(QLineEdit::Password);
                break;
            case SettingKind::url:
                line->setInputMethodHints(Qt::ImhUrlCharactersOnly);
                break;
            case SettingKind::number:
                line->setInputMethodHints(Qt::ImhDigitsOnly);
                // The validator is a child of the line and is deleted with it.
                line->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QString::fromLatin1(numberPattern)), line));
                break;
            default:
                break;
        }
        field = line;
    }
    field->setObjectName(fromView(description.name) + QStringLiteral("Edit"));
    field->setToolTip(fromView(description.help).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // The '&' in a caption marks its shortcut key and is no part of the name a screen reader
    // should speak.
    field->setAccessibleName(fromView(setting.caption).remove(QLatin1Char('&')));
    return field;
}

QString settingFieldText(const QWidget* field) {
    if (const auto* list = qobject_cast<const QComboBox*>(field)) return list->currentText();
    return static_cast<const QLineEdit*>(field)->text();
}

void setSettingFieldText(QWidget* field, const QString& value) {
    if (auto* list = qobject_cast<QComboBox*>(field)) {
        // findText compares the whole text, case included, and gives -1 for no match, which clears
        // the selection.
        list->setCurrentIndex(list->findText(value));
    } else {
        static_cast<QLineEdit*>(field)->setText(value);
    }
}

}  // namespace shell
