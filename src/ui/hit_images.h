#pragma once
// The two image lists of the hit list, cut from the picture strips compiled
// into the program: six 32 by 32 pictures (bitmap 106) and six 16 by 16
// pictures (bitmap 107), each on pure green, which becomes transparent.

#include <QIcon>
#include <QList>
#include <QString>

// The pictures of a strip, left to right; empty when the strip is missing or
// not as wide as the six pictures.
QList<QIcon> LoadImageStrip(const QString& path, int size, int count);

QList<QIcon> LargeHitImages();
QList<QIcon> SmallHitImages();
