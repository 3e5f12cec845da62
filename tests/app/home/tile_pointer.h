#pragma once

#include "app/widgets/app_tile.h"

#include <QPoint>

namespace vantrel::testing {

// Stands in, while it lives, for the pointer as the tiles read it. The display's pointer is shared with
// every other program on the display: a case that set it could find it elsewhere when the tile reads it.
// It starts off every screen.
class TilePointer {
public:
    TilePointer() {
        AppTile::setPointerSourceForTesting([this] { return _at; });
    }
    ~TilePointer() { AppTile::setPointerSourceForTesting({}); }
    TilePointer(const TilePointer&) = delete;
    TilePointer& operator=(const TilePointer&) = delete;

    void moveTo(QPoint global) { _at = global; }

private:
    QPoint _at{-100000, -100000};
};

}  // namespace vantrel::testing
