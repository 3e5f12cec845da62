/*
 * Lets tests count engines built, alive and refused, and make a build fail on demand. The factory
 * notes the arguments and start reason of each request before it may refuse, then gives the engine
 * a reference to its own stats, where the engine counts itself in and out. The factory must
 * therefore outlive its engines.
 */
#pragma once

// An engine without the application: a label in the host window, its first frame one event-loop
// turn after it was built.

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <vector>

#include "runner/engine.h"

namespace vantrel::runner::testing {

struct FakeEngineStats {
    int created = 0;
    int alive = 0;
    int refused = 0;
    QStringList lastArguments;
    std::vector<EngineStart> starts;  // of every engine asked for, in order
};

class FakeEngine final : public Engine {
public:
    FakeEngine(QWidget* host, FakeEngineStats& stats, EngineCallbacks callbacks)
        : _stats(stats), _callbacks(std::move(callbacks)), _view(new QLabel(QStringLiteral("engine"), host)) {
        ++_stats.created;
        ++_stats.alive;
        // The label is the timer's context, so an engine destroyed before the event loop turns
        // reports no frame.
        QTimer::singleShot(0, _view, [cb = _callbacks.firstFrame] {
            if (cb) cb();
        });
    }
    ~FakeEngine() override {
        --_stats.alive;
        // The host may have deleted its child label already; the QPointer is then null and this
        // does nothing.
        delete _view.data();
    }
    const EngineCallbacks& callbacks() const { return _callbacks; }

private:
    FakeEngineStats& _stats;
    EngineCallbacks _callbacks;
    QPointer<QLabel> _view;
};

class FakeEngineFactory final : public EngineFactory {
public:
    std::unique_ptr<Engine> create(QWidget* host, const Project& project, EngineCallbacks callbacks,
                                   EngineStart start) override {
        stats.lastArguments = project.entryArguments;
        stats.starts.push_back(start);
        if (refuse) {
            ++stats.refused;
            return nullptr;
        }
        auto engine = std::make_unique<FakeEngine>(host, stats, std::move(callbacks));
        last = engine.get();
        return engine;
    }

    FakeEngineStats stats;
    bool refuse = false;
    // Not cleared when that engine is destroyed.
    FakeEngine* last = nullptr;
};

}  // namespace vantrel::runner::testing
