// The one C entry the runner looks up in the application module.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int vantrel_app_abi_version() { return 1; }
