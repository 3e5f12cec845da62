#pragma once

class QImage;

namespace vantrel {

// Blurs a premultiplied ARGB image in place: three box blurs whose sizes approximate a normal blur of
// that deviation, in pixels of the image. Outside the image counts as transparent.
void gaussianBlur(QImage& image, double sigma);

}  // namespace vantrel
