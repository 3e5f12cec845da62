#pragma once

#include <QIcon>

namespace vantrel {

// The application's own icons, drawn from the vector sources built into the library, so they look
// sharp at every size and need no image plug-in.
QIcon vantrelWindowIcon();
QIcon vantrelTrayIcon();

}  // namespace vantrel
