#pragma once

#include <QSettings>

// The user's settings of the program (~/.config/Farblabor/Farblabor.conf): the recent files,
// the tool windows' places, the display size.
inline QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}
