#pragma once

#include "app/screens/boost/tweak_rows.h"

namespace vantrel::boosttabs {

class BenchmarkModule;

// Tab 13, "Benchmark": the card that starts a full benchmark and shows its progress while it runs, the
// stages of the test (four tags from 780 pixels of width, one line below) and a note on the disk
// figures. It shows the module's run as it is now.
class BenchmarkTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    static constexpr int kWideStagesFrom = 780;

    BenchmarkTab(BenchmarkModule& module, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QWidget* runCard(QWidget* parent);
    QWidget* stages(QWidget* parent);

    BenchmarkModule& _module;
    bool _wide = false;
};

}  // namespace vantrel::boosttabs
