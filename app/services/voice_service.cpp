/*
 * Stops the shared recogniser on request, doing nothing without one and swallowing whatever its
 * stop throws.
 */
#include "app/services/voice_service.h"

namespace vantrel {

VoiceService::VoiceService(std::shared_ptr<SpeechRecognizer> recognizer)
    : _recognizer(std::move(recognizer)) {}

void VoiceService::stopListening() {
    if (!_recognizer) return;
    try {
        _recognizer->stop();
    } catch (...) {
    }
}

}  // namespace vantrel
