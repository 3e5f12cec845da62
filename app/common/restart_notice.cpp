/*
 * Maps a restart word to its cause by exact comparison.
 */
#include "app/common/restart_notice.h"

namespace vantrel {

RestartCause restartCauseFromWord(QStringView word) {
    // Case counts here: "Crash" falls through to None, as does an empty word.
    if (word == u"crash") return RestartCause::Crash;
    if (word == u"hang") return RestartCause::Hang;
    if (word == u"graphics-reset") return RestartCause::GraphicsReset;
    if (word == u"driver-install") return RestartCause::DriverInstall;
    return RestartCause::None;
}

}  // namespace vantrel
