#pragma once

// Engines from the application module data/app.so (app.dll), loaded once with QLibrary.

#include <QLibrary>

#include "runner/engine.h"

namespace vantrel::runner {

class AppModuleEngineFactory final : public EngineFactory {
public:
    // modulePath: the module's file without suffix ("<runner folder>/data/app").
    explicit AppModuleEngineFactory(const QString& modulePath);
    ~AppModuleEngineFactory() override;

    std::unique_ptr<Engine> create(QWidget* host, const Project& project, EngineCallbacks callbacks,
                                   EngineStart start) override;

    // Why the last create() failed, for the log.
    QString errorText() const { return _error; }

private:
    bool load();

    QLibrary _library;
    bool _loaded = false;
    QString _error;
    void* _create = nullptr;
    void* _destroy = nullptr;
};

}  // namespace vantrel::runner
