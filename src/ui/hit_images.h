#pragma once
// The two image lists of the hit list, cut from the picture strips compiled
// into the program: six 32 by 32 pictures (bitmap 106) and six 16 by 16
// pictures (bitmap 107), each on pure green, which becomes transparent; and
// the same at twice the size for screens of twice the density.

#include <QIcon>
#include <QList>
#include <QString>

// The pictures of a strip, left to right; empty when the strip is missing or
// not as wide as the six pictures. A strip drawn at twice the size, when
// given and there, makes each picture sharp on a screen of twice the density.
QList<QIcon> LoadImageStrip(const QString& path, int size, int count, const QString& path2x = {});

QList<QIcon> LargeHitImages();
QList<QIcon> SmallHitImages();
