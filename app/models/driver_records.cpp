/*
 * Derives display labels for a PnP device from its raw identifiers, and recognises the texts that
 * stand for a missing version or date. Vendor and product ids are cut out of the hardware id by
 * pattern, and the provider label builds on the vendor id before it turns to the manufacturer
 * text. Nothing is stored back in the record, so each call reflects its current fields.
 */
#include "app/models/driver_records.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

// The pattern must capture the digits in its first group. Upper case is required by providerLabel,
// which compares exactly: "ven_10de" has to come out as "10DE".
QString fourHexAfter(const QString& hardwareId, const QRegularExpression& pattern) {
    const QRegularExpressionMatch m = pattern.match(hardwareId);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

struct Label {
    const char* key;
    const char* label;  // UTF-8
};

}  // namespace

QString driverNotGivenText() {
    return QStringLiteral("Non communiquée");
}

bool isDriverNotGivenText(const QString& text) {
    // Trimming and lower-casing leave accents in place, so the accented and plain spellings are
    // each compared.
    const QString lower = text.trimmed().toLower();
    return lower.isEmpty() || lower == QStringLiteral("non communiquée") ||
           lower == QLatin1String("non communiquee") || lower == QStringLiteral("non communiqué") ||
           lower == QLatin1String("non communique");
}

QString HardwareDevice::vendorId() const {
    static const QRegularExpression kVendor(QStringLiteral("VEN_([0-9A-Fa-f]{4})"),
                                            QRegularExpression::CaseInsensitiveOption);
    return fourHexAfter(hardwareId, kVendor);
}

QString HardwareDevice::productId() const {
    static const QRegularExpression kProduct(QStringLiteral("DEV_([0-9A-Fa-f]{4})"),
                                             QRegularExpression::CaseInsensitiveOption);
    return fourHexAfter(hardwareId, kProduct);
}

QString HardwareDevice::componentLabel() const {
    // Not the scanner's class table (_componentFromClass): the two differ on purpose ("Souris" here,
    // "Souris / HID" there; fewer classes here), and each keeps the labels users already see in its place.
    static const Label kTable[] = {
        {"display", "Carte graphique"},
        {"net", "Réseau"},
        {"media", "Audio"},
        {"audioendpoint", "Audio"},
        {"bluetooth", "Bluetooth"},
        {"diskdrive", "Stockage"},
        {"hdc", "Stockage"},
        {"usb", "USB"},
        {"system", "Chipset / Système"},
        {"firmware", "Chipset / Système"},
        {"processor", "Processeur"},
        {"camera", "Caméra"},
        {"image", "Caméra"},
        {"keyboard", "Clavier"},
        {"mouse", "Souris"},
        {"printer", "Imprimante"},
        {"monitor", "Écran"},
    };
    const QString cls = deviceClass.toLower();
    // Keys are lower case and must equal the whole class: "Net" gives "Réseau", but "NetService"
    // falls through to "Système".
    for (const Label& row : kTable) {
        if (cls == QLatin1String(row.key)) return QString::fromUtf8(row.label);
    }
    return QStringLiteral("Système");
}

QString HardwareDevice::providerLabel() const {
    static const Label kVendors[] = {
        {"10DE", "NVIDIA"},
        {"1002", "AMD"},
        {"8086", "Intel"},
        {"10EC", "Realtek"},
        {"14E4", "Broadcom"},
        {"168C", "Qualcomm Atheros"},
        {"1969", "ASMedia"},
        {"1B21", "ASMedia"},
        {"1022", "AMD"},
        {"144D", "Samsung"},
        {"1987", "Phison"},
        {"15B7", "Sandisk/WD"},
        {"1C5C", "SK Hynix"},
        {"126F", "Silicon Motion"},
        {"1D97", "Shenzhen Longsys"},
    };
    static const Label kMakers[] = {
        {"nvidia", "NVIDIA"},
        {"amd", "AMD"},
        {"radeon", "AMD"},
        {"advanced micro", "AMD"},
        {"intel", "Intel"},
        {"realtek", "Realtek"},
        {"broadcom", "Broadcom"},
        {"qualcomm", "Qualcomm Atheros"},
        {"atheros", "Qualcomm Atheros"},
        {"microsoft", "Microsoft"},
        {"logitech", "Logitech"},
        {"corsair", "Corsair"},
        {"razer", "Razer"},
    };
    // Without a "VEN_" part the id is empty and matches no row, so the manufacturer text decides.
    const QString vendor = vendorId();
    for (const Label& row : kVendors) {
        if (vendor == QLatin1String(row.key)) return QString::fromUtf8(row.label);
    }
    const QString maker = manufacturer.toLower();
    // The first key found anywhere in the text wins, so row order matters. "Advanced Micro
    // Devices" does not contain "amd" and needs its own row.
    for (const Label& row : kMakers) {
        if (maker.contains(QLatin1String(row.key))) return QString::fromUtf8(row.label);
    }
    // Keeps the original casing, and is empty when the manufacturer is.
    return manufacturer;
}

}  // namespace vantrel
