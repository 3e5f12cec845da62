#pragma once

#include "app/models/controller.h"
#include "app/screens/boost/boost_state_store.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel::boosttabs {

// The 17 button groups every controller picture holds, in the order they are recoloured.
const QList<QString>& controllerPictureGroupIds();
// The colour of a group that is not lit.
inline constexpr QColor kControllerIdleFill{0x55, 0x55, 0x67};

// Normalised deflection of a raw axis (0..255) around its centre: -1 at 0, +1 at 255, 0 at the centre,
// whatever the centre is.
double _normAxis(int value, int centre);

// "#rrggbb", lower-case.
QString _hex(const QColor& color);
// The lit groups of a state and their colours (L2/R2 by their digital bits; Mute never on a ds4).
QHash<QString, QColor> litControllerGroups(const ControllerState& state);
// The first opening tag `<g id="<id>" ...>` of the text gets exactly one fill, the colour; every fill
// it had is removed. An id that does not occur leaves the text as it is.
QString _setGroupFill(const QString& svg, const QString& groupId, const QString& color);
// Every one of the 17 groups filled with its lit colour or the idle one.
QString _applyBaseColors(const QString& svg, const QHash<QString, QColor>& lit);
QString _buildSvg(const QString& svg, const ControllerState& state);
// 17 bits of what the picture shows lit: bit 0 triangle, 1 cross, 2 circle, 3 square, 4 L1, 5 R1,
// 6 L2 digital, 7 R2 digital, 8 Options, 9 Create, 10 PS, 11 touchpad click, 12 mute, 13-16 the d-pad.
int _buttonFingerprint(const ControllerState& state);

// The picture of a controller type: the DualShock one for ds4 and unknown, the DualSense one otherwise.
QString controllerPictureAsset(ControllerType type);
// Where the overlay draws a stick on the 640-wide reference frame, and the base radius.
struct StickAnchor {
    QPointF left;
    QPointF right;
    double radius = 0;
};
StickAnchor controllerStickAnchor(ControllerType type);

// The controller pictures read once for the whole process (the engine's session), by asset path: a
// load is started on first use and finishes on a later turn of the event loop; a failed read stays
// failed, so its placeholder stays until the program restarts. changed() comes when a load finishes.
class ControllerSvgCache final : public SharedTabState {
public:
    struct Entry {
        bool finished = false;
        std::optional<QString> text;  // none: unreadable
    };
    // The entry of the path, its load started when new.
    Entry _loadSvg(const QString& assetPath);
    // How an asset's text is read; tests put a reader of their own before the first use.
    using Reader = std::function<std::optional<QString>(const QString& assetPath)>;
    void setReader(Reader reader) { _reader = std::move(reader); }
    // The application's resources: "assets/images/x.svg" is ":/vantrel/images/x.svg".
    static std::optional<QString> _loadFromAsset(const QString& assetPath);

private:
    QHash<QString, Entry> _entries;
    Reader _reader;
};

}  // namespace vantrel::boosttabs
