#pragma once

#include <QObject>
#include <QStringView>
#include <vector>

// The first component whose object name equals the name with the letters A to Z compared
// without regard to case, searched in the given order; nullptr when there is none.
QObject* findComponent(const std::vector<QObject*>& components, QStringView name);
