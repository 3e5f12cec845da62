/*
 * Converts controller types to a name or a model label, and finds the type for a name or a product
 * id. The names are spelled in one switch only, and the reverse lookup goes through it, so both
 * directions stay in step.
 */
#include "app/models/controller.h"

namespace vantrel {

QString controllerTypeName(ControllerType type) {
    switch (type) {
        case ControllerType::ds4:
            return QStringLiteral("ds4");
        case ControllerType::ds5:
            return QStringLiteral("ds5");
        case ControllerType::ds5Edge:
            return QStringLiteral("ds5Edge");
        case ControllerType::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

std::optional<ControllerType> controllerTypeFromName(const QString& name) {
    // A type missing from this list would have a name that cannot be read back. The text "unknown"
    // gives the type unknown, while "DS4" gives nullopt because the comparison is case-sensitive.
    for (ControllerType type :
         {ControllerType::ds4, ControllerType::ds5, ControllerType::ds5Edge, ControllerType::unknown}) {
        if (controllerTypeName(type) == name) return type;
    }
    return std::nullopt;
}

QString controllerModelName(ControllerType type) {
    switch (type) {
        case ControllerType::ds4:
            return QStringLiteral("DualShock 4");
        case ControllerType::ds5:
            return QStringLiteral("DualSense");
        case ControllerType::ds5Edge:
            return QStringLiteral("DualSense Edge");
        case ControllerType::unknown:
            break;
    }
    return QStringLiteral("Manette PlayStation");
}

ControllerType controllerTypeForProductId(int productId) {
    switch (productId) {
        case 0x05C4:
        case 0x09CC:
            return ControllerType::ds4;
        case 0x0CE6:
            return ControllerType::ds5;
        case 0x0DF2:
            return ControllerType::ds5Edge;
        default:
            return ControllerType::unknown;
    }
}

ControllerState ControllerState::neutral(ControllerType type) {
    // The rest values (sticks 128, hat 8) come from the member initialisers.
    ControllerState state;
    state.type = type;
    return state;
}

}  // namespace vantrel
