#include "app/widgets/blur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// One pass of a box blur of the given radius over a premultiplied image, along rows or columns. Runs
// on animation frames (the speed gauge's glide): raw lines, one running sum per channel.
void boxBlurPass(QImage& image, int radius, bool alongRows) {
    if (radius < 1) return;
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const qsizetype rowStep = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const qsizetype step = alongRows ? 1 : rowStep;
    const int window = 2 * radius + 1;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    std::vector<QRgb> source(size_t(length), 0);
    for (int line = 0; line < lines; ++line) {
        QRgb* at = bits + (alongRows ? line * rowStep : line);
        for (int i = 0; i < length; ++i) source[size_t(i)] = at[i * step];
        int a = 0, r = 0, g = 0, b = 0;
        auto add = [&](QRgb value, int sign) {
            a += sign * int(qAlpha(value));
            r += sign * int(qRed(value));
            g += sign * int(qGreen(value));
            b += sign * int(qBlue(value));
        };
        // Outside the image counts as transparent.
        for (int i = 0; i <= std::min(radius, length - 1); ++i) add(source[size_t(i)], 1);
        for (int i = 0; i < length; ++i) {
            at[i * step] = qRgba(r / window, g / window, b / window, a / window);
            // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): below length, an int sum cannot overflow
            if (i + radius + 1 < length) add(source[size_t(i + radius + 1)], 1);
            if (i - radius >= 0) add(source[size_t(i - radius)], -1);
        }
    }
}

}  // namespace

void gaussianBlur(QImage& image, double sigma) {
    constexpr int kPasses = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / kPasses + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - kPasses * lower * lower - 4 * kPasses * lower - 3 * kPasses) / (-4 * lower - 4);
    const int smallCount = int(std::round(m));
    for (int pass = 0; pass < kPasses; ++pass) {
        const int size = pass < smallCount ? lower : upper;
        boxBlurPass(image, (size - 1) / 2, true);
        boxBlurPass(image, (size - 1) / 2, false);
    }
}

}  // namespace vantrel
