/*
 * Turns a backup record into a QVariantMap and back. toMap writes plain variant kinds, and fromMap
 * takes a value only when its stored kind matches exactly, so the two must change together: a key
 * or kind altered on one side reads as its default on the other. Only a bad "id" rejects a record;
 * other unusable values are replaced by defaults or dropped one by one.
 */
#include "app/models/boost_backup_entry.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

// The kind is checked first because QVariant::toString would also convert: a stored number 5 would
// read as "5".
QString textOrEmpty(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    return v.metaType() == QMetaType::fromType<QString>() ? v.toString() : QString();
}

// Without the kind check toBool would take the number 1 or the text "yes" for true, and the record
// would claim something was saved.
bool boolOrFalse(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    return v.metaType() == QMetaType::fromType<bool>() && v.toBool();
}

// Only the texts of a list; records written before the lists existed have none.
QStringList textsOf(const QVariantMap& map, const QString& key) {
    QStringList out;
    const QVariant list = map.value(key);
    if (list.metaType() != QMetaType::fromType<QVariantList>()) return out;
    for (const QVariant& item : list.toList()) {
        if (item.metaType() == QMetaType::fromType<QString>()) out << item.toString();
    }
    return out;
}

// Digests end up inside elevated scripts, so only the exact shapes we write are accepted back.
bool isDigestEntry(const QString& fileName, const QVariant& digest) {
    // "reg_3.reg" and "reg_12.reg" pass; "reg_123.reg" has a digit too many, and a digest with
    // upper-case hex fails as well.
    static const QRegularExpression kFileName(QStringLiteral("^reg_[0-9]{1,2}\\.reg$"));
    static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.metaType() == QMetaType::fromType<QString>() && kFileName.match(fileName).hasMatch() &&
           kHex.match(digest.toString()).hasMatch();
}

}  // namespace

// unreadReason is not written, so an entry that has one does not compare equal after a round trip.
QVariantMap BoostBackupEntry::toMap() const {
    QVariantMap digests;
    for (auto it = registryDigests.cbegin(); it != registryDigests.cend(); ++it)
        digests.insert(it.key(), it.value());
    QVariantMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("label"), label);
    map.insert(QStringLiteral("createdAt"), isoLocalText(createdAt));
    map.insert(QStringLiteral("folderPath"), folderPath);
    map.insert(QStringLiteral("hasRestorePoint"), hasRestorePoint);
    map.insert(QStringLiteral("note"), note);
    map.insert(QStringLiteral("registryDigests"), digests);
    map.insert(QStringLiteral("servicesSaved"), servicesSaved);
    map.insert(QStringLiteral("powerPlanSaved"), powerPlanSaved);
    map.insert(QStringLiteral("tweaksSaved"), tweaksSaved);
    // toList turns the QStringList into a QVariantList, the one list kind textsOf accepts; stored
    // as a QStringList it would read back empty.
    map.insert(QStringLiteral("registryUnread"), QVariant(registryUnread).toList());
    map.insert(QStringLiteral("servicesUnread"), QVariant(servicesUnread).toList());
    map.insert(QStringLiteral("tweaksUnread"), QVariant(tweaksUnread).toList());
    return map;
}

std::optional<BoostBackupEntry> BoostBackupEntry::fromMap(const QVariantMap& map) {
    const QVariant id = map.value(QStringLiteral("id"));
    // Only the kind is tested, so an empty text still passes as an id.
    if (id.metaType() != QMetaType::fromType<QString>()) return std::nullopt;

    BoostBackupEntry entry;
    entry.id = id.toString();
    entry.label = textOrEmpty(map, QStringLiteral("label"));
    entry.folderPath = textOrEmpty(map, QStringLiteral("folderPath"));
    entry.note = textOrEmpty(map, QStringLiteral("note"));
    const std::optional<SystemTime> created = parseIsoTime(textOrEmpty(map, QStringLiteral("createdAt")));
    // With no readable time, reading the same map twice can give two entries that differ in
    // createdAt.
    entry.createdAt = created ? *created : nowMicros();
    entry.hasRestorePoint = boolOrFalse(map, QStringLiteral("hasRestorePoint"));
    entry.servicesSaved = boolOrFalse(map, QStringLiteral("servicesSaved"));
    entry.powerPlanSaved = boolOrFalse(map, QStringLiteral("powerPlanSaved"));
    entry.tweaksSaved = boolOrFalse(map, QStringLiteral("tweaksSaved"));
    entry.registryUnread = textsOf(map, QStringLiteral("registryUnread"));
    entry.servicesUnread = textsOf(map, QStringLiteral("servicesUnread"));
    entry.tweaksUnread = textsOf(map, QStringLiteral("tweaksUnread"));

    const QVariant digests = map.value(QStringLiteral("registryDigests"));
    if (digests.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap m = digests.toMap();
        // A refused pair is left out and the others stay. If none remains and neither services nor
        // power plan were saved, holdsNothing becomes true.
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (isDigestEntry(it.key(), it.value()))
                entry.registryDigests.insert(it.key(), it.value().toString());
        }
    }
    return entry;
}

}  // namespace vantrel
