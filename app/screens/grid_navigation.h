#pragma once

#include <QObject>
#include <QtQmlIntegration>

namespace snapvane::screens {

// The paging keys of the two grids, for QML: Home, End, Page Up and Page Down move the current
// tile; any other key is left to the grid's own arrow keys.
class GridNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    // The new current index for a key, or -1 when the key is not a paging key or the grid is
    // empty. visibleHeight and cellHeight give the rows a page holds.
    Q_INVOKABLE int targetForKey(int key, int current, int count, int columns, double visibleHeight,
                                 double cellHeight) const;
};

} // namespace snapvane::screens
