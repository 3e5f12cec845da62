/*
 * Creates launcher entries, counts their launches and converts them to and from the bytes a box
 * stores. AppItemAdapter::write emits numbered, tagged fields; read gathers them into a map by
 * number, then pulls each one out through a helper that checks its type and throws BoxError on a
 * mismatch. attach hands a record its box, and incrementLaunchCount uses that box to save the
 * entry again under its id. An entry without a box, such as one fresh from create, changes in
 * memory only.
 */
#include "app/models/app_item.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <map>
#include <mutex>
#include <random>

namespace vantrel {

namespace {

// These numbers are part of the stored bytes and match the positions in write's values array;
// renumbering one would make existing records read into the wrong fields.
enum Field : quint8 {
    kId = 0,
    kName = 1,
    kExecutablePath = 2,
    kIconPath = 3,
    kPosition = 4,
    kCategory = 5,
    kAddedAt = 6,
    kLaunchCount = 7,
    kLastLaunched = 8,
};
constexpr quint8 kFieldCount = 9;

const char kNotEnoughBytes[] = "Not enough bytes available.";

// None becomes an invalid QVariant, the same state optionalTextField reads as none.
QVariant optionalText(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalTime(const std::optional<SystemTime>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Marked noreturn so that requiredInt may end in this call without returning a value.
[[noreturn]] void badField(int number, const char* name, const char* expected) {
    throw BoxError("AppItem field " + std::to_string(number) + " (" + name + ") is missing or not " +
                   expected);
}

// The pointer leads into the map and holds only as long as the map does; null means the field
// number was not in the record.
const QVariant* find(const std::map<int, QVariant>& fields, int number) {
    const auto it = fields.find(number);
    return it == fields.end() ? nullptr : &it->second;
}

QString requiredText(const std::map<int, QVariant>& fields, int number, const char* name) {
    const QVariant* v = find(fields, number);
    if (!v || v->metaType().id() != QMetaType::QString) badField(number, name, "a text");
    return v->toString();
}

std::optional<QString> optionalTextField(const std::map<int, QVariant>& fields, int number,
                                         const char* name) {
    const QVariant* v = find(fields, number);
    if (!v || !v->isValid()) return std::nullopt;
    if (v->metaType().id() != QMetaType::QString) badField(number, name, "a text");
    return v->toString();
}

int requiredInt(const std::map<int, QVariant>& fields, int number, const char* name) {
    const QVariant* v = find(fields, number);
    if (v && v->metaType().id() == QMetaType::Int) return v->toInt();
    // A 64-bit integer is taken too when it fits an int: 2147483647 passes, 2147483648 falls
    // through to badField.
    if (v && v->metaType().id() == QMetaType::LongLong) {
        const qlonglong wide = v->toLongLong();
        if (wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max())
            return int(wide);
    }
    badField(number, name, "an int");
}

bool isTime(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<SystemTime>();
}

SystemTime requiredTime(const std::map<int, QVariant>& fields, int number, const char* name) {
    const QVariant* v = find(fields, number);
    if (!v || !isTime(*v)) badField(number, name, "a date-time");
    return v->value<SystemTime>();
}

std::optional<SystemTime> optionalTimeField(const std::map<int, QVariant>& fields, int number,
                                            const char* name) {
    const QVariant* v = find(fields, number);
    if (!v || !v->isValid()) return std::nullopt;
    if (!isTime(*v)) badField(number, name, "a date-time");
    return v->value<SystemTime>();
}

}  // namespace

AppItem AppItem::create(const QString& name, const QString& executablePath, std::optional<QString> iconPath,
                        int position, std::optional<QString> category) {
    AppItem item;
    item.id = newId();
    item.name = name;
    item.executablePath = executablePath;
    item.iconPath = std::move(iconPath);
    item.position = position;
    item.category = std::move(category);
    item.addedAt = nowMicros();
    return item;
}

AppItem AppItem::copyWith(std::optional<QString> newName, std::optional<QString> newExecutablePath,
                          std::optional<QString> newIconPath, std::optional<QString> newCategory) const {
    // Copies the box pointer as well, so counting a launch on the copy saves it under the same id,
    // over the original.
    AppItem copy = *this;
    if (newName) copy.name = *newName;
    if (newExecutablePath) copy.executablePath = *newExecutablePath;
    if (newIconPath) copy.iconPath = std::move(newIconPath);
    if (newCategory) copy.category = std::move(newCategory);
    return copy;
}

void AppItem::incrementLaunchCount() {
    // Counted before the save, so the entry in memory keeps the new count even when the write
    // fails.
    ++launchCount;
    lastLaunched = nowMicros();
    if (!box) return;
    // Nobody waits for this save: a failed write costs one launch in the count, nothing more.
    try {
        box->put(id, QVariant::fromValue(*this));
    } catch (const BoxError& e) {
        qDebug().noquote() << "[AppItem] cannot save the launch count of" << id << ":" << e.what();
    }
}

QString AppItem::toString() const {
    return QStringLiteral("AppItem(id: %1, name: %2, path: %3, position: %4)")
        .arg(id, name, executablePath)
        .arg(position);
}

QString AppItem::newId() {
    // Not for secrets: the random part only keeps two entries made in the same microsecond apart.
    static std::mutex mutex;
    // The generator changes with each draw and is shared by all callers, hence the lock around the
    // draw below; its own set-up runs once, as for any static local.
    static std::mt19937 idRandom(std::random_device{}() ^
                                 std::uint32_t(nowMicros().time_since_epoch().count()));
    static std::uniform_int_distribution<std::uint32_t> draw(0, (1u << 20) - 1);
    const qint64 micros = nowMicros().time_since_epoch().count();
    std::uint32_t r;
    {
        std::lock_guard lock(mutex);
        r = draw(idRandom);
    }
    // At 5000123 µs with r = 255 this gives "5000123_5000_ff"; r stays below 2^20, so it takes at
    // most five hex digits.
    return QStringLiteral("%1_%2_%3").arg(micros).arg(micros / 1000).arg(r, 0, 16);
}

bool AppItem::operator==(const AppItem& other) const {
    return id == other.id && name == other.name && executablePath == other.executablePath &&
           iconPath == other.iconPath && position == other.position && category == other.category &&
           addedAt == other.addedAt && launchCount == other.launchCount && lastLaunched == other.lastLaunched;
}

int AppItemAdapter::metaTypeId() const {
    return qMetaTypeId<AppItem>();
}

QByteArray AppItemAdapter::write(const QVariant& record) const {
    if (record.metaType().id() != metaTypeId()) throw BoxError("not an AppItem");
    const AppItem item = record.value<AppItem>();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The position in this array is the field number written, so the order must follow Field.
    const QVariant values[kFieldCount] = {
        item.id,
        item.name,
        item.executablePath,
        optionalText(item.iconPath),
        item.position,
        optionalText(item.category),
        QVariant::fromValue(item.addedAt),
        item.launchCount,
        optionalTime(item.lastLaunched),
    };
    stream << kFieldCount;
    for (quint8 number = 0; number < kFieldCount; ++number) {
        stream << number;
        TaggedValue::write(stream, values[number]);
    }
    return bytes;
}

QVariant AppItemAdapter::read(const QByteArray& bytes) const {
    QDataStream stream(bytes);
    quint8 count = 0;
    stream >> count;
    // Checked before the count is used: empty input stops here instead of passing for a record
    // with no fields.
    if (stream.status() != QDataStream::Ok) throw BoxError(kNotEnoughBytes);
    std::map<int, QVariant> fields;
    // The loop runs by the count in the bytes, not kFieldCount: unknown numbers go into the map
    // and are ignored, a repeated number takes its last value, and a lacking one is judged by the
    // helpers below.
    for (int i = 0; i < count; ++i) {
        quint8 number = 0;
        stream >> number;
        if (stream.status() != QDataStream::Ok) throw BoxError(kNotEnoughBytes);
        fields[number] = TaggedValue::read(stream);
    }
    AppItem item;
    item.id = requiredText(fields, kId, "id");
    item.name = requiredText(fields, kName, "name");
    item.executablePath = requiredText(fields, kExecutablePath, "executablePath");
    item.iconPath = optionalTextField(fields, kIconPath, "iconPath");
    item.position = requiredInt(fields, kPosition, "position");
    item.category = optionalTextField(fields, kCategory, "category");
    item.addedAt = requiredTime(fields, kAddedAt, "addedAt");
    item.launchCount = requiredInt(fields, kLaunchCount, "launchCount");
    item.lastLaunched = optionalTimeField(fields, kLastLaunched, "lastLaunched");
    return QVariant::fromValue(item);
}

void AppItemAdapter::attach(QVariant& record, Box* box, const QString& key) const {
    if (record.metaType().id() != metaTypeId()) return;
    // data() gives the variant's own copy of the entry, so setting the box changes the record in
    // place. The key is not stored: the entry saves itself under its id, so it must be kept in the
    // box under that id.
    AppItem* item = static_cast<AppItem*>(record.data());
    item->box = box;
}

}  // namespace vantrel
