/*
 * Separates names that Windows keeps from names it would turn into something else;
 * isPlainWindowsName runs its character and ending checks first and finishes with
 * isWindowsDeviceName, which also works alone.
 */
#include "app/common/windows_names.h"

#include <QString>

namespace vantrel {

bool isWindowsDeviceName(QStringView name) {
    // Without a dot indexOf gives -1 and left() then returns the whole name; "com1.tar.gz" is cut
    // at its first dot to "com1".
    QStringView base = name.left(name.indexOf(u'.'));
    while (!base.isEmpty() && base.back() == u' ') base.chop(1);
    if (base.compare(u"CON", Qt::CaseInsensitive) == 0 || base.compare(u"PRN", Qt::CaseInsensitive) == 0 ||
        base.compare(u"AUX", Qt::CaseInsensitive) == 0 || base.compare(u"NUL", Qt::CaseInsensitive) == 0 ||
        base.compare(u"CONIN$", Qt::CaseInsensitive) == 0 ||
        base.compare(u"CONOUT$", Qt::CaseInsensitive) == 0)
        return true;
    // Exactly four characters, so first(3) and base[3] below stay in bounds; "COM10" is no device
    // name.
    if (base.size() != 4) return false;
    const QStringView stem = base.first(3);
    if (stem.compare(u"COM", Qt::CaseInsensitive) != 0 && stem.compare(u"LPT", Qt::CaseInsensitive) != 0)
        return false;
    const char16_t digit = base[3].unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

bool isPlainWindowsName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    static const QString kForbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || kForbidden.contains(c)) return false;
    }
    if (name.back() == u'.' || name.back() == u' ') return false;
    return !isWindowsDeviceName(name);
}

}  // namespace vantrel
