/*
 * Swaps path separators between Qt's "/" and the shown form. Both directions consult one
 * process-wide override first and fall back to QDir without it, so setting or clearing the
 * override changes them together.
 */
#include "app/common/display_path.h"

#include <QDir>

namespace vantrel {

namespace {

std::optional<QChar>& separatorForTests() {
    static std::optional<QChar> separator;
    return separator;
}

}  // namespace

QString displayPath(const QString& path) {
    if (const std::optional<QChar> separator = separatorForTests()) {
        QString shown = path;
        return shown.replace(QLatin1Char('/'), *separator);
    }
    return QDir::toNativeSeparators(path);
}

QString pathFromDisplay(const QString& shown) {
    if (const std::optional<QChar> separator = separatorForTests()) {
        QString path = shown;
        // With "\" as the override, "C:\Jeux" becomes "C:/Jeux".
        return path.replace(*separator, QLatin1Char('/'));
    }
    return QDir::fromNativeSeparators(shown);
}

void _setDisplaySeparatorForTests(std::optional<QChar> separator) {
    separatorForTests() = separator;
}

}  // namespace vantrel
