#pragma once

#include "app/models/speedtest_result.h"
#include "app/screens/boost/tweak_rows.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vantrel::boosttabs {

class SpeedometerGauge;
class SpeedtestModule;

// Shows one view and, when given another, fades the old one out and the new one in over each other
// (500 ms, ease in and out); the old one goes once faded.
class FadeSwitcher final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 500;
    explicit FadeSwitcher(QWidget* parent = nullptr);
    // Takes the view; `fade` false replaces the current one at once.
    void switchTo(QWidget* view, bool fade);
    QWidget* current() const { return _current; }
    bool fading() const;

private:
    void finish();

    QPointer<QWidget> _current;
    QPointer<QWidget> _leaving;
    QVariantAnimation* _fade;
};

// The view of tab 23: the header, then either the gauge with the start button or the live phase, or
// the result panel once a test has ended. The gauge lives as long as its phase, so its needle glides
// from rebuild to rebuild and starts again from 0 when the upload begins.
class SpeedtestTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    SpeedtestTab(SpeedtestModule& module, QWidget* parent = nullptr);

    // The gauge view (gauge and what is under it), from the running flag.
    QWidget* _buildSpeedSingleGauge(bool running);
    // The finished test's figures, server and buttons.
    QWidget* _buildSpeedResultPanel(const SpeedtestResult& result, const QColor& accent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshGauge();
    // A figure the tool did not give (none) shows "--" and "non mesuré", never 0.
    QWidget* _speedPrimaryMetric(const QString& label, const QString& icon, const QColor& color,
                                 std::optional<double> mbps, QWidget* parent);
    QWidget* _speedCompactMetric(const QString& label, const QString& value, const QColor& color,
                                 QWidget* parent);
    QWidget* _speedSubmitButton(const SpeedtestResult& result, const QColor& accent, QWidget* parent);
    QWidget* gaugeFooter(bool running, QWidget* parent);

    SpeedtestModule& _module;
    QWidget* _area = nullptr;
    FadeSwitcher* _switcher = nullptr;
    // The gauge view shown (or none), its gauge and the part under it.
    QPointer<QWidget> _gaugeView;
    QPointer<SpeedometerGauge> _gauge;
    QPointer<QWidget> _footer;
    QString _footerKey;
    // The result the result panel shows, when it is shown.
    std::optional<SpeedtestResult> _shownResult;
    int _shownPublication = -1;  // SpeedtestModule::Publication of the panel shown
};

}  // namespace vantrel::boosttabs
