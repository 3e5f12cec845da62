/*
 * Turns a controller state into a recoloured SVG picture. litControllerGroups picks the pressed
 * groups and their colours, _applyBaseColors writes a fill into each known group, and _buildSvg
 * chains the two on a text the caller supplies. _buttonFingerprint packs the pressed buttons and
 * the d-pad into one integer that can be compared. ControllerSvgCache supplies the text: it starts
 * one load per asset path and signals when that load has finished.
 */
#include "app/screens/boost/tabs/controller/controller_picture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace vantrel::boosttabs {

namespace {
const QColor kPictureTriangle{0x3E, 0xC9, 0xA7};
const QColor kPictureCross{0x5B, 0x9B, 0xD5};
const QColor kPictureCircle{0xE5, 0x5A, 0x5A};
const QColor kPictureSquare{0xD9, 0x7B, 0xBF};
const QColor kPictureBumper{0xFF, 0xB3, 0x47};
const QColor kPictureTrigger{0xFF, 0x6B, 0x6B};
const QColor kPictureDpad{0xE0, 0xE0, 0xE0};
const QColor kPictureSystem{0xB0, 0xBE, 0xC5};
const QColor kPicturePs{0x64, 0xB5, 0xF6};
}  // namespace

const QList<QString>& controllerPictureGroupIds() {
    static const QList<QString> ids = {
        QStringLiteral("Triangle_infill"), QStringLiteral("Cross_infill"),   QStringLiteral("Circle_infill"),
        QStringLiteral("Square_infill"),   QStringLiteral("L1_infill"),      QStringLiteral("R1_infill"),
        QStringLiteral("L2_infill"),       QStringLiteral("R2_infill"),      QStringLiteral("Up_infill"),
        QStringLiteral("Down_infill"),     QStringLiteral("Left_infill"),    QStringLiteral("Right_infill"),
        QStringLiteral("Options_infill"),  QStringLiteral("Create_infill"),  QStringLiteral("PS_infill"),
        QStringLiteral("Mute_infill"),     QStringLiteral("Trackpad_infill")};
    return ids;
}

// Each side is scaled by its own length, so an off-centre rest position still reaches both ends:
// with centre 128, 64 gives -64/128 = -0.5 and 255 gives 127/127 = 1. A centre of 0 or 255 leaves
// no room on one side, and the checks there avoid a division by zero.
double _normAxis(int value, int centre) {
    if (value == centre) return 0.0;
    if (value < centre) return centre == 0 ? 0.0 : double(value - centre) / centre;
    return centre == 255 ? 0.0 : double(value - centre) / (255 - centre);
}

QString _hex(const QColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QHash<QString, QColor> litControllerGroups(const ControllerState& s) {
    QHash<QString, QColor> lit;
    // Only pressed groups enter the map, so a missing id means idle.
    const auto light = [&lit](bool on, const char* id, const QColor& color) {
        if (on) lit.insert(QString::fromLatin1(id), color);
    };
    light(s.isTriangle(), "Triangle_infill", kPictureTriangle);
    light(s.isCross(), "Cross_infill", kPictureCross);
    light(s.isCircle(), "Circle_infill", kPictureCircle);
    light(s.isSquare(), "Square_infill", kPictureSquare);
    light(s.isL1(), "L1_infill", kPictureBumper);
    light(s.isR1(), "R1_infill", kPictureBumper);
    light(s.isL2Pressed(), "L2_infill", kPictureTrigger);
    light(s.isR2Pressed(), "R2_infill", kPictureTrigger);
    light(s.isDpadUp(), "Up_infill", kPictureDpad);
    light(s.isDpadRight(), "Right_infill", kPictureDpad);
    light(s.isDpadDown(), "Down_infill", kPictureDpad);
    light(s.isDpadLeft(), "Left_infill", kPictureDpad);
    light(s.isOptions(), "Options_infill", kPictureSystem);
    light(s.isShare(), "Create_infill", kPictureSystem);
    light(s.isPs(), "PS_infill", kPicturePs);
    light(s.isTouchpadClick(), "Trackpad_infill", kPictureSystem);
    light(s.isMute(), "Mute_infill", kPictureSystem);
    return lit;
}

// Finds the group only when id is the first attribute, since the pattern allows nothing but white
// space between the tag name and it.
QString _setGroupFill(const QString& svg, const QString& groupId, const QString& color) {
    // The id is matched literally; the tag runs to the next '>'.
    const QRegularExpression opening(QStringLiteral("<g\\s+id=\"") + QRegularExpression::escape(groupId) +
                                     QStringLiteral("\"[^>]*>"));
    const QRegularExpressionMatch match = opening.match(svg);
    if (!match.hasMatch()) return svg;
    static const QRegularExpression fill(QStringLiteral("\\s+fill=\"[^\"]*\""));
    QString tag = match.captured(0);
    // The closing mark comes off, and the slash of a self-closing tag with it, so that the new
    // fill lands inside the tag; both are put back below.
    tag.chop(1);  // the '>'
    const bool selfClosing = tag.endsWith(QLatin1Char('/'));
    if (selfClosing) tag.chop(1);
    // The pattern wants an equals sign right after the name, so attributes such as fill-opacity
    // stay.
    tag.remove(fill);
    tag += QStringLiteral(" fill=\"") + color + QLatin1Char('"') +
           (selfClosing ? QStringLiteral("/>") : QStringLiteral(">"));
    // The match offsets count from the start of svg, so they fit this still unchanged copy.
    QString result = svg;
    result.replace(match.capturedStart(0), match.capturedLength(0), tag);
    return result;
}

QString _applyBaseColors(const QString& svg, const QHash<QString, QColor>& lit) {
    QString result = svg;
    // Idle groups are written too, so a fill the source text had on them is replaced as well.
    for (const QString& id : controllerPictureGroupIds())
        result = _setGroupFill(result, id, _hex(lit.value(id, kControllerIdleFill)));
    return result;
}

QString _buildSvg(const QString& svg, const ControllerState& state) {
    return _applyBaseColors(svg, litControllerGroups(state));
}

int _buttonFingerprint(const ControllerState& s) {
    const bool bits[] = {s.isTriangle(), s.isCross(),         s.isCircle(),    s.isSquare(),  s.isL1(),
                         s.isR1(),       s.isL2Pressed(),     s.isR2Pressed(), s.isOptions(), s.isShare(),
                         s.isPs(),       s.isTouchpadClick(), s.isMute()};
    int fingerprint = 0;
    for (int bit = 0; bit < int(std::size(bits)); ++bit)
        if (bits[bit]) fingerprint |= 1 << bit;
    // The 13 flags take bits 0 to 12, so the low four bits of dpad start at 13. Cross with a dpad
    // value of 8 gives 2 + 65536 = 65538.
    return fingerprint | ((s.dpad & 0x0F) << 13);
}

QString controllerPictureAsset(ControllerType type) {
    return type == ControllerType::ds5 || type == ControllerType::ds5Edge
               ? QStringLiteral("assets/images/dualsense-controller.svg")
               : QStringLiteral("assets/images/dualshock-controller.svg");
}

StickAnchor controllerStickAnchor(ControllerType type) {
    if (type == ControllerType::ds5 || type == ControllerType::ds5Edge) return {{207, 295}, {432, 295}, 33};
    return {{219.94, 314.85}, {420.06, 314.85}, 36.86};
}

ControllerSvgCache::Entry ControllerSvgCache::_loadSvg(const QString& assetPath) {
    const auto found = _entries.constFind(assetPath);
    if (found != _entries.constEnd()) return *found;
    // Inserted before the load runs, so a second call in the meantime finds the unfinished entry
    // and starts no other load.
    _entries.insert(assetPath, Entry{});
    // Finished on the next turn of the event loop, as a file read would be.
    QTimer::singleShot(0, this, [this, assetPath] {
        Entry& pending = _entries[assetPath];
        pending.text = _reader ? _reader(assetPath) : _loadFromAsset(assetPath);
        // Set even when the read gave no text, which is why a failed path is not tried again.
        pending.finished = true;
        emit changed();
    });
    return Entry{};
}

std::optional<QString> ControllerSvgCache::_loadFromAsset(const QString& assetPath) {
    QString resource = assetPath;
    if (resource.startsWith(QStringLiteral("assets/"))) resource = resource.mid(7);
    QFile file(QStringLiteral(":/vantrel/") + resource);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

}  // namespace vantrel::boosttabs
