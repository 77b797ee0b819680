/*
 * Looks an object up by name in a linear scan, folding just A to Z, so an accented letter must
 * match exactly.
 */
#include "platform/components.h"

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameNameIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

QObject* findComponent(const std::vector<QObject*>& components, QStringView name)
{
    for (QObject* component : components) {
        // A null entry is skipped, and a match ends the search, so list order decides between
        // duplicates.
        if (component && sameNameIgnoringCase(component->objectName(), name))
            return component;
    }
    return nullptr;
}
