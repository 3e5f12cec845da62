// Timing harness of the drivers tab's orb: paints it offscreen 1,000 times while an analysis runs (the
// only time it animates), each frame at the next step of its 2100 ms controller, and prints the time
// per frame (aim: under 2 ms, well inside a 60 Hz frame). The still orb is timed as well.
//
// Run: build/linux/bin/bench_driver_orb [frames]   (uses the offscreen platform when no display is set)
#include "app/screens/boost/tabs/drivers/driver_orb.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <cstdio>
#include <cstdlib>

namespace {

using vantrel::boosttabs::DriverOrb;
using vantrel::boosttabs::driverOrbLook;

// Milliseconds per frame over `frames` paints of the orb into one image.
double timeFrames(DriverOrb& orb, QVariantAnimation& controller, int frames) {
    QImage image(orb.size() * orb.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(orb.devicePixelRatioF());
    // A first paint outside the timing draws the centre icon once, as the screen does.
    image.fill(Qt::transparent);
    orb.render(&image);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        controller.setCurrentTime((i * 16) % controller.duration());
        image.fill(Qt::transparent);
        orb.render(&image);
    }
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    QVariantAnimation controller;
    controller.setDuration(2100);
    controller.setStartValue(0.0);
    controller.setEndValue(1.0);
    DriverOrb orb(&controller);
    const QColor accent(0x6B, 0x4F, 0xBB);

    orb.setState(driverOrbLook(true, 0.42, false), accent);
    const double running = timeFrames(orb, controller, frames);
    orb.setState(driverOrbLook(false, 1.0, true), accent);
    const double still = timeFrames(orb, controller, frames);

    std::printf("driver orb, %d frames of %dx%d: analysing %.3f ms/frame, still %.3f ms/frame\n", frames,
                orb.width(), orb.height(), running, still);
    return 0;
}
