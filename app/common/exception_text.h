#pragma once

#include <QString>

#include <exception>

namespace vantrel {

// What a caught exception says, for a message after the caller's own prefix: the text of a
// std::exception, "erreur inconnue" for anything else.
inline QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

}  // namespace vantrel
