// The Settings dialog's field for one setting of the table, made from what the table says of
// it: a list of the values a choice or a flag takes, a line that takes only digits for a
// number, a line for any other text (masked for a secret). Values that the setting cannot
// take cannot be entered, but in a number's line, which may be left empty.
#pragma once

#include <QString>

#include "shell/app/settings.h"

class QWidget;

namespace shell {

// A new field for `setting`, named by its key in the settings file and "Edit"
// ("TimestampEdit"): a QComboBox for a choice or a flag, a QLineEdit for the others.
QWidget* makeSettingField(const Setting& setting);
// The field's value as the settings file writes it.
QString settingFieldText(const QWidget* field);
// Shows `value`; a list shows nothing selected for a value it does not offer.
void setSettingFieldText(QWidget* field, const QString& value);

}  // namespace shell
