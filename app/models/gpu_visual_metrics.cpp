#include "app/models/gpu_visual_metrics.h"

#include <QRegularExpression>

namespace vantrel {

bool isSoftwareRenderer(const QString& rendererName) {
    // Whole words: "warp" inside another word names no renderer.
    static const QRegularExpression software(
        QStringLiteral(R"(\b(llvmpipe|softpipe|swrast|lavapipe|swiftshader|warp|gdi generic|)"
                       R"(microsoft basic render driver|software rasterizer)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return software.match(rendererName).hasMatch();
}

}  // namespace vantrel
