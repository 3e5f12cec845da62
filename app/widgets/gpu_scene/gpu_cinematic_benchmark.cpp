#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"

#include "app/common/one_shot.h"
#include "app/widgets/dialog_barrier.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/gpu_scene/gpu_stress_test_scene.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A full-screen page the user cannot dismiss: Escape (reject) and close requests (the window manager,
// Alt+F4) are refused. Only done(), which the scene's completion calls, ends it.
class SceneDialog final : public QDialog {
public:
    explicit SceneDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("gpuSceneDialog"));
        setModal(true);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QDialog#gpuSceneDialog { background: black; }"));
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

QCoro::Task<GpuVisualMetrics> runGpuCinematicBenchmark(QWidget* context, std::chrono::milliseconds duration) {
    OneShotCompleter<GpuVisualMetrics> slot;
    QPointer<QWidget> window = context ? context->window() : nullptr;
    QPointer<QDialog> dialog = new SceneDialog(window);
    auto* page = new QVBoxLayout(dialog);
    page->setContentsMargins(0, 0, 0, 0);
    auto* scene = new GpuStressTestScene(
        duration,
        [slot, dialog](const GpuVisualMetrics& metrics) mutable {
            slot.complete(metrics);
            // From the event loop, once the scene's frame has unwound: whoever awaits this routine may
            // tear the window down as soon as it resumes.
            if (dialog) {
                QMetaObject::invokeMethod(
                    dialog, [dialog] { dialog->done(QDialog::Accepted); }, Qt::QueuedConnection);
            }
        },
        dialog);
    page->addWidget(scene);
    if (QScreen* screen = window ? window->screen() : nullptr) dialog->setGeometry(screen->geometry());
    DialogBarrier barrier(window);
    dialog->setWindowState(Qt::WindowFullScreen);
    dialog->show();
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    // Closed before the scene delivered (destroyed with its window): no result.
    slot.complete(kNoGpuVisualMetrics);
    co_return co_await slot.value().wait();
}

}  // namespace vantrel
