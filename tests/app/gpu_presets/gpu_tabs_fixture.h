#pragma once

#include "app/screens/boost/tabs/gpu/gpu_presets_module.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include <stdexcept>

namespace vantrel::testing {

// The presets service as the GPU tabs see it: answers set by the test, every call logged, and gates
// that hold the detection or a flow until the test opens them.
class FakeGpuPresets {
public:
    std::optional<NvidiaGpuSupportInfo> support =
        NvidiaGpuSupportInfo{{QStringLiteral("NVIDIA GeForce RTX 4070")}, true, false};
    std::optional<QString> nvidiaBackup;
    std::optional<QString> amdBackup;
    std::optional<NvidiaOptimizationPreset> nvidiaCurrent;
    std::optional<AmdOptimizationPreset> amdCurrent;
    NvidiaOptimizationResult nvidiaResult{true, QStringLiteral("PROFIL 'Vantrel Esport' Appliqué"),
                                          QStringLiteral("C:\\Backups\\2025-03-14_09-26-53-123"), true};
    AmdOptimizationResult amdResult{true, QStringLiteral("Backup AMD restauré. Redémarrage conseillé."),
                                    QStringLiteral("C:\\Amd\\2025-03-14_09-26-53-123")};
    std::optional<QString> raise;  // the flows' operations raise this
    Gate* holdDetection = nullptr;
    Gate* holdFlows = nullptr;
    // What an apply leaves as the current preset (the newest folder's record).
    std::optional<NvidiaOptimizationPreset> nvidiaAfterApply;
    std::optional<AmdOptimizationPreset> amdAfterApply;
    QStringList calls;

    boosttabs::GpuPresetServices services() {
        boosttabs::GpuPresetServices ops;
        ops.getNvidiaGpuSupport = [this] { return detect(); };
        ops.latestNvidiaBackupPath = [this] { return value(nvidiaBackup); };
        ops.latestAmdBackupPath = [this] { return value(amdBackup); };
        ops.currentNvidiaPreset = [this] { return value(nvidiaCurrent); };
        ops.currentAmdPreset = [this] { return value(amdCurrent); };
        ops.applyNvidia = [this](NvidiaOptimizationPreset preset) { return applyNvidia(preset); };
        ops.applyAmd = [this](AmdOptimizationPreset preset) { return applyAmd(preset); };
        ops.restoreNvidia = [this] {
            return flow<NvidiaOptimizationResult>(QStringLiteral("restoreNvidia"));
        };
        ops.restoreAmd = [this] { return flow<AmdOptimizationResult>(QStringLiteral("restoreAmd")); };
        return ops;
    }

private:
    QCoro::Task<NvidiaGpuSupportInfo> detect() {
        calls << QStringLiteral("detect");
        if (holdDetection) co_await qCoro(holdDetection, &Gate::opened);
        NvidiaGpuSupportInfo copy = support.value_or(NvidiaGpuSupportInfo{});
        co_return copy;
    }
    template <typename T>
    QCoro::Task<T> value(T copy) {
        co_return copy;
    }
    QCoro::Task<NvidiaOptimizationResult> applyNvidia(NvidiaOptimizationPreset preset) {
        NvidiaOptimizationResult result =
            co_await flow<NvidiaOptimizationResult>(QStringLiteral("applyNvidia"));
        // As the service: the apply's backup makes its preset the current one only when every part was
        // confirmed, the driver profile's import included; any other backup it left names none.
        if (result.success && result.profileImported)
            nvidiaCurrent = nvidiaAfterApply.value_or(preset);
        else if (result.backupPath)
            nvidiaCurrent.reset();
        co_return result;
    }
    QCoro::Task<AmdOptimizationResult> applyAmd(AmdOptimizationPreset preset) {
        AmdOptimizationResult result = co_await flow<AmdOptimizationResult>(QStringLiteral("applyAmd"));
        if (result.success)
            amdCurrent = amdAfterApply.value_or(preset);
        else if (result.backupPath)
            amdCurrent.reset();
        co_return result;
    }
    template <typename T>
    QCoro::Task<T> flow(QString name) {
        calls << name;
        if (holdFlows) co_await qCoro(holdFlows, &Gate::opened);
        if (raise) throw std::runtime_error(raise->toStdString());
        if constexpr (std::is_same_v<T, NvidiaOptimizationResult>) {
            T copy = nvidiaResult;
            co_return copy;
        } else {
            T copy = amdResult;
            co_return copy;
        }
    }
};

// A boost screen with the GPU module over the fake service, shown so taps reach their widgets.
class GpuTabsTest : public BoostScreenTest {
protected:
    FakeGpuPresets gpu;

    BoostScreen& openOn(int tab) {
        tabModules = {[this](const BoostModuleContext& context) -> std::unique_ptr<BoostTabModule> {
            return std::make_unique<boosttabs::GpuPresetsModule>(context, gpu.services());
        }};
        BoostScreen::Args args;
        args.initialTab = tab;
        BoostScreen& s = open(std::move(args));
        s.resize(1100, 720);
        s.show();
        settle();
        return s;
    }
    boosttabs::GpuPresetsModule& module() const {
        return *screen->findChild<boosttabs::GpuPresetsModule*>(QStringLiteral("gpuPresetsModule"));
    }
    void selectTab(int tab) {
        await(screen->_selectTab(tab));
        settle();
    }

    QWidget* find(const QString& name) const { return screen->findChild<QWidget*>(name); }
    QString text(const QString& name) const {
        auto* label = screen->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // The label inside a banner, card or button.
    static QString textIn(QWidget* root, const QString& name) {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
    QWidget* card(const QString& preset) const {
        for (QWidget* c : screen->findChildren<QWidget*>(QStringLiteral("presetCard"))) {
            if (c->property("preset").toString() == preset) return c;
        }
        return nullptr;
    }
    QStringList badged() const {
        QStringList out;
        for (QWidget* c : screen->findChildren<QWidget*>(QStringLiteral("presetCard"))) {
            if (c->findChild<QLabel*>(QStringLiteral("presetCurrentBadge")))
                out << c->property("preset").toString();
        }
        return out;
    }
    // The label of a hover button is its only QLabel with text.
    QString buttonLabel(const QString& name) const {
        QWidget* button = find(name);
        if (!button) return {};
        for (QLabel* label : button->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) return label->text();
        }
        return {};
    }
    void tap(const QString& name) {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    void tapCard(const QString& preset) {
        QWidget* c = card(preset);
        ASSERT_NE(c, nullptr) << preset.toStdString();
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 20));
        settle();
    }
    // How the message line under a tab's buttons marks the last flow: "confirmed", "partial", "failed", or
    // empty while it runs or before any.
    QString outcome(const QString& vendor) const {
        QWidget* line = find(vendor + QStringLiteral("MessageLine"));
        return line ? line->property("outcome").toString() : QString();
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
};

}  // namespace vantrel::testing
