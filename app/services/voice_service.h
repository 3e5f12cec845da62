#pragma once

#include <memory>

namespace vantrel {

// The platform's speech recogniser as the application holds it.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual void stop() = 0;
};

// Holds the shared recogniser that start-up hands over. Nothing starts a recognition through it; it
// only makes sure listening stops when the application state ends.
class VoiceService {
public:
    explicit VoiceService(std::shared_ptr<SpeechRecognizer> recognizer = nullptr);

    // Stops the recogniser; errors are ignored.
    void stopListening();

    SpeechRecognizer* recognizer() const { return _recognizer.get(); }

private:
    std::shared_ptr<SpeechRecognizer> _recognizer;
};

}  // namespace vantrel
